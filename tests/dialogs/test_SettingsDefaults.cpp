// The defaults of the user's settings are written once, in one table: a fresh
// settings value, a new user's key, a key that lacks the value and the
// configuration window's field left empty all give the table's value.

#include "dialogs/uConfig.h"
#include "platform/Registry.h"
#include "search/SettingsDefaults.h"
#include "search/uZ3950compo.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kDefaultsKey = QString::fromUtf16(TZ3950::UserSettingsKey);

QString nameOf(const settingsdefaults::Entry &e)
{
    return QString::fromUtf16(e.name.data(), qsizetype(e.name.size()));
}

// The integer settings whose default used to be written in several places.
const struct
{
    const char16_t *name;
    int TProgramSettings::*member;
} kIntegerDefaults[] = {
    {u"CopyDelay", &TProgramSettings::CopyDelay},
    {u"NetworkTimeout", &TProgramSettings::NetworkTimeout},
    {u"NetworkDeadline", &TProgramSettings::NetworkDeadline},
    {u"VericatTimeout", &TProgramSettings::VericatTimeout},
};

int tableInteger(const char16_t *name)
{
    const settingsdefaults::Entry *e = settingsdefaults::Find(QString::fromUtf16(name));
    return e ? QString::fromUtf16(e->value.data(), qsizetype(e->value.size())).toInt() : -1;
}

// A component initialised from the user's key as it stands, without asking
// the cataloguing client or the configuration server.
TProgramSettings loaded()
{
    TZ3950 z;
    z.InitializeSteps = nullptr;
    z.Initialize(QString(), false);
    return z.Settings();
}

} // namespace

TEST(SettingsDefaults, TheTableGivesEachSettingOnce)
{
    QSet<QString> seen;
    for (const settingsdefaults::Entry &e : settingsdefaults::kTable) {
        const QString name = nameOf(e).toLower();
        EXPECT_FALSE(seen.contains(name)) << name.toStdString();
        seen.insert(name);
        if (e.kind == settingsdefaults::Kind::Boolean) {
            EXPECT_TRUE(e.value == u"0" || e.value == u"1") << name.toStdString();
        }
        if (e.kind == settingsdefaults::Kind::Integer) {
            bool number = false;
            QString::fromUtf16(e.value.data(), qsizetype(e.value.size())).toInt(&number);
            EXPECT_TRUE(number) << name.toStdString();
        }
    }
    EXPECT_EQ(settingsdefaults::Find(u"copydelay"), settingsdefaults::Find(u"CopyDelay"));
    EXPECT_EQ(settingsdefaults::Find(u"NoSuchSetting"), nullptr);
}

TEST(SettingsDefaults, FreshValueNewKeyMissingValueAndEmptyFieldAgree)
{
    TRegistry().DeleteKey(kDefaultsKey);
    const TProgramSettings fresh;
    const TProgramSettings newUser = loaded(); // the key is made with the defaults
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kDefaultsKey, false));
        for (const auto &d : kIntegerDefaults)
            reg.DeleteValue(QString::fromUtf16(d.name));
        reg.DeleteValue(u"FopProgram"_s);
    }
    const TProgramSettings missing = loaded();

    for (const auto &d : kIntegerDefaults) {
        SCOPED_TRACE(QString::fromUtf16(d.name).toStdString());
        const int expected = tableInteger(d.name);
        EXPECT_GT(expected, 0);
        EXPECT_EQ(fresh.*d.member, expected);
        EXPECT_EQ(newUser.*d.member, expected);
        EXPECT_EQ(missing.*d.member, expected);
    }
    // The value a missing one gets is written back.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kDefaultsKey));
    EXPECT_EQ(reg.ReadInteger(u"CopyDelay"_s), tableInteger(u"CopyDelay"));

    EXPECT_EQ(fresh.FopProgram, settingsdefaults::Text(u"FopProgram"));
    EXPECT_EQ(newUser.FopProgram, fresh.FopProgram);
    EXPECT_EQ(missing.FopProgram, fresh.FopProgram);

    // The configuration window's delay field, empty or not a number.
    for (const QString &typed : {QString(), u"  "_s, u"abc"_s})
        EXPECT_EQ(TfConfig::CopyDelayOf(typed), fresh.CopyDelay) << typed.toStdString();
    EXPECT_EQ(TfConfig::CopyDelayOf(u" 45 "_s), 45);
}
