// The feeding of fields into the cataloguing client's editor, on a real X
// server with the stand-in client, which logs every key and paste with the
// server's time: what arrives for each line, the pauses between the steps,
// another window brought to the front halfway, the cataloguer's clipboard,
// and a client without editor.

#include "dialogs/uVirtuaFeed.h"

#include "gui/LanguageDispatcher.h"
#include "handover/VirtuaFeed.h"
#include "record/uVikNotice.h"
#include "support/HeldPauseDriver.h"
#include "support/Screenshots.h"
#include "support/StandInClient.h"
#include "support/StandInMainWindow.h"
#include "support/TestSupport.h"
#include "support/X11DriverTest.h"

#include <QKeyEvent>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::RecordingMessageSink;
using testsupport::StandInClient;

namespace {

constexpr int kDelay = 120;

// The lines of the client's log that the feeding sends, without the
// modifier keys' own events (their releases may reach the next window).
QStringList sentKeys(StandInClient &client)
{
    QStringList sent;
    for (const QString &line : client.keyTexts())
        if (!line.contains(u"Shift_L"_s) && !line.contains(u"Control_L"_s))
            sent.append(line);
    return sent;
}

// What the client receives for one field of the plan.
QStringList expectedKeys(const TFeedLine &field)
{
    return {u"editor down A CS"_s,
            u"editor up A CS"_s,
            u"addfield down v C"_s,
            u"addfield up v C"_s,
            u"addfield paste "_s + field.tag,
            u"addfield down Tab -"_s,
            u"addfield up Tab -"_s,
            u"addfield down v C"_s,
            u"addfield up v C"_s,
            u"addfield paste "_s + field.indicators,
            u"addfield down Return -"_s,
            u"addfield up Return -"_s,
            u"editor down v C"_s,
            u"editor up v C"_s,
            u"editor paste "_s + field.data,
            u"editor down Return -"_s,
            u"editor up Return -"_s};
}

// A window of this program that counts the keys it receives.
class OtherWindow : public QWidget
{
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keys; }
    void keyReleaseEvent(QKeyEvent *) override { ++keys; }
};

} // namespace

class VirtuaFeed : public testsupport::X11DriverTest
{
protected:
    void SetUp() override
    {
        X11DriverTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        TLanguageDispatcher::Instance().SetActiveLanguage(TLanguageDispatcher::English);
        main.search.CopyDelay = kDelay;
        main.search.SiteName.clear();
        w = std::make_unique<TFVirtuaFeed>(main);
    }
    void TearDown() override
    {
        w.reset();
        TLanguageDispatcher::Instance().SetActiveLanguage(TLanguageDispatcher::French);
        X11DriverTest::TearDown();
    }

    QString text(const QString &id) const
    {
        return TLanguageDispatcher::Instance().Text(u"TFVirtuaFeed"_s, id);
    }
    QStringList shown() const
    {
        return TestAccess::Ui(*w).DisplayMemo->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    }

    testsupport::StandInMainWindow main;
    std::unique_ptr<TFVirtuaFeed> w;
    RecordingMessageSink messages;
};

TEST_F(VirtuaFeed, EachFieldGoesThroughTheAddFieldDialogAsThePlanSays)
{
    StandInClient client;
    ASSERT_TRUE(client.ready());
    const QStringList data{u"# a comment"_s, u"245 10 $a Le titre"_s, u"005 20240101"_s,
                           u"650  0"_s, u"500    $a Une note"_s};
    TestAccess::Ui(*w).DataMemo->setPlainText(data.join(u'\n'));
    driver().setClipboardText(u"the cataloguer's text"_s);
    w->show();
    TestAccess::Ui(*w).eDelay->setValue(kDelay);
    w->StartButtonClick();

    QStringList expected;
    QList<TFeedLine> fields;
    for (const TFeedLine &step : PlanFeed(data))
        if (step.kind == TFeedLine::Kind::Field)
            fields.append(step);
    ASSERT_EQ(fields.size(), 3);
    for (const TFeedLine &field : fields)
        expected += expectedKeys(field);
    // Every key sent has reached the client; then nothing more comes.
    EXPECT_TRUE(testsupport::waitUntil([&] { return sentKeys(client).size() >= expected.size(); },
                                       testsupport::kHangMs))
        << client.texts().join(u'\n').toStdString();
    client.settle(2 * kDelay);
    EXPECT_EQ(sentKeys(client), expected);
    EXPECT_TRUE(client.texts().contains(u"addfield accepted 005\t  "_s))
        << client.texts().join(u'\n').toStdString();

    // Every step at least the pause after the one before, by the server's
    // clock: the key that starts it (a paste starts with its Ctrl+V).
    QList<qint64> steps;
    for (const StandInClient::Line &line : client.lines()) {
        const QString &t = line.text;
        if (t == u"editor down A CS"_s || t.endsWith(u" down v C"_s) ||
            t == u"addfield down Tab -"_s || t.endsWith(u" down Return -"_s))
            steps.append(line.time);
    }
    ASSERT_EQ(steps.size(), 3 * 7);
    for (qsizetype i = 1; i < steps.size(); ++i)
        EXPECT_GE(steps[i] - steps[i - 1], kDelay) << "step " << i;

    EXPECT_EQ(driver().clipboardText(), u"the cataloguer's text"_s);
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(u'\n').toStdString();
    const QStringList log = shown();
    EXPECT_TRUE(log.first().startsWith(u"TVirtuaMainForm = $"_s)) << log.first().toStdString();
    EXPECT_TRUE(log.contains(u"Size too small in \"650  0\""_s)) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(u"Data: \"245 10 $a Le titre\""_s));
    EXPECT_FALSE(log.join(u'\n').contains(u"comment"_s));
    EXPECT_EQ(log.last(), u"Finished"_s);
    EXPECT_TRUE(TestAccess::Ui(*w).StartButton->isEnabled());
    testsupport::saveScreenshot(w.get(), u"virtua-feed"_s);
}

