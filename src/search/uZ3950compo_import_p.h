#pragma once

// What the record imports of the search component share.

#include <QString>

#include <exception>

namespace import {

// Lets the event loop run between records when the import runs on the
// application's thread, so that a cancel button can set StopImport.
void ProcessEvents();

// The text of an error of the record model, the cursor or the tables.
QString MessageOf(const std::exception &e);

// Adds the text to prefix + the date and time as "yyyy_mm_dd_hh_mm" + ".txt"
// in the program folder and returns the file's full name. When it cannot be
// written the errors are shown instead and the name is empty.
QString WriteErrorFile(const QString &prefix, const QString &text);

} // namespace import
