#pragma once

// Wine for the tests that drive the stand-in client as the cataloguing client
// runs on Linux: a prefix of the test program's own (a copy, by hard links, of
// one booted once per build tree, since booting takes tens of seconds), on the
// test's X server, with Wine's messages off. The Wine server is stopped when
// the program's tests end.

#include <QString>

namespace testsupport {

struct WineStatus
{
    bool ready = false;
    // Not ready: skipped (Wine cannot be installed on this machine) or a
    // failure (it can, and scripts/setup-deps would have).
    bool skip = false;
    QString why;
};

// Sets up the prefix at the first call (WINEPREFIX, WINEDEBUG, and no Mono or
// Gecko installer), and says each time whether it is there.
const WineStatus &wineReady();

} // namespace testsupport

// Skips or fails the test, with the reason, when Wine is not there.
#define HALVIK_REQUIRE_WINE()                                                                      \
    do {                                                                                           \
        const testsupport::WineStatus &wine_ = testsupport::wineReady();                           \
        if (!wine_.ready && wine_.skip)                                                            \
            GTEST_SKIP() << wine_.why.toStdString();                                               \
        ASSERT_TRUE(wine_.ready) << wine_.why.toStdString();                                       \
    } while (false)
