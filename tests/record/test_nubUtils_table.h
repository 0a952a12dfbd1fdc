#pragma once

// Table runner shared by the nubUtils tests: each case is an input and the
// text that the routine must give for it.

#include "support/PrintQt.h"

#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <utility>

using TextCases = std::initializer_list<std::pair<QString, QString>>;

template <class Routine>
void expectEach(const TextCases &cases, Routine routine)
{
    for (const auto &[input, expected] : cases) {
        SCOPED_TRACE(input.toStdString());
        EXPECT_EQ(routine(input), expected);
    }
}
