// The windows' message sink: the engine's plain messages as message boxes on
// the GUI thread, one at a time, without a worker ever waiting.

#include "GuiTestSupport.h"

#include <QMessageBox>

#include <future>
#include <thread>

using namespace Qt::StringLiterals;
using namespace guitest;

namespace {

int visibleMessageBoxes()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(w) && w->isVisible())
            ++n;
    return n;
}

} // namespace

TEST(GuiMessageSink, WorkersGoOnAndTheirMessagesComeOneBoxAtATimeInOrder)
{
    TGuiMessageSink sink;
    QStringList shown;
    int mostAtOnce = 0;
    ModalWatcher modal([&](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), u"PlainMessageBox"_s);
        shown << box->text();
        // Closed a little later, so that a second box would have had time
        // to open meanwhile.
        QTimer::singleShot(40, box, [box, &mostAtOnce] {
            mostAtOnce = std::max(mostAtOnce, visibleMessageBoxes());
            box->accept();
        });
    });

    auto worker = std::async(std::launch::async, [] {
        for (int i = 1; i <= 3; ++i)
            ShowMessage(u"from worker %1"_s.arg(i));
    });
    // The worker does not wait for anyone to read its messages.
    ASSERT_EQ(worker.wait_for(std::chrono::milliseconds(testsupport::kHangMs)),
              std::future_status::ready);
    EXPECT_TRUE(shown.isEmpty());

    ASSERT_TRUE(waitUntil([&] { return shown.size() == 3 && visibleMessageBoxes() == 0; }));
    EXPECT_EQ(shown, (QStringList{u"from worker 1"_s, u"from worker 2"_s, u"from worker 3"_s}));
    EXPECT_EQ(mostAtOnce, 1);
}

TEST(GuiMessageSink, OnTheGuiThreadTheCallWaitsAndTheTextIsNotReadAsHtml)
{
    TGuiMessageSink sink;
    QList<Qt::TextFormat> formats;
    ModalWatcher modal([&](QDialog *dialog) {
        formats << qobject_cast<QMessageBox *>(dialog)->textFormat();
        dialog->accept();
    });
    ShowMessage(u"<b>245</b> &amp; <img src=x>"_s);
    // Back here only once the box was closed.
    ASSERT_EQ(modal.seen().size(), 1);
    EXPECT_EQ(modal.seen().first().text, u"<b>245</b> &amp; <img src=x>"_s);
    EXPECT_EQ(formats, QList<Qt::TextFormat>{Qt::PlainText});
}

TEST(GuiMessageSink, UnattendedNothingIsShownAndTheSinkBeforeComesBack)
{
    testsupport::RecordingMessageSink recorder;
    {
        TGuiMessageSink sink;
        TGuiMessageSink::SetUnattended(true);
        ModalWatcher modal;
        ShowMessage(u"to stderr"_s);
        std::thread([] { ShowMessage(u"to stderr as well"_s); }).join();
        QApplication::processEvents();
        EXPECT_TRUE(modal.seen().isEmpty());
        TGuiMessageSink::SetUnattended(false);
    }
    ShowMessage(u"recorded"_s);
    EXPECT_EQ(recorder.messages(), QStringList{u"recorded"_s});
}
