#pragma once

// The product's name as the windows and printed pages show it.

#include <QString>

inline const QString ProductName = QStringLiteral("Halvik");
