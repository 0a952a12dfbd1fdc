#pragma once

// The configuration window's tests: a fresh ini copied from the shipped one,
// the user's settings cleared, a stand-in main window with three sites; for
// the system pages, a profile table read from the shipped per-site files.

#include "DialogTest.h"

#include "dialogs/uConfig.h"
#include "platform/ClientDataSet.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "record/uVikNotice.h"
#include "search/InitializeSteps.h"
#include "search/ProfileTable.h"
#include "search/uZ3950compo.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>

namespace configtest {

using namespace dialogtest;

inline QString iniName()
{
    return TZ3950::GetIniFile(u".ini"_s);
}

// A value of the user's settings.
inline QString setting(const QString &name)
{
    TRegistry reg;
    EXPECT_TRUE(reg.OpenKeyReadOnly(QString::fromUtf16(TZ3950::UserSettingsKey)));
    return reg.ReadString(name);
}

class Configuration : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Brelum"_s).removeRecursively();
        QDir(program::Folder()).mkpath(u"."_s);
        QFile::remove(iniName());
        ASSERT_TRUE(QFile::copy(QStringLiteral(HALVIK_SOURCE_DIR "/resources/config/halvik.ini"),
                                iniName()));
        QFile(iniName()).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::ReadOther);
        main.search.Profiles = {u"BN"_s, u"DNB"_s, u"LOC"_s};
        main.search.SiteList = {u"dnb"_s};
    }

    // The password window answered with a text when it comes.
    void typePassword(const QString &text)
    {
        QTimer::singleShot(0, [text] {
            auto *ask = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(ask, nullptr);
            EXPECT_EQ(ask->windowTitle(), u"Password"_s);
            EXPECT_EQ(ask->labelText(), u"Password please :"_s);
            EXPECT_EQ(ask->textEchoMode(), QLineEdit::Password);
            ask->setTextValue(text);
            ask->accept();
        });
        TestAccess::Ui(config).bActivate->click();
    }

    TfConfig config{main};
};

// The cataloguing client's registry, as the engine asks it.
class ClientSaysGerman : public IInitializeSteps
{
public:
    void DownloadFilesFromServer(TZ3950 &) override {}
    QString CheckVirtuaLanguage(TZ3950 &) override { return u"German"_s; }
};

// The question that comes when the configuration could not be saved,
// answered whenever it shows (other windows may come first).
inline void answerCloseUnsaved(QMessageBox::StandardButton answer, int *asked = nullptr)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer, asked] {
        auto *ask = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!ask || ask->objectName() != u"CloseUnsavedQuestion"_s)
            return;
        if (asked)
            ++*asked;
        poll->deleteLater();
        poll->stop();
        ask->button(answer)->click();
    });
    poll->start(0);
}

inline const QString kResources = QStringLiteral(HALVIK_SOURCE_DIR "/resources/config/");

inline QString folder()
{
    return program::Folder() + u'/';
}

// The profile table as a per-site file holds it.
inline TClientDataSet loadProfileFile(const QString &fileName)
{
    TClientDataSet table;
    table.LoadFromFile(fileName);
    return table;
}

// The system pages over a profile table of three sites (BN, DNB, LOC) read
// from the shipped per-site files, the mapping tables opened.
class SystemPages : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Brelum"_s).removeRecursively();
        QDir(program::Folder()).removeRecursively();
        QDir().mkpath(program::Folder());
        for (const QString &name :
             {u"halvik.ini"_s, u"emptytable_unicode.xml"_s, u"cfgBN.xml"_s, u"cfgDNB.xml"_s,
              u"cfgLOC.xml"_s, u"intermarc.cds"_s, u"unimarc.cds"_s, u"marc21.cds"_s})
            ASSERT_TRUE(QFile::copy(kResources + name, folder() + name)) << name.toStdString();
        for (const QString &name : QDir(folder()).entryList(QDir::Files))
            QFile(folder() + name)
                .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

        TZ3950 &z = main.search;
        z.CfgFilePath = folder();
        z.HLVFileName = folder() + u"halvik.cds"_s;
        z.Notice->CDSTemp = &scratch;
        z.OpenCfgTable();
        ASSERT_EQ(z.Notice->CfgTable()->RecordCount(), 3);
        z.SiteList = {u"BN"_s, u"DNB"_s};
        z.HostName = u"DNB"_s;
        z.MappingTables.InterMarc.SetFileName(folder() + u"intermarc.cds"_s);
        z.MappingTables.InterMarc.Open();
        z.MappingTables.Unimarc.SetFileName(folder() + u"unimarc.cds"_s);
        z.MappingTables.Unimarc.Open();
    }

    void TearDown() override { main.search.Notice->CDSTemp = nullptr; }

    void openSystemPages()
    {
        ASSERT_TRUE(config.Unlock(u"quibdorn"_s));
        config.show();
        TestAccess::Ui(config).PConfig->setCurrentWidget(TestAccess::Ui(config).TSystem);
        TestAccess::Ui(config).PSystem->setCurrentWidget(TestAccess::Ui(config).TSite);
        TestAccess::Ui(config).eCfgFilePath->setText(folder());
    }

    // Chooses a site's row in the grid as the cataloguer clicks it.
    void chooseSite(const QString &name)
    {
        QAbstractItemModel *model = TestAccess::Ui(config).GProfiles->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == name) {
                const QModelIndex index = model->index(row, 0);
                TestAccess::Ui(config).GProfiles->setCurrentIndex(index);
                Q_EMIT TestAccess::Ui(config).GProfiles->clicked(index);
                ASSERT_EQ(TestAccess::Ui(config).eHostName->text(), name);
                return;
            }
        }
        FAIL() << "no row " << name.toStdString();
    }

    // The question on closing with a profile row being edited, answered.
    void answerSaveQuestion(QMessageBox::StandardButton answer)
    {
        QTimer::singleShot(0, [answer] {
            auto *ask = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(ask, nullptr);
            EXPECT_EQ(ask->text(), u"Save/sauver/speichern?"_s);
            ask->button(answer)->click();
        });
    }

    QStringList siteFiles() const
    {
        return QDir(folder()).entryList({u"cfg*.xml"_s}, QDir::Files, QDir::Name);
    }

    TClientDataSet scratch = ProfileScratchTable();
    TfConfig config{main};
};

} // namespace configtest
