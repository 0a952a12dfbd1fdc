// The profile copy window: the sites offered, the site picked and the rule
// columns a copy takes.

#include "DialogTest.h"

#include "dialogs/uCopyProfile.h"
#include "platform/ClientDataSet.h"
#include "search/ProfileTable.h"
#include "search/uZ3950compo.h"

using namespace Qt::StringLiterals;
using namespace dialogtest;

namespace {

// There are two sites, BN and DNB, and each rule column holds "<column> of <site>", so a returned
// value shows which row and column it came from.
TClientDataSet profileTable()
{
    TClientDataSet table;
    // The fields are declared before CreateDataSet, which builds the table from them.
    table.DeclareFields(ProfileTableFields());
    table.CreateDataSet();
    for (const QString &site : {u"BN"_s, u"DNB"_s}) {
        table.Append();
        table.FieldByName(u"HOSTNAME"_s).SetAsString(site);
        // FieldsToDelete and URL are filled too, so their absence from the result below is a real
        // choice.
        for (const QString &column :
             {u"LabelsToChange"_s, u"FieldsToAdd"_s, u"FieldsToReplace"_s, u"FieldsToIgnore"_s,
              u"FieldsToDelete"_s, u"WordsToChange"_s, u"SubFieldCodeToDelete"_s, u"URL"_s})
            table.FieldByName(column).SetAsString(column + u" of "_s + site);
        table.Post();
    }
    return table;
}

} // namespace

TEST(CopyProfile, TakesTheRuleColumnsButNotTheWordsToIgnore)
{
    const TClientDataSet table = profileTable();
    // "dnb" in lower case still finds DNB, so the site name is matched without regard to case.
    const auto rules = TfCopyProfile::RulesOf(table, u"dnb"_s);
    ASSERT_TRUE(rules.has_value());
    QStringList columns;
    for (const auto &[column, value] : *rules) {
        columns << column;
        EXPECT_EQ(value, column + u" of DNB"_s);
    }
    // Six columns come back in table order; FieldsToDelete and URL are filled yet left out.
    EXPECT_EQ(columns,
              (QStringList{u"LabelsToChange"_s, u"FieldsToAdd"_s, u"FieldsToReplace"_s,
                           u"FieldsToIgnore"_s, u"WordsToChange"_s, u"SubFieldCodeToDelete"_s}));
    // An unknown site and an empty name both give no value rather than an empty list.
    EXPECT_FALSE(TfCopyProfile::RulesOf(table, u"LOC"_s).has_value());
    EXPECT_FALSE(TfCopyProfile::RulesOf(table, QString()).has_value());
}

TEST_F(DialogTest, CopyProfileOffersTheSitesAndGivesThePickedOne)
{
    TfCopyProfile window({u"BN"_s, u"DNB"_s, u"LOC"_s});
    window.show();
    EXPECT_EQ(window.windowTitle(), u"Copie de profil"_s);
    EXPECT_EQ(TestAccess::Ui(window).LSelect->text(), u"Veuillez sélectionner un site"_s);
    EXPECT_EQ(TestAccess::Ui(window).LBSites->count(), 3);
    // With no row selected, the picked site is empty.
    EXPECT_EQ(window.SelectedSite(), QString());
    TestAccess::Ui(window).LBSites->setCurrentRow(1);
    saveScreenshot(&window, u"copy-profile"_s);
    EXPECT_EQ(window.SelectedSite(), u"DNB"_s);
}
