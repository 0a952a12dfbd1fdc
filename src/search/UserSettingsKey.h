#pragma once

// The key under which the user's settings are kept. Windows that only read or
// write a setting take it from here rather than from the search component,
// which names it TZ3950::UserSettingsKey.
inline constexpr char16_t kUserSettingsKey[] = u"\\Software\\Brelum\\halvik4";
