#pragma once

// The application styles of the settings as Qt palettes over the Fusion
// style. A style number is what the configuration window's style box gives
// (0 to 15); 7, 8 and 12 stand for no style of their own and change nothing.

#include <QPalette>

#include <optional>

// The palette of a style number; none for 7, 8, 12 and unknown numbers.
std::optional<QPalette> StylePalette(int style);
