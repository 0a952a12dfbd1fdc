#include "mainwindow/RecordDisplay.h"

#include "record/UCustomNotice.h"

#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTextEdit>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace recorddisplay {

namespace {

// Dynamic properties of a view: whether it shows a cut record, and what it
// was as designed before it first did.
constexpr char kCut[] = "halvikRecordCut";
constexpr char kReadOnly[] = "halvikDesignedReadOnly";
constexpr char kWrap[] = "halvikDesignedWrap";
constexpr char kTriggers[] = "halvikDesignedTriggers";
constexpr char kWordWrap[] = "halvikDesignedWordWrap";

qsizetype lengthOf(const QStringList &lines)
{
    qsizetype total = 0;
    for (const QString &line : lines)
        total += line.size();
    return total;
}

// The view's designed value of a property, kept the first time it is asked.
QVariant designed(QWidget *view, const char *name, const QVariant &now)
{
    if (!view->property(name).isValid())
        view->setProperty(name, now);
    return view->property(name);
}

template <typename Edit>
void setEditCut(Edit *edit, bool cut)
{
    const bool readOnly = designed(edit, kReadOnly, edit->isReadOnly()).toBool();
    const auto wrap =
        QTextOption::WrapMode(designed(edit, kWrap, int(edit->wordWrapMode())).toInt());
    edit->setReadOnly(cut || readOnly);
    edit->setWordWrapMode(cut ? QTextOption::WrapAnywhere : wrap);
}

} // namespace

bool TooLong(const QStringList &lines)
{
    return lengthOf(lines) > TCustomNotice::MaxDisplayedText;
}

QStringList Lines(const QStringList &lines, bool *cut)
{
    const bool longer = TooLong(lines);
    if (cut)
        *cut = longer;
    if (!longer)
        return lines;
    QStringList shown;
    qsizetype left = TCustomNotice::MaxDisplayedText;
    for (const QString &line : lines) {
        if (left <= 0)
            break;
        shown.append(TCustomNotice::CutText(line, left));
        left -= line.size();
    }
    return shown;
}

QString Notice(const QStringList &lines)
{
    return TCustomNotice::CutNotice(lengthOf(lines));
}

bool Show(QPlainTextEdit *memo, const QString &text)
{
    const bool cut = text.size() > TCustomNotice::MaxDisplayedText;
    // Read-only and wrapping anywhere before the text is laid out.
    SetCut(memo, cut);
    if (cut)
        memo->setPlainText(TCustomNotice::CutText(text, TCustomNotice::MaxDisplayedText) +
                           u"\n\n"_s + TCustomNotice::CutNotice(text.size()));
    else
        memo->setPlainText(text);
    return cut;
}

void SetCut(QWidget *view, bool cut)
{
    if (auto *memo = qobject_cast<QPlainTextEdit *>(view)) {
        setEditCut(memo, cut);
    } else if (auto *edit = qobject_cast<QTextEdit *>(view)) {
        setEditCut(edit, cut);
    } else if (auto *grid = qobject_cast<QTableWidget *>(view)) {
        const auto triggers = QAbstractItemView::EditTriggers(
            designed(grid, kTriggers, int(grid->editTriggers())).toInt());
        grid->setEditTriggers(cut ? QAbstractItemView::NoEditTriggers : triggers);
        // A cell's text is measured for its height: one line each.
        grid->setWordWrap(!cut && designed(grid, kWordWrap, grid->wordWrap()).toBool());
    }
    view->setProperty(kCut, cut);
}

bool IsCut(const QWidget *view)
{
    return view->property(kCut).toBool();
}

} // namespace recorddisplay
