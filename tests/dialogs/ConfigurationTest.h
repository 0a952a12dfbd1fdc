#pragma once

// The configuration window's tests: a fresh ini copied from the shipped one,
// the user's settings cleared, a stand-in main window with three sites.

#include "DialogTest.h"

#include "dialogs/uConfig.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "search/uZ3950compo.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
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
        config.ui.bActivate->click();
    }

    TfConfig config{main};
};

} // namespace configtest
