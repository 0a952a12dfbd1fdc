// The list page's field grid: a record's MARC text lines as rows of tag,
// indicators and data, and the rows back as lines.

#include "mainwindow/uResultPage.h"

#include "gui/LanguageDispatcher.h"
#include "mainwindow/RecordDisplay.h"
#include "platform/RtlText.h"

#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A row of the field grid: a field's tag, indicators and data.
struct FieldRow
{
    QString tag;
    QString i1;
    QString i2;
    QString data;
};

// The row of a field line: the indicators and the trimmed data of a data
// field; the data of a control field exactly as it stands, so that its
// positions survive the way back.
FieldRow fieldRow(const QString &line)
{
    FieldRow row;
    row.tag = line.left(3);
    if (row.tag > u"008"_s) {
        row.i1 = rtl::CharAt(line, 5);
        row.i2 = rtl::CharAt(line, 6);
        row.data = rtl::Trim(rtl::CopyFrom(line, 8));
    } else {
        row.data = rtl::CopyFrom(line, 5);
    }
    return row;
}

// The rows of MARC text lines, one a line: a line that does not begin with
// a digit continues the field of the line before and leaves its own row
// empty.
QList<FieldRow> fieldRows(const QStringList &lines)
{
    QList<FieldRow> rows(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.isEmpty())
            continue;
        if (line.at(0).isDigit())
            rows[i] = fieldRow(line);
        else if (i > 0)
            rows[i - 1].data += u' ' + rtl::Trim(line);
    }
    return rows;
}

// The field lines of rows, those without a tag left out: blank indicators
// are written as blanks, and a short 008 is completed to its 40
// characters, the cataloguing source "d" last.
QStringList fieldLines(const QList<FieldRow> &rows)
{
    QStringList lines;
    for (const FieldRow &row : rows) {
        if (row.tag.isEmpty())
            continue;
        const QString i1 = row.i1.isEmpty() ? u" "_s : row.i1;
        const QString i2 = row.i2.isEmpty() ? u" "_s : row.i2;
        QString line = row.tag > u"008"_s ? row.tag + u' ' + i1 + i2 + u' ' + row.data
                                          : row.tag + u' ' + row.data;
        if (row.tag == u"008"_s && line.size() < 44) {
            line = line.leftJustified(44, u' ');
            line[43] = u'd';
        }
        lines.append(line);
    }
    return lines;
}

// True when the grid gives a field line back as it stands: its tag and a
// blank, for a data field its indicators, a blank and its data without
// blanks at its ends; an 008 of its whole length.
bool inGridForm(const QString &line)
{
    if (line.size() < 4 || !line.at(0).isDigit() || line.at(3) != u' ')
        return false;
    const QStringView tag = QStringView(line).left(3);
    if (tag <= u"008") {
        return tag != u"008" || line.size() >= 44;
    }
    if (line.size() < 7 || line.at(6) != u' ')
        return false;
    return line.size() == 7 ||
           (line.at(7).unicode() > 0x20 && line.at(line.size() - 1).unicode() > 0x20);
}

void setCell(QTableWidget *grid, int row, int column, const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    if (column == 0)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    grid->setItem(row, column, item);
}

// Grid row number `number` showing a field: its number and tag, its
// indicators when it is a data field, and its data.
void fillGridRow(QTableWidget *grid, int number, const FieldRow &row)
{
    setCell(grid, number, 0, QString::number(number));
    setCell(grid, number, 1, row.tag);
    if (row.tag > u"008"_s) {
        setCell(grid, number, 2, row.i1);
        setCell(grid, number, 3, row.i2);
    }
    setCell(grid, number, 4, row.data);
}

// The grid's first row, its header, in the user's language.
void showGridCaptions(QTableWidget *grid)
{
    static const QStringList header{QString(), u"Tag"_s, u"I1"_s, u"I2"_s, u"Datas"_s};
    for (int c = 0; c < header.size(); ++c) {
        const QString caption = TLanguageDispatcher::Instance().Text(u"Columns"_s, header.at(c));
        auto *item = new QTableWidgetItem(caption.isEmpty() ? header.at(c) : caption);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        grid->setItem(0, c, item);
    }
}

