#pragma once

#include <QString>

// What the user's settings say of the cataloguing client that the record
// object is handed to: its windows, key sequences, program and language,
// and the texts of the function keys.
struct TClientSettings
{
    QString VirtuaKeyCodes;
    QString VirtuaKeyCodesImport;
    QString VirtuaWndName;
    QString VirtuaEditionWndName;
    QString ExeName;
    QString VirtuaLanguage;
    QString F2, F3, F4, F5, F6, F7, F8, F9, F10;
    bool operator==(const TClientSettings &) const = default;
};
