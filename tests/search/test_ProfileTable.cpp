// The site-profile table on a table and scratch dataset of its own, without
// a search component: the rebuild from the per-site files, the profile
// names, the transliteration files and the reports of unreadable files.

#include "search/ProfileTable.h"

#include "platform/ClientDataSet.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// The empty table that SetUp copies from the source tree's resources/config into the folder named
// by HALVIK_HOME, replacing any copy already there.
const QString kTableTemplate = u"emptytable_unicode.xml"_s;

// Writes a per-site file with one row and the table's own fields, setting only HOSTNAME and
// Description, so that Open reads it as one site's profile.
void writeSiteFile(const QString &path, const QString &host, const QString &description)
{
    TClientDataSet t;
    t.DeclareFields(ProfileTableFields());
    t.CreateDataSet();
    t.Append();
    t.FieldByName(u"HOSTNAME"_s).SetAsString(host);
    t.FieldByName(u"Description"_s).SetAsString(description);
    t.Post();
    t.SaveToFile(path);
}

class ProfileTableAlone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString programTemplate =
            QDir(qEnvironmentVariable("HALVIK_HOME")).filePath(kTableTemplate);
        // QFile::copy does not overwrite an existing file, so an earlier copy is removed first.
        QFile::remove(programTemplate);
        ASSERT_TRUE(QFile::copy(QStringLiteral(HALVIK_SOURCE_DIR) + u"/resources/config/"_s +
                                    kTableTemplate,
                                programTemplate));
        // The scratch dataset gets the table's fields before any test opens the table.
        m_scratch.DeclareFields(ProfileTableFields());
        table.HLVFileName = file(u"halvik.cds"_s);
        table.CfgFilePath = m_dir.path() + u'/';
        // Every logged message is collected, so a test can check that nothing was reported.
        table.OnLog = [this](const QString &message) { log.append(message); };
    }

    QString file(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    QTemporaryDir m_dir;
    TClientDataSet m_table;
    TClientDataSet m_scratch;
    // Declared after m_table and m_scratch because members are built in declaration order, so both
    // exist when the table takes them.
    TProfileTable table{m_table, &m_scratch};
    QStringList log;
};

} // namespace

TEST_F(ProfileTableAlone, OpenBuildsTheTableFromThePerSiteFiles)
{
    writeSiteFile(file(u"cfgZeta.xml"_s), u"Zeta"_s, u"last"_s);
    writeSiteFile(file(u"cfgalpha.xml"_s), u"alpha"_s, u"first"_s);
    // The row of a file whose site is there already is left out.
    writeSiteFile(file(u"cfgalpha2.xml"_s), u"alpha"_s, u"again"_s);
    writeFile(file(u"greek.trl"_s), "a=b");
    table.TransliterationFiles = {u"greek.trl"_s, u"older.trl"_s};

    table.Open();

    // alpha comes before Zeta, though 'Z' (0x5A) precedes 'a' (0x61) by code unit, so the names
    // are not in plain code-unit order; the duplicate alpha gives no second name.
    EXPECT_EQ(table.Profiles, (QStringList{u"alpha"_s, u"Zeta"_s}));
    // older.trl stays listed although no such file was written.
    EXPECT_EQ(table.TransliterationFiles, (QStringList{u"greek.trl"_s, u"older.trl"_s}));
    EXPECT_TRUE(log.isEmpty()) << log.join(u'\n').toStdString();
    // Saved where the table belongs, and read back whole.
    TClientDataSet saved;
    saved.LoadFromFile(file(u"halvik.cds"_s));
    EXPECT_EQ(saved.RecordCount(), 2);
    // The row kept for alpha has the description from cfgalpha.xml, not from cfgalpha2.xml.
    ASSERT_TRUE(m_table.Locate(u"HOSTNAME"_s, u"alpha"_s));
    EXPECT_EQ(m_table.FieldByName(u"Description"_s).AsString(), u"first"_s);
}

TEST_F(ProfileTableAlone, WithoutScratchDatasetEachFileIsReportedAndSkipped)
{
    writeSiteFile(file(u"cfgone.xml"_s), u"one"_s, u"d"_s);
    TClientDataSet bare;
    // With no scratch dataset, Open cannot read a site file.
    TProfileTable alone(bare, nullptr);
    alone.HLVFileName = file(u"other.cds"_s);
    alone.CfgFilePath = m_dir.path() + u'/';
    RecordingMessageSink messages;

    alone.Open();

    EXPECT_TRUE(alone.Profiles.isEmpty());
    // A single per-site file was written, and the expected list holds one message.
    EXPECT_EQ(messages.messages(),
              QStringList{u"Tmp ClientDataset not assigned for Z3950 object Notice"_s});
}
