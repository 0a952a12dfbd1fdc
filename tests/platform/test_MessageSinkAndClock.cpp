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
    auto previous = SetMessageSink([&](const QString &t) { outer.append(t); });
    {
        testsupport::RecordingMessageSink sink;
        std::vector<std::thread> threads;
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
    EXPECT_GT(Clock::now().date().year(), 2020);
}
