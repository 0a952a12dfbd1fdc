#include "platform/XlsxWriter.h"

#include <xlsxwriter.h>

#include <memory>

namespace xlsx {

namespace {

struct WorkbookCloser
{
    void operator()(lxw_workbook *workbook) const { workbook_close(workbook); }
};

} // namespace

bool WriteTable(const QString &fileName, const QStringList &captions,
                const QList<QStringList> &rows, QString *error)
{
    const QByteArray path = fileName.toLocal8Bit();
    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new(path.constData()));
    lxw_worksheet *sheet = workbook ? workbook_add_worksheet(workbook.get(), nullptr) : nullptr;
    if (!sheet) {
        if (error)
            *error = fileName;
        return false;
    }
    lxw_format *header = workbook_add_format(workbook.get());
    format_set_bold(header);
    format_set_font_size(header, 16);
    format_set_font_name(header, "Tahoma");
    for (int c = 0; c < captions.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), captions.at(c).toUtf8().constData(), header);
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &row = rows.at(r);
        for (int c = 0; c < row.size(); ++c) {
            if (row.at(c).isEmpty())
                continue;
            worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c),
                                   row.at(c).toUtf8().constData(), nullptr);
        }
    }
    // Closing writes the file.
    const lxw_error result = workbook_close(workbook.release());
    if (result != LXW_NO_ERROR) {
        if (error)
            *error = fileName + QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(result));
        return false;
    }
    return true;
}

} // namespace xlsx
