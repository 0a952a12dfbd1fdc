/*
 * Checks three things: the message sink, to which ShowMessage hands each text; the clock, which
 * Clock::now reads; and MessageExcerpt, which cuts a long text to a window. RecordingMessageSink
 * and FixedClock replace the sink or the time only for their scope. Once they end, the sink or
 * clock that was there before is used again.
 */
#include "platform/Clock.h"
#include "platform/MessageSink.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

TEST(MessageSink, RecordsFromManyThreadsAndRestoresThePrevious)
{
    QStringList outer;
    // SetMessageSink returns the sink it replaces; the outer one catches what is shown once the
    // recording sink ends, and the last line puts the original back for later tests.
    auto previous = SetMessageSink([&](const QString &t) { outer.append(t); });
    {
        testsupport::RecordingMessageSink sink;
        std::vector<std::thread> threads;
        // Four threads of 50 messages each: all 200 must be recorded, none lost to concurrent
        // calls.
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([] {
                for (int j = 0; j < 50; ++j)
                    ShowMessage(u"m"_s);
            });
        for (auto &t : threads)
            t.join();
        EXPECT_EQ(sink.messages().size(), 200);
    }
    ShowMessage(u"after"_s);
    // Only "after" reaches the outer sink: the 200 went to the recording sink, and its end brought
    // the outer one back.
    EXPECT_EQ(outer, QStringList{u"after"_s});
    SetMessageSink(std::move(previous));
}

TEST(Clock, FixedMomentAndBack)
{
    const QDateTime moment(QDate(2001, 2, 3), QTime(4, 5, 6));
    {
        testsupport::FixedClock clock(moment);
        EXPECT_EQ(Clock::now(), moment);
    }
    // The year check shows the real clock is read again once the fixed moment's scope ends.
    EXPECT_GT(Clock::now().date().year(), 2020);
}

// The zone's offset is looked up once a minute, not at every reading.
TEST(Clock, LocalTimeWithTheZonesOffset)
{
    for (int i = 0; i < 3; ++i) {
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime now = Clock::now();
        const QDateTime after = QDateTime::currentDateTime();
        EXPECT_LE(before, now);
        EXPECT_LE(now, after);
        // The reading carries the local zone's offset, and converting it to local time leaves its
        // time of day unchanged to the second.
        EXPECT_EQ(now.offsetFromUtc(), now.toLocalTime().offsetFromUtc());
        EXPECT_EQ(now.toLocalTime().time().msecsSinceStartOfDay() / 1000,
                  now.time().msecsSinceStartOfDay() / 1000);
    }
}

// Readings within one millisecond are one value: each is still the time of
// the millisecond it was read in, and a fixed moment set in between is given
// at once.
TEST(Clock, EveryReadingIsTheTimeOfItsMillisecond)
{
    const QDateTime moment(QDate(2001, 2, 3), QTime(4, 5, 6));
    qint64 previous = 0;
    for (int i = 0; i < 2000; ++i) {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const qint64 now = Clock::now().toMSecsSinceEpoch();
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        ASSERT_LE(before, now) << "reading " << i;
        ASSERT_LE(now, after) << "reading " << i;
        // Readings never go backward, and each lies between the real times taken around it.
        ASSERT_LE(previous, now) << "reading " << i;
        previous = now;
        // Every 500th reading sets and ends a fixed moment; it must be given at once, and the next
        // real reading must still be current.
        if (i % 500 == 0) {
            testsupport::FixedClock clock(moment);
            ASSERT_EQ(Clock::now(), moment);
        }
    }
}

TEST(MessageExcerpt, LongTextIsCutAroundThePosition)
{
    // Cases: a text no longer than n is kept whole; at 500 the window starts n/4 before it; at or
    // past the end the last n characters are kept; a negative position is read as the start.
    const qsizetype n = kMessageExcerptLength;
    QString digits;
    for (int i = 0; i < 1000; ++i)
        digits += QChar(u'0' + i % 10);
    struct Case
    {
        QString text;
        qsizetype position;
        QString expected;
    } cases[] = {
        {u"short"_s, 3, u"short"_s},
        {digits.left(n), n - 1, digits.left(n)},
        {digits, 0, digits.left(n) + u"..."_s},
        // A quarter of the window before the position shows what leads to it.
        {digits, 500, u"..."_s + digits.mid(500 - n / 4, n) + u"..."_s},
        {digits, 999, u"..."_s + digits.right(n)},
        {digits, 5000, u"..."_s + digits.right(n)},
        {digits, -7, digits.left(n) + u"..."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(MessageExcerpt(c.text, c.position), c.expected);
    }
    // A character beyond the first plane is kept whole or left out whole.
    QString pairs;
    // Each character is a surrogate pair, so the text is 2000 UTF-16 units; n + 6 leaves room for
    // two "..." marks.
    for (int i = 0; i < 1000; ++i)
        pairs += u"\U0001D11E"_s;
    for (qsizetype position : {0, 1, 2, 501, 1999}) {
        const QString cut = MessageExcerpt(pairs, position);
        EXPECT_LE(cut.size(), n + 6);
        const QString kept = QString(cut).remove(u"..."_s);
        EXPECT_EQ(kept.size() % 2, 0);
        EXPECT_TRUE(kept.front().isHighSurrogate());
        EXPECT_TRUE(kept.back().isLowSurrogate());
    }
}
