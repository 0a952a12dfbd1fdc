#pragma once

// A test on the program's X server with the X11 desktop driver installed;
// it fails, with the reason, when there is no server.

#include "handover/WindowDriver.h"
#include "handover/x11/X11WindowDriver.h"

#include "support/X11TestDisplay.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

class X11DriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HALVIK_REQUIRE_X11();
        QString error;
        m_driver = CreateX11WindowDriver(&error);
        ASSERT_TRUE(m_driver) << error.toStdString();
        m_previous = SetWindowDriver(m_driver.get());
    }
    void TearDown() override
    {
        if (m_driver)
            SetWindowDriver(m_previous);
    }

    WindowDriver &driver() { return *m_driver; }

private:
    std::unique_ptr<WindowDriver> m_driver;
    WindowDriver *m_previous = nullptr;
};

} // namespace testsupport
