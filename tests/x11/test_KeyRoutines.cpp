// The keystroke and window routines on a real X server, against the stand-in
// client, which logs every key event it receives.

#include "handover/KeyRoutines.h"

#include "support/PrintQt.h"
#include "support/StandInClient.h"
#include "support/X11DriverTest.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::StandInClient;

using X11Keys = testsupport::X11DriverTest;

TEST_F(X11Keys, SendKeyInputHoldsTheModifiersAroundTheCharacter)
{
    StandInClient client({u"--no-editor"_s});
    ASSERT_TRUE(client.ready());
    const WindowHandle main = driver().findWindow({}, u"virtua"_s);
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(driver().activateWindow(main));

    const struct
    {
        QChar key;
        bool ctrl, shift, alt;
        QStringList expected;
    } cases[] = {
        {u's',
         false,
         false,
         true,
         {u"main down Alt_L -"_s, u"main down s A"_s, u"main up s A"_s, u"main up Alt_L A"_s}},
        {u's', false, false, false, {u"main down s -"_s, u"main up s -"_s}},
        // Down in the order Ctrl, Alt, Shift, and up in the same order.
        {u's',
         true,
         true,
         true,
         {u"main down Control_L -"_s, u"main down Alt_L C"_s, u"main down Shift_L CA"_s,
          u"main down S CAS"_s, u"main up S CAS"_s, u"main up Control_L CAS"_s,
          u"main up Alt_L AS"_s, u"main up Shift_L S"_s}},
        // A capital needs Shift, which the keyboard's level adds.
        {u'S',
         false,
         false,
         false,
         {u"main down Shift_L -"_s, u"main down S S"_s, u"main up S S"_s, u"main up Shift_L S"_s}},
        // Characters the keyboard lacks are typed all the same.
        {QChar(0xE9), false, false, false, {u"main down eacute -"_s, u"main up eacute -"_s}},
        // (Named by its Unicode keysym.)
        {QChar(0x20AC), false, false, false, {u"main down U20AC -"_s, u"main up U20AC -"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString(c.key).toStdString());
        const qsizetype from = client.texts().size();
        ASSERT_TRUE(SendKeyInput(c.key, c.ctrl, c.shift, c.alt));
        EXPECT_EQ(client.textsUntil(from, c.expected.last()), c.expected);
    }
    // A lone half of a surrogate pair is no character.
    EXPECT_FALSE(SendKeyInput(QChar(0xD800), false, false, false));
}

TEST_F(X11Keys, PasteKeysPastesTheClipboardThatThisProgramServes)
{
    StandInClient client({u"--no-editor"_s});
    ASSERT_TRUE(client.ready());
    ASSERT_TRUE(driver().activateWindow(driver().findWindow(u"TVirtuaMainForm"_s, {})));
    driver().setClipboardText(u"/tmp/x.rec"_s);

    const qsizetype from = client.texts().size();
    ASSERT_TRUE(PasteKeys());
    QStringList lines = client.textsUntil(from, u"main paste /tmp/x.rec"_s);
    // The paste line comes once the clipboard answered; the keys before it.
    EXPECT_EQ(lines, (QStringList{u"main down Control_L -"_s, u"main down v C"_s, u"main up v C"_s,
                                  u"main up Control_L C"_s, u"main paste /tmp/x.rec"_s}));
}

TEST_F(X11Keys, WindowsFoundByTitleAndClassWithoutRegardToCase)
{
    StandInClient client;
    ASSERT_TRUE(client.ready());
    const WindowHandle main = driver().findWindow({}, u"virtua"_s);
    const WindowHandle editor = driver().findWindow(u"TeditorWindow"_s, {});
    ASSERT_NE(main, 0u);
    ASSERT_NE(editor, 0u);
    EXPECT_NE(main, editor);

    const struct
    {
        QString className, title;
        WindowHandle expected;
    } cases[] = {
        {{}, u"VIRTUA"_s, main},
        {u"tvirtuamainform"_s, {}, main},
        {u"TVirtuaMainForm"_s, u"virtua"_s, main},
        {u"TEDITORWINDOW"_s, u"marc editor"_s, editor},
        // Both must match; a part of the title is not the title.
        {u"TeditorWindow"_s, u"virtua"_s, 0},
        {{}, u"virt"_s, 0},
        {u"TAddTagDlg"_s, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.className + u" / "_s + c.title).toStdString());
        EXPECT_EQ(driver().findWindow(c.className, c.title), c.expected);
    }
}

TEST_F(X11Keys, ActivationDecidesWhereKeysGoAndWhoseFocusIsSeen)
{
    StandInClient client;
    ASSERT_TRUE(client.ready());
    StandInClient other(
        {u"--main-title"_s, u"other"_s, u"--main-class"_s, u"Other"_s, u"--no-editor"_s});
    ASSERT_TRUE(other.ready());
    const WindowHandle main = driver().findWindow({}, u"virtua"_s);
    const WindowHandle editor = driver().findWindow(u"TeditorWindow"_s, {});
    const WindowHandle stranger = driver().findWindow({}, u"other"_s);
    ASSERT_NE(stranger, 0u);

    QWindow own;
    own.setTitle(u"Halvik under test"_s);
    own.resize(200, 100);
    own.show();
    // The window manager lists it in its own time.
    WindowHandle ownHandle = 0;
    QElapsedTimer clock;
    clock.start();
    while (ownHandle == 0 && clock.elapsed() < 5000) {
        driver().pause(10);
        ownHandle = driver().findWindow({}, u"Halvik under test"_s);
    }
    ASSERT_NE(ownHandle, 0u);

    EXPECT_TRUE(driver().sameProgram(main, editor));
    EXPECT_FALSE(driver().sameProgram(main, stranger));
    EXPECT_FALSE(driver().sameProgram(main, ownHandle));
    EXPECT_TRUE(driver().isOwnWindow(ownHandle));
    EXPECT_FALSE(driver().isOwnWindow(main));

    ASSERT_TRUE(driver().activateWindow(editor));
    EXPECT_EQ(driver().activeWindow(), editor);
    const qsizetype from = client.texts().size();
    ASSERT_TRUE(PressKey('A'));
    EXPECT_EQ(client.textsUntil(from, u"editor up a -"_s),
              (QStringList{u"editor down a -"_s, u"editor up a -"_s}));
    EXPECT_EQ(GetFocusedControl(u"TeditorWindow"_s, {}), editor);
    EXPECT_EQ(GetFocusedControl(u"TVirtuaMainForm"_s, u"virtua"_s), 0u);

    ASSERT_TRUE(driver().activateWindow(stranger));
    EXPECT_EQ(driver().activeWindow(), stranger);
    EXPECT_EQ(GetFocusedControl(u"TeditorWindow"_s, {}), 0u);

    // This program's own window never counts as another program's.
    ASSERT_TRUE(driver().activateWindow(ownHandle));
    EXPECT_EQ(driver().activeWindow(), ownHandle);
    EXPECT_EQ(GetFocusedControl({}, u"Halvik under test"_s), 0u);
}