TEST_F(VirtuaFeed, AnotherWindowBroughtToTheFrontStopsTheFeeding)
{
    StandInClient client;
    ASSERT_TRUE(client.ready());
    // Opened only then: under load the desktop may give the front to a
    // window shown before the feeding started, which stops it before its
    // first paste.
    std::unique_ptr<OtherWindow> other;
    client.onLine([this, &other](const QString &line) {
        if (line != u"editor paste $a Premier"_s)
            return;
        other = std::make_unique<OtherWindow>();
        other->setWindowTitle(u"other"_s);
        other->resize(200, 100);
        other->show();
        driver().activateWindow(other->winId());
    });
    // The pause after each paste lasts until the client has logged it and,
    // once that is the switching paste, until the other window is in front.
    TestAccess::Ui(*w).eDelay->setValue(kDelay);
    driver().setClipboardText(u"kept"_s);
    TestAccess::Ui(*w).DataMemo->setPlainText(u"245 10 $a Premier\n500    $a Second"_s);
    {
        testsupport::HeldPauseDriver held(
            driver(), testsupport::HeldPauseDriver::kPaste, [this, &client, &other](int pastes) {
                return client.pastes() >= pastes &&
                       (!client.texts().contains(u"editor paste $a Premier"_s) ||
                        (other && driver().isOwnWindow(driver().activeWindow())));
            });
        w->StartButtonClick();
    }
    client.settle(3 * kDelay);

    const qsizetype switchedAt = client.texts().indexOf(u"editor paste $a Premier"_s);
    ASSERT_GE(switchedAt, 0) << client.texts().join(u'\n').toStdString();
    const QStringList after = client.texts().mid(switchedAt + 1);
    for (const QString &line : after)
        EXPECT_FALSE(line.contains(u" down "_s) || line.contains(u" paste"_s))
            << line.toStdString();
    EXPECT_FALSE(client.texts().contains(u"editor paste $a Second"_s));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->keys, 0);
    EXPECT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(shown().last(), text(u"IDS_10"_s));
    EXPECT_EQ(driver().clipboardText(), u"kept"_s);
}

TEST_F(VirtuaFeed, WithoutEditorOrClientNothingIsTyped)
{
    main.search.CopyDelay = 10;
    TestAccess::Ui(*w).eDelay->setValue(10);
    TestAccess::Ui(*w).DataMemo->setPlainText(u"245 10 $a Titre"_s);
    {
        StandInClient client({u"--no-editor"_s});
        ASSERT_TRUE(client.ready());
        w->StartButtonClick();
        client.settle(300);
        EXPECT_EQ(messages.messages(), QStringList{u"Marc editor window not found"_s});
        EXPECT_TRUE(client.keyTexts().isEmpty()) << client.keyTexts().join(u'\n').toStdString();
    }
    w->StartButtonClick();
    EXPECT_EQ(main.messages, QStringList{u"No grid found"_s});
    EXPECT_EQ(shown(), QStringList{u"Main Virtua window not found"_s});
}

TEST_F(VirtuaFeed, WithoutAnUpTo040TheCataloguerIsToldBeforeTheFeeding)
{
    StandInClient client;
    ASSERT_TRUE(client.ready());
    main.search.SiteName = u"OVRA"_s;
    TestAccess::Ui(*w).DataMemo->setPlainText(u"040    $a FR $b fre\n930    $a X"_s);
    const struct
    {
        bool code040Exists;
        QStringList messages;
    } cases[] = {{false, {u"Attention, code 040 $b to be added"_s}}, {true, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code040Exists);
        RecordingMessageSink told;
        const qsizetype from = client.texts().size();
        main.code040Exists = c.code040Exists;
        w->StartButtonClick();
        client.textsUntil(from, u"editor paste $a X"_s);
        EXPECT_EQ(told.messages(), c.messages);
        // The editor's 040 is not updated here: the 040 line goes as a field.
        EXPECT_TRUE(client.texts().mid(from).contains(u"editor paste $a FR $b fre"_s));
    }
}
