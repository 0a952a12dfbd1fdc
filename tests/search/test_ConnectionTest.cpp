// The connection test's worker against yaz-ztest on 127.0.0.1 and a port
// nothing listens on: each site tried once, in order, the answers delivered
// on the owner's thread while its event loop keeps running, and the stop.

#include "search/ConnectionTest.h"

#include "support/CatalogueServerTest.h"
#include "support/CatalogueServers.h"
#include "support/LookupCatalogue.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

class ConnectionTestRun : public YazZtestSuite
{
protected:
    void SetUp() override
    {
        YazZtestSuite::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        test.OnConnected = [this](int index, const QString &line) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            connected.append(u"%1 %2"_s.arg(index).arg(line));
        };
        test.OnFailed = [this](int index, const QString &line, const QString &error) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            failed.append(u"%1 %2"_s.arg(index).arg(line));
            errors.append(error);
        };
        test.OnDone = [this] { done = true; };
    }

    TConnectionTestRequest request(const QStringList &sites)
    {
        TConnectionTestRequest r;
        r.Sites = sites;
        r.ProfileTable = lookupSiteTable({LookupSite::z3950(u"ZTEST"_s, server().port()),
                                          LookupSite::z3950(u"CLOSED"_s, closedPort)});
        return r;
    }

    // Runs the owner's event loop until the end, counting the ticks of a
    // timer of the owner's thread meanwhile.
    void runToEnd()
    {
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [this] { ++ticks; });
        tick.start(5);
        QElapsedTimer t;
        t.start();
        while (!done && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(done);
        EXPECT_FALSE(test.Running());
    }

    const int closedPort = freeLoopbackPort();
    TConnectionTest test;
    QStringList connected;
    QStringList failed;
    QStringList errors;
    bool done = false;
    int ticks = 0;
};

} // namespace

TEST_F(ConnectionTestRun, EachSiteIsTriedOnceAndSortedIntoConnectedAndErrors)
{
    ASSERT_TRUE(test.Start(request({u"CLOSED"_s, u"ztest"_s, u"GONE"_s})));
    EXPECT_FALSE(test.Start(request({u"ZTEST"_s})));
    runToEnd();
    EXPECT_EQ(connected, QStringList{u"1 ztest = 127.0.0.1:%1/Default"_s.arg(server().port())});
    EXPECT_EQ(failed,
              (QStringList{u"0 CLOSED = 127.0.0.1:%1/Default"_s.arg(closedPort), u"2 GONE"_s}));
    ASSERT_EQ(errors.size(), 2);
    EXPECT_FALSE(errors.at(0).isEmpty());
    EXPECT_EQ(errors.at(1), u"Site not found"_s);
    // The window's thread kept running while the sites were tried.
    EXPECT_GT(ticks, 0);
    // yaz-ztest saw the one search of the test.
    EXPECT_TRUE(server().log().contains("test")) << server().log().right(400).toStdString();

    // A second run after the end.
    done = false;
    connected.clear();
    ASSERT_TRUE(test.Start(request({u"ZTEST"_s})));
    runToEnd();
    EXPECT_EQ(connected.size(), 1);
}

TEST_F(ConnectionTestRun, TerminatedStopsBeforeTheNextSite)
{
    QStringList sites;
    for (int i = 0; i < 50; ++i)
        sites << u"ZTEST"_s;
    ASSERT_TRUE(test.Start(request(sites)));
    test.Terminated = true;
    runToEnd();
    EXPECT_LT(connected.size() + failed.size(), 50);
}
