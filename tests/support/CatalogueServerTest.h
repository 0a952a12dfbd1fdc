#pragma once

// A GoogleTest fixture whose tests share one yaz-ztest server: started
// before the suite's first test and stopped after its last. A test is
// fails, with the reason, when the server could not start.

#include "support/CatalogueServers.h"

#include <gtest/gtest.h>

#include <utility>

namespace testsupport {

class YazZtestSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new YazZtestServer;
        if (!s_server->start(&s_why))
            delete std::exchange(s_server, nullptr);
    }
    static void TearDownTestSuite() { delete std::exchange(s_server, nullptr); }

    // A fixture that has a SetUp of its own calls this first and returns
    // when it failed (the server did not start).
    void SetUp() override
    {
        if (!s_server)
            GTEST_FAIL() << s_why.toStdString();
    }

    static YazZtestServer &server() { return *s_server; }
    // The server started (after SetUpTestSuite).
    static bool serverStarted() { return s_server != nullptr; }

private:
    static inline YazZtestServer *s_server = nullptr;
    static inline QString s_why;
};

} // namespace testsupport
