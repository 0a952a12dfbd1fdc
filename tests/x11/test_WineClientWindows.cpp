// The helper that reaches the cataloguing client's controls under Wine,
// against the stand-in client on the test's X server: its windows found by
// class (top-level and child), the cell memo's text and place read, a text
// replaced in it, the window routines through it, and the windows of a
// program that is not the client refused.

#include "handover/KeyRoutines.h"
#include "handover/WineClientWindows.h"

#include "support/StandInClient.h"
#include "support/WinePrefix.h"
#include "support/X11DriverTest.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::StandInClient;

class WineClientWindowsTest : public testsupport::X11DriverTest
{
protected:
    void SetUp() override
    {
        X11DriverTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        HALVIK_REQUIRE_WINE();
        previous = SetClientWindows(&bridge);
    }
    void TearDown() override
    {
        SetClientWindows(previous);
        X11DriverTest::TearDown();
    }

    WineClientWindows bridge{QStringLiteral(HALVIK_WINE_HELPER), u"TVirtuaMainForm"_s};
    ClientWindows *previous = nullptr;
};

TEST_F(WineClientWindowsTest, FindsReadsAndWritesTheClientsControls)
{
    StandInClient client(StandInClient::UnderWine{},
                         {u"--record"_s, u"001 x|040    $a FR $b fre|245 10 $a Titre"_s});
    ASSERT_TRUE(client.ready()) << client.texts().join(u'\n').toStdString();

    const ClientWindow main = GetWindowHandle(u"TVirtuaMainForm"_s, {});
    EXPECT_NE(main, 0u);
    EXPECT_EQ(GetWindowHandle({}, u"VIRTUA"_s), main) << "titles match without regard to case";
    // Win32 classes are matched without regard to case.
    const ClientWindow editor = GetWindowHandle(u"TeditorWindow"_s, u"MARC Editor"_s);
    ASSERT_NE(editor, 0u);
    EXPECT_EQ(GetWindowHandle(u"TMemo"_s, {}), 0u) << "a child is no top-level window";
    const ClientWindow memo = GetWindowHandle(u"TMemo"_s, {}, editor);
    ASSERT_NE(memo, 0u);
    EXPECT_EQ(GetWindowHandle(u"TMemo"_s, {}, main), 0u);

    // The stand-in selects the last field's tag cell at start.
    EXPECT_EQ(GetWindowEditText(memo), u"245"_s);
    const std::optional<QRect> tagCell = bridge.rect(memo);
    ASSERT_TRUE(tagCell);
    // A click on the first cell moves the memo there.
    ASSERT_TRUE(bridge.click(editor, {5, 5}, true));
    ASSERT_TRUE(bridge.click(editor, {5, 5}, false));
    client.textsUntil(0, u"editor select 0 0"_s);
    EXPECT_EQ(GetWindowEditText(memo), u"001"_s);
    const std::optional<QRect> firstCell = bridge.rect(memo);
    ASSERT_TRUE(firstCell);
    EXPECT_EQ(firstCell->left(), tagCell->left());
    EXPECT_LT(firstCell->top(), tagCell->top());

    // A text with a tab and accents goes whole.
    ASSERT_TRUE(bridge.replaceText(memo, u"00\u00E9\t1"_s));
    EXPECT_EQ(GetWindowEditText(memo), u"00\u00E9\t1"_s);
    client.textsUntil(0, u"record\t00\u00E9\t1 x\t040    $a FR $b fre\t245 10 $a Titre"_s);

    EXPECT_TRUE(bridge.toFront(main));
    EXPECT_FALSE(GetWindowEditText(0).has_value());
    EXPECT_FALSE(GetWindowEditText(0xFFFFFFu).has_value()) << "no such window";
}

TEST_F(WineClientWindowsTest, WindowsOfAnotherProgramAreRefused)
{
    StandInClient client(StandInClient::UnderWine{});
    ASSERT_TRUE(client.ready());
    const ClientWindow editor = bridge.find(u"TEditorWindow"_s, {});
    const ClientWindow memo = bridge.find(u"TMemo"_s, {}, editor);
    ASSERT_NE(memo, 0u);

    // A helper for a client of another class takes the stand-in for a
    // program that is not the client.
    WineClientWindows other(QStringLiteral(HALVIK_WINE_HELPER), u"TOtherMainForm"_s);
    EXPECT_EQ(other.find(u"TEditorWindow"_s, {}), 0u);
    EXPECT_EQ(other.find(u"TMemo"_s, {}, editor), 0u);
    EXPECT_FALSE(other.text(memo).has_value());
    EXPECT_FALSE(other.replaceText(memo, u"x"_s));
    EXPECT_FALSE(other.rect(memo).has_value());
    EXPECT_FALSE(other.click(editor, {5, 5}, true));
    EXPECT_FALSE(other.postKey(editor, 'A', true));
    EXPECT_FALSE(other.toFront(editor));
    client.settle(200);
    EXPECT_EQ(client.record(), QStringList{u"001 standin"_s});
    EXPECT_FALSE(client.texts().join(u'\n').contains(u"editor select"_s));
}
