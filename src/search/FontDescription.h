#pragma once

#include <QString>

// The one font of the component, as the settings store it; the GUI makes a
// QFont of it.
struct TFontDescription
{
    QString Name = QStringLiteral("Arial Unicode MS");
    int Size = 8;
    int Charset = 0; // the Windows character-set number of the setting
    bool operator==(const TFontDescription &) const = default;
};
