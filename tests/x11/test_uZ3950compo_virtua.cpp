// The hand-over to the cataloguing client on a real X server: the stand-in
// client logs every key event it receives, opens its dialogs on its menu
// letters and reads the clipboard, which this program serves, on Ctrl+V.

#include "search/uZ3950compo.h"

#include "support/HeldPauseDriver.h"
#include "support/PrintQt.h"
#include "support/StandInClient.h"
#include "support/TestSupport.h"
#include "support/X11DriverTest.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::RecordingMessageSink;
using testsupport::StandInClient;

namespace {

using X11Bridge = testsupport::X11DriverTest;

const QString kNotInFront =
    u"The Virtua window is no longer in front: nothing more was sent to it"_s;

qint64 timeOf(StandInClient &client, const QString &text)
{
    for (const StandInClient::Line &line : client.lines())
        if (line.text == text)
            return line.time;
    ADD_FAILURE() << "no line " << text.toStdString();
    return 0;
}

} // namespace

TEST_F(X11Bridge, WriteToVirtuaOpensTheFileThroughTheClientsMenuAndDialog)
{
    StandInClient client({u"--dialog"_s, u"main:FOE:Edit Local Record"_s});
    ASSERT_TRUE(client.ready());
    TZ3950 z;
    // The client has no way to say that its dialog is open: the pauses must
    // leave it the time, also on a busy machine.
    z.CopyDelay = 200;
    z.Notice->VirtuaKeyCodes = u"FOE"_s;
    z.Notice->VirtuaEditionWndName = u"Edit Local Record"_s;
    driver().setClipboardText(u"/tmp/x.rec"_s);
    RecordingMessageSink messages;

    const qsizetype from = client.texts().size();
    z.WriteToVirtua(u"/tmp/x.rec"_s);
    EXPECT_EQ(
        client.textsUntil(from, u"dialog accepted /tmp/x.rec"_s),
        (QStringList{u"main down Alt_L -"_s, u"main down f A"_s, u"main up f A"_s,
                     u"main up Alt_L A"_s, u"main down o -"_s, u"main up o -"_s, u"main down e -"_s,
                     u"main up e -"_s, u"dialog opened"_s, u"dialog down Control_L -"_s,
                     u"dialog down v C"_s, u"dialog up v C"_s, u"dialog up Control_L C"_s,
                     u"dialog paste /tmp/x.rec"_s, u"dialog down Return -"_s,
                     u"dialog up Return -"_s, u"dialog accepted /tmp/x.rec"_s}));
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(u'\n').toStdString();

    // At least CopyDelay between the steps, by the X server's clock (which
    // counts whole milliseconds).
    const QStringList steps{u"main down f A"_s, u"main down o -"_s, u"main down e -"_s,
                            u"dialog down Control_L -"_s, u"dialog down Return -"_s};
    for (qsizetype i = 1; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].toStdString());
        EXPECT_GE(timeOf(client, steps[i]) - timeOf(client, steps[i - 1]), z.CopyDelay - 1);
    }
}

TEST_F(X11Bridge, ReadFromVirtuaSavesThroughTheEditorsMenu)
{
    StandInClient client({u"--dialog"_s, u"editor:FS:Save As"_s});
    ASSERT_TRUE(client.ready());
    TZ3950 z;
    z.CopyDelay = 200;
    z.Notice->VirtuaKeyCodesImport = u"FS"_s;
    driver().setClipboardText(u"Z:\\tmp\\in.rec"_s);
    RecordingMessageSink messages;

    const qsizetype from = client.texts().size();
    EXPECT_TRUE(z.ReadFromVirtua());
    EXPECT_EQ(client.textsUntil(from, u"dialog accepted Z:\\tmp\\in.rec"_s),
              (QStringList{u"editor down Alt_L -"_s, u"editor down f A"_s, u"editor up f A"_s,
                           u"editor up Alt_L A"_s, u"editor down s -"_s, u"editor up s -"_s,
                           u"dialog opened"_s, u"dialog down Control_L -"_s, u"dialog down v C"_s,
                           u"dialog up v C"_s, u"dialog up Control_L C"_s,
                           u"dialog paste Z:\\tmp\\in.rec"_s, u"dialog down Return -"_s,
                           u"dialog up Return -"_s, u"dialog accepted Z:\\tmp\\in.rec"_s}));
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(u'\n').toStdString();
}

TEST_F(X11Bridge, NothingIsTypedWithoutTheClientOrItsSequence)
{
    // Another program is there, the client is not.
    {
        StandInClient other({u"--main-title"_s, u"other"_s, u"--main-class"_s, u"Other"_s});
        ASSERT_TRUE(other.ready());
        TZ3950 z;
        z.Notice->VirtuaKeyCodes = u"FOE"_s;
        z.Notice->VirtuaKeyCodesImport = u"FS"_s;
        RecordingMessageSink messages;
        z.WriteToVirtua(u"/tmp/x.rec"_s);
        EXPECT_FALSE(z.ReadFromVirtua());
        other.settle();
        EXPECT_EQ(messages.messages(),
                  (QStringList{u"Virtua window not found"_s, u"Virtua window not found"_s}));
        EXPECT_EQ(other.keyTexts(), QStringList());
    }
    // The client without sequences.
    {
        StandInClient client;
        ASSERT_TRUE(client.ready());
        TZ3950 z;
        z.CopyDelay = 20;
        z.Notice->VirtuaKeyCodes = u"  "_s;
        z.Notice->VirtuaKeyCodesImport.clear();
        RecordingMessageSink messages;
        z.WriteToVirtua(u"/tmp/x.rec"_s);
        EXPECT_FALSE(z.ReadFromVirtua());
        client.settle();
        EXPECT_EQ(messages.messages(),
                  (QStringList{u"Virtua grid opening sequence not defined"_s,
                               u"Virtua grid importing sequence not defined"_s}));
        EXPECT_EQ(client.keyTexts(), QStringList());
    }
}

// Another program keeps the focus (it takes it back whenever it loses it):
// no key reaches it, nor the client.
TEST_F(X11Bridge, NothingIsTypedWhileAnotherWindowIsActive)
{
    StandInClient client({u"--dialog"_s, u"main:FOE:Edit Local Record"_s});
    ASSERT_TRUE(client.ready());
    StandInClient blocker({u"--blocker"_s});
    ASSERT_TRUE(blocker.ready());
    const WindowHandle blockerWindow = driver().findWindow({}, u"blocker"_s);
    const auto blockerInFront = [this, blockerWindow] {
        return driver().activeWindow() == blockerWindow;
    };
    ASSERT_TRUE(testsupport::waitUntil(blockerInFront, testsupport::kHangMs));

    TZ3950 z;
    z.CopyDelay = 300;
    z.Notice->VirtuaKeyCodes = u"FOE"_s;
    z.Notice->VirtuaKeyCodesImport = u"FS"_s;
    driver().setClipboardText(u"/tmp/x.rec"_s);
    RecordingMessageSink messages;
    {
        // Each pause lasts until the other program has taken the focus back.
        testsupport::HeldPauseDriver held(driver(), blockerInFront);
        z.WriteToVirtua(u"/tmp/x.rec"_s);
        EXPECT_FALSE(z.ReadFromVirtua());
    }
    client.settle();
    EXPECT_EQ(messages.messages(), (QStringList{kNotInFront, kNotInFront}));
    EXPECT_EQ(client.keyTexts(), QStringList());
    EXPECT_EQ(blocker.keyTexts(), QStringList());
}
