#pragma once

// A table written as an Excel workbook (.xlsx) of one sheet: a header row of
// captions, then the rows, every cell as text.

#include <QList>
#include <QString>
#include <QStringList>

namespace xlsx {

// The header row is bold 16-point Tahoma. False, with the reason in error,
// when the file cannot be written.
bool WriteTable(const QString &fileName, const QStringList &captions,
                const QList<QStringList> &rows, QString *error = nullptr);

} // namespace xlsx
