#pragma once

// Dialogs tested on their own: a stand-in main window that gives them what
// IMainWindow promises and records what they ask of it, the built-in
// translations in French, and screenshots under the build tree.

#include "gui/LanguageDispatcher.h"
#include "support/Screenshots.h"
#include "support/StandInMainWindow.h"

#include <gtest/gtest.h>

namespace dialogtest {

using namespace Qt::StringLiterals;

using testsupport::StandInMainWindow;

class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TLanguageDispatcher::Instance().UnloadFile();
        TLanguageDispatcher::Instance().SetActiveLanguage(TLanguageDispatcher::French);
    }

    StandInMainWindow main;
};

using testsupport::saveScreenshot;

} // namespace dialogtest
