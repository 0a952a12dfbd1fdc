// The script driver with a record object and a folder of its own, without a
// search component or profile table: the scripts named, run in turn, a
// refusal, a broken script.

#include "search/ScriptDriver.h"

#include "platform/RtlText.h"
#include "record/uVikNotice.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

class ScriptDriverAlone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The scripts go into the test's own folder, so every path a test passes resolves under
        // m_dir.
        for (const QString &name :
             {u"T_first.xml"_s, u"T_second.xml"_s, u"T_refuse.xml"_s, u"T_error.xml"_s})
            ASSERT_TRUE(QFile::copy(dataPath(u"search/"_s + name), script(name)));
        driver.OnLog = [this](const QString &message) { log.append(message); };
    }

    QString script(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    QTemporaryDir m_dir;
    TVikNotice notice;
    // Built after notice and m_dir, which it takes, because members are constructed in declaration
    // order.
    TScriptDriver driver{notice, m_dir.path()};
    QStringList log;
    const QString record = u"001 R1\r\n245 10 $c X $b Y $a Titre"_s;
    const QString leader = u"00000nam a2200000 a 4500"_s;
};

} // namespace

TEST_F(ScriptDriverAlone, NamesTheScriptsOfAProfileText)
{
    const QString fieldsToAdd =
        u"040    $a ZZ\r\n#SCRIPTFILE=T_first.xml\r\n#SCRIPTFILE=C:\\x\\T_second.xml\r\n"
        u"#SCRIPTFILE=../notes.txt\r\n"_s;
    // Only #SCRIPTFILE lines count: a Windows path gives its file name inside the folder, a path
    // reaching outside it gives an empty entry, and the 040 line gives nothing.
    EXPECT_EQ(TScriptDriver::ScriptFilesOfProfile(fieldsToAdd, m_dir.path()),
              (QStringList{script(u"T_first.xml"_s), script(u"T_second.xml"_s), QString()}));
    EXPECT_TRUE(TScriptDriver::ProfileScriptFiles(nullptr, m_dir.path()).isEmpty());
}

TEST_F(ScriptDriverAlone, RunsTheScriptsInTurn)
{
    QString raw = record;
    EXPECT_TRUE(driver.Run({script(u"T_first.xml"_s), script(u"T_second.xml"_s)}, raw, leader));
    // The record ends with a line end after the run, though the input had none.
    EXPECT_EQ(raw, u"001 R1\r\n245 10 $a Title $c X $b Y\r\n500    $a Note : fin\r\n"_s);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ScriptDriverAlone, ARefusalStopsTheRunAndAnErrorOnlyItsScript)
{
    QString refused = record;
    // The refusal makes Run return false and T_second does not run, yet the refusing script's 590
    // line stays in the record.
    EXPECT_FALSE(
        driver.Run({script(u"T_refuse.xml"_s), script(u"T_second.xml"_s)}, refused, leader));
    EXPECT_EQ(refused, u"001 R1\r\n245 10 $c X $b Y $a Titre\r\n590    $a added\r\n"_s);

    QString broken = record;
    // A script that fails still lets Run return true and go on to T_second, and its 590 line stays
    // in the record.
    EXPECT_TRUE(driver.Run({script(u"T_error.xml"_s), script(u"T_second.xml"_s)}, broken, leader));
    EXPECT_EQ(broken, u"001 R1\r\n245 10 $a Titre $c X $b Y\r\n590    $a before\r\n"_s);

    // A missing script ends the run before anything changes.
    QString missing = record;
    // Run returns true here, yet the record is left exactly as given.
    EXPECT_TRUE(
        driver.Run({script(u"T_missing.xml"_s), script(u"T_second.xml"_s)}, missing, leader));
    EXPECT_EQ(missing, record);
}
