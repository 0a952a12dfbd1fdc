#pragma once

// A table written as an Excel workbook (.xlsx) of one sheet: a header row of
// captions, then the rows, every cell as text.

#include <QList>
#include <QString>
#include <QStringList>

namespace xlsx {

// The format's bounds: characters in a cell, rows in a sheet (the header
// row among them).
inline constexpr qsizetype kMaxCellLength = 32767;
inline constexpr qsizetype kMaxRows = 1048576;

// What a written table lost against the rows it was given.
struct TableChanges
{
    // Characters that the workbook's XML cannot hold (control characters,
    // U+FFFE, U+FFFF, a lone surrogate), each written as U+FFFD.
    qsizetype replacedCharacters = 0;
    // Cells longer than kMaxCellLength characters, cut to that length.
    qsizetype cutCells = 0;
    // Rows with text past the sheet's last row, not written.
    qsizetype rowsLeftOut = 0;

    bool any() const { return replacedCharacters > 0 || cutCells > 0 || rowsLeftOut > 0; }
};

// The header row is bold 16-point Tahoma. The file is replaced whole or not
// at all. False, with the reason in error, when it cannot be written; what
// the table lost on the way is in changes.
bool WriteTable(const QString &fileName, const QStringList &captions,
                const QList<QStringList> &rows, QString *error = nullptr,
                TableChanges *changes = nullptr);

} // namespace xlsx
