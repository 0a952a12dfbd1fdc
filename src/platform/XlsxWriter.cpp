/*
 * Writes a header row of captions and then the rows as text cells into a one-sheet .xlsx workbook,
 * using libxlsxwriter. The workbook is built in a temporary folder. Once closed, it is read back
 * and handed to plainfile::WriteWhole, which puts it in place. Every cell passes through cellText,
 * which records in TableChanges what it replaced or cut. Rows past the sheet's last row are
 * counted there rather than written.
 */
#include "platform/XlsxWriter.h"

#include "platform/PlainFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace xlsx {

namespace {

// Deleter for the unique_ptr, so that any early return closes the workbook the library opened.
struct WorkbookCloser
{
    void operator()(lxw_workbook *workbook) const { workbook_close(workbook); }
};

// XML 1.0's characters: C0 controls other than tab, LF and CR fall out, as do U+FFFE and U+FFFF.
bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The text as a cell can hold it, in UTF-8 (which a NUL would end).
QByteArray cellText(const QString &text, TableChanges &changes)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Only a high surrogate directly followed by a low one is copied as a pair; any other
        // surrogate reaches the replacement branch.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate() || !isXmlCharacter(c.unicode())) {
            out += QChar::ReplacementCharacter;
            ++changes.replacedCharacters;
        } else {
            out += c;
        }
    }
    // Length counts UTF-16 units: if unit 32766 is a high surrogate, the cell is cut to 32766
    // units, dropping the whole pair.
    if (out.size() > kMaxCellLength) {
        // A pair is not split.
        out.truncate(out.at(kMaxCellLength - 1).isHighSurrogate() ? kMaxCellLength - 1
                                                                  : kMaxCellLength);
        ++changes.cutCells;
    }
    return out.toUtf8();
}

// A row beyond the limit counts as lost only when some cell holds text.
bool holdsText(const QStringList &row)
{
    return std::any_of(row.cbegin(), row.cend(), [](const QString &s) { return !s.isEmpty(); });
}

} // namespace

bool WriteTable(const QString &fileName, const QStringList &captions,
                const QList<QStringList> &rows, QString *error, TableChanges *changes)
{
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = fileName + u": "_s + reason;
        return false;
    };
    TableChanges lost;
    // The library writes a file of its own, whose writes it does not all
    // check: it is made in a private folder and copied to its place whole.
    QTemporaryDir work;
    if (!work.isValid())
        return fail(work.errorString());
    const QByteArray path = QFile::encodeName(work.filePath(u"table.xlsx"_s));
    const QByteArray folder = QFile::encodeName(work.path());
    lxw_workbook_options options{};
    // The library's own temporary files go in the same folder, which must outlive the workbook.
    options.tmpdir = const_cast<char *>(folder.constData());
    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(
        workbook_new_opt(path.constData(), &options));
    lxw_worksheet *sheet = workbook ? workbook_add_worksheet(workbook.get(), nullptr) : nullptr;
    if (!sheet)
        return fail(u"the workbook cannot be made"_s);
    lxw_format *header = workbook_add_format(workbook.get());
    format_set_bold(header);
    format_set_font_size(header, 16);
    format_set_font_name(header, "Tahoma");
    for (int c = 0; c < captions.size() && c < LXW_COL_MAX; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), cellText(captions.at(c), lost).constData(),
                               header);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QStringList &row = rows.at(r);
        // Row r goes to sheet row r + 1, below the header, so r = 1048575 is the first row left
        // out.
        if (r + 1 >= kMaxRows) {
            lost.rowsLeftOut += holdsText(row) ? 1 : 0;
            continue;
        }
        for (int c = 0; c < row.size() && c < LXW_COL_MAX; ++c) {
            if (row.at(c).isEmpty())
                continue;
            worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c),
                                   cellText(row.at(c), lost).constData(), nullptr);
        }
    }
    // Set before closing, so the caller learns what was lost even when writing then fails.
    if (changes)
        *changes = lost;
    // Closing writes the file.
    const lxw_error result = workbook_close(workbook.release());
    if (result != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(result)));
    QFile made(QFile::decodeName(path));
    if (!made.open(QIODevice::ReadOnly))
        return fail(made.errorString());
    QString why;
    // WriteWhole's reason is passed on as it stands, without the file-name prefix that fail adds.
    if (!plainfile::WriteWhole(fileName, made.readAll(), &why)) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

} // namespace xlsx
