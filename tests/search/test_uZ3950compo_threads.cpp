// Search components on worker threads: each worker owns a component, the
// workers share the rows of one profile table, and the main thread cancels
// them through Terminated.

#include "search/uZ3950compo.h"

#include "platform/ClientDataSet.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace testsupport;

TEST(TZ3950Threads, WorkersLoadProfilesAndFillTheirListsUntilTerminated)
{
    constexpr int kWorkers = 8;
    constexpr int kAtLeast = 40;
    RecordingMessageSink sink;
    TClientDataSet shared;
    shared.LoadFromFile(dataPath(u"search/profiles.xml"_s));
    const QStringList sites = {u"DNB"_s, u"loc"_s, u"SRUX"_s, u"BADPORT"_s, u"nope"_s};

    std::vector<std::unique_ptr<TZ3950>> components;
    std::vector<std::atomic<int>> rounds(kWorkers);
    for (int w = 0; w < kWorkers; ++w) {
        auto z = std::make_unique<TZ3950>();
        *z->Notice->CfgTable() = shared; // shares the rows, has its own cursor
        z->Clear();
        z->SortResult = TSortType(w % 8);
        z->SortZone = u"650$ax"_s;
        z->DisplayOptions.insert(TZones::oTitle);
        z->DisplayOptions.insert(TZones::oISBN);
        components.push_back(std::move(z));
    }

    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            TZ3950 &z = *components[size_t(w)];
            for (int i = 0; !z.Terminated; ++i) {
                z.LoadFromProfile(sites[(w + i) % sites.size()]);
                z.AddRecordToDisplayList(
                    u"LDR 00000nam a2200000 a 4500\r\n001 w%1-%2\r\n"
                    u"008 990101s1999    xxu           000 0 eng d\r\n"
                    u"020    $a 9783161484100\r\n100 1  $a Author %2\r\n"
                    u"245 10 $a Title %3\r\n650  0 $a Subject $x Sub\r\n"_s.arg(w)
                        .arg(i)
                        .arg(i % 7),
                    {}, {}, i);
                rounds[size_t(w)].store(i + 1);
            }
        });
    }
    // Let every worker do some rounds, then cancel them all.
    for (int w = 0; w < kWorkers; ++w)
        while (rounds[size_t(w)].load() < kAtLeast)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto &z : components)
        z->Terminated = true;
    for (auto &t : workers)
        t.join();

    for (int w = 0; w < kWorkers; ++w) {
        SCOPED_TRACE(w);
        const TZ3950 &z = *components[size_t(w)];
        // One entry per record; the "nope" rounds leave the previous profile.
        EXPECT_EQ(z.RecordList.Count(), rounds[size_t(w)].load());
        for (int i = 1; i < z.RecordList.Count(); ++i)
            ASSERT_LE(CompareResultKeys(z.RecordList.Strings(i - 1), z.RecordList.Strings(i)), 0);
    }
    // The shared rows are as they were loaded.
    EXPECT_FALSE(shared.Changed());
}