void startGrid(QTableWidget *grid, int rows)
{
    grid->clearContents();
    grid->setRowCount(rows);
    showGridCaptions(grid);
}

} // namespace

void TResultPage::ShowGridCaptions()
{
    showGridCaptions(ui.SG);
}

std::optional<QColor> TResultPage::SGGetCellColor(const QString &tag, const QString &data)
{
    const QColor heading(205, 92, 92);
    if (tag.startsWith(u'1') || tag == u"700"_s || tag == u"710"_s || tag == u"711"_s ||
        tag.startsWith(u"78"_s) || tag.startsWith(u'4'))
        return heading;
    if (tag == u"880"_s) {
        const QChar linked = rtl::CharAt(data, 4);
        if (linked == u'1' || linked == u'7')
            return heading;
    }
    if (tag == u"773"_s)
        return QColor(0, 128, 0);
    if (tag == u"245"_s)
        return QColor(0, 0, 128);
    if (tag == u"830"_s)
        return QColor(255, 0, 0);
    return std::nullopt;
}

void TResultPage::LoadGrid(const QStringList &S, qsizetype rowsAtLeast)
{
    QTableWidget *grid = ui.SG;
    const QSignalBlocker blocker(grid);
    bool cut = false;
    const QStringList shown = recorddisplay::Lines(S, &cut);
    // A cut record gets one row more, for the notice.
    startGrid(grid, cut ? int(shown.size()) + 2 : int(std::max(rowsAtLeast, S.size())) + 1);
    recorddisplay::SetCut(grid, cut);
    const QList<FieldRow> rows = fieldRows(shown);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const FieldRow &row = rows.at(i);
        if (!row.tag.isEmpty())
            fillGridRow(grid, int(i) + 1, row);
        else if (!row.data.isEmpty())
            setCell(grid, int(i) + 1, 4, row.data); // continued lines of a row left empty
    }
    if (cut)
        setCell(grid, grid->rowCount() - 1, 4, recorddisplay::Notice(S));
    grid->resizeRowsToContents();
}

void TResultPage::LoadTextGrid(const QStringList &S)
{
    QTableWidget *grid = ui.SG;
    const QSignalBlocker blocker(grid);
    bool cut = false;
    const QStringList shown = recorddisplay::Lines(S, &cut);
    startGrid(grid, int(shown.size()) + (cut ? 2 : 1));
    recorddisplay::SetCut(grid, cut);
    for (qsizetype i = 0; i < shown.size(); ++i)
        fillGridRow(grid, int(i) + 1, fieldRow(shown.at(i)));
    if (cut)
        setCell(grid, grid->rowCount() - 1, 4, recorddisplay::Notice(S));
    grid->repaint();
    grid->resizeRowsToContents();
}

QStringList TResultPage::GridFieldLines(const QStringList &lines)
{
    // Lines in the grid's form already are kept as they are, not copied: a
    // record of megabytes took seconds to be rebuilt into itself.
    if (std::all_of(lines.cbegin(), lines.cend(), inGridForm))
        return lines;
    return fieldLines(fieldRows(lines));
}

std::optional<QStringList> TResultPage::GridLines() const
{
    QTableWidget *grid = ui.SG;
    if (recorddisplay::IsCut(grid))
        return std::nullopt;
    const auto cell = [grid](int row, int column) {
        const QTableWidgetItem *item = grid->item(row, column);
        return item ? item->text() : QString();
    };
    QList<FieldRow> rows;
    for (int row = 1; row < grid->rowCount(); ++row)
        rows.append({cell(row, 1), cell(row, 2), cell(row, 3), cell(row, 4)});
    return fieldLines(rows);
}
