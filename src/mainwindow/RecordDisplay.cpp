/*
 * Keeps long records from being laid out whole by measuring lines or text against
 * TCustomNotice::MaxDisplayedText. A record within the limit is shown unchanged; a longer one is
 * shown as its first part, a blank line and the cut notice. Every show path calls SetCut first,
 * which keeps each view's designed read-only, wrap and edit-trigger settings as dynamic properties
 * the first time it runs and then switches the view between those and the cut state; IsCut reads
 * that state back. ShowJson reparses a short text but lays out only the start of a long one with
 * IndentedJsonStart, and LinesAsShown predicts what a memo gives back for joined lines without
 * building one.
 */
#include "mainwindow/RecordDisplay.h"

#include "platform/JsonPathReader.h"
#include "platform/RtlText.h"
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

// Counts characters only, with no line breaks: {"ab", "c"} gives 3, whereas ShowLines counts the
// breaks too.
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
    // An invalid property means nothing is stored yet, so the value passed on the first call is
    // kept; every later call returns that value and ignores now.
    if (!view->property(name).isValid())
        view->setProperty(name, now);
    return view->property(name);
}

template <typename Edit>
void setEditCut(Edit *edit, bool cut)
{
    // SetCut calls this before changing the edit, so the first call stores the designed read-only
    // flag and wrap mode rather than the cut ones.
    const bool readOnly = designed(edit, kReadOnly, edit->isReadOnly()).toBool();
    const auto wrap =
        QTextOption::WrapMode(designed(edit, kWrap, int(edit->wordWrapMode())).toInt());
    // A designed read-only edit stays read-only after a cut record is gone.
    edit->setReadOnly(cut || readOnly);
    edit->setWordWrapMode(cut ? QTextOption::WrapAnywhere : wrap);
}

} // namespace

bool TooLong(const QStringList &lines)
{
    // Strictly greater: a record of exactly the limit is shown whole.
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
    // The budget drops by each line's full size, not by what CutText kept, so it is zero or below
    // after the line that crosses the limit and the loop stops. With a limit of 10 and lines of 6
    // and 8 characters, the first is passed 10 (budget becomes 4), the second is passed 4 (budget
    // becomes -4), and no further line is read.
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

bool Show(QPlainTextEdit *memo, const QString &text, qsizetype length)
{
    // A negative length means text is the whole text.
    if (length < 0)
        length = text.size();
    const bool cut = length > TCustomNotice::MaxDisplayedText;
    // Read-only and wrapping anywhere before the text is laid out.
    SetCut(memo, cut);
    if (cut)
        memo->setPlainText(TCustomNotice::CutText(text, TCustomNotice::MaxDisplayedText) +
                           u"\n\n"_s + TCustomNotice::CutNotice(length));
    else
        memo->setPlainText(text);
    return cut;
}

bool ShowLines(QPlainTextEdit *memo, const QStringList &lines)
{
    // The line breaks count as the joined text counts them.
    qsizetype length = lines.isEmpty() ? 0 : lines.size() - 1;
    for (const QString &line : lines)
        length += line.size();
    if (length <= TCustomNotice::MaxDisplayedText)
        return Show(memo, lines.join(u'\n'));
    SetCut(memo, true);
    QString shown;
    // Each line's budget is what is left after the text so far, including the break added before
    // it, and the loop ends once shown reaches the limit, so lines after that are never joined.
    for (qsizetype i = 0; i < lines.size() && shown.size() < TCustomNotice::MaxDisplayedText; ++i) {
        if (i > 0)
            shown += u'\n';
        shown +=
            TCustomNotice::CutText(lines.at(i), TCustomNotice::MaxDisplayedText - shown.size());
    }
    // The notice reports the full joined length, not the length shown.
    memo->setPlainText(shown + u"\n\n"_s + TCustomNotice::CutNotice(length));
    return true;
}

QStringList LinesAsShown(QStringList lines)
{
    // Set when any line holds a character the memo treats as a line end.
    bool breaks = false;
    for (QString &line : lines) {
        // Read without a copy; a line is copied only when it changes.
        for (qsizetype i = 0; i < line.size(); ++i) {
            switch (line.at(i).unicode()) {
            case QChar::Nbsp:
                line[i] = u' ';
                break;
            case u'\r':
            case u'\n':
            case QChar::ParagraphSeparator:
            case QChar::LineSeparator:
            case 0xFDD0: // the document's frame marks
            case 0xFDD1:
                breaks = true;
                break;
            default:
                break;
            }
        }
    }
    // Separators become line breaks in one joined text, so a line with an embedded break comes
    // back as two lines; \r and \n are left as they are for rtl::SplitListText.
    if (breaks) {
        QString text = lines.join(u'\n');
        for (QChar &c : text)
            if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator ||
                c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1)
                c = u'\n';
        return rtl::SplitListText(text);
    }
    // Only on this path is a trailing empty line dropped by hand; the split path leaves that to
    // rtl::SplitListText.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

bool ShowJson(QPlainTextEdit *memo, const QString &json, qsizetype length)
{
    if (length < 0)
        length = json.size();
    // A short text is parsed; when parsing fails it is shown as it stands. Show gets no length, so
    // the indented text is measured by its own size and may still be cut.
    if (length <= TCustomNotice::MaxDisplayedText) {
        JsonPathReader reader;
        return Show(memo, reader.parse(json) ? reader.indentedText() : json);
    }
    // Parsing megabytes to show a fifth of a megabyte took seconds and
    // several copies of the text.
    SetCut(memo, true);
    // IndentedJsonStart stops once it has at least the limit, which can be a few characters more,
    // so CutText is given the limit again.
    memo->setPlainText(
        TCustomNotice::CutText(IndentedJsonStart(json, TCustomNotice::MaxDisplayedText),
                               TCustomNotice::MaxDisplayedText) +
        u"\n\n"_s + TCustomNotice::CutNotice(length));
    return true;
}

QString IndentedJsonStart(QStringView json, qsizetype length)
{
    QString out;
    // The 64 spare characters leave room for the last token and an indentation, which can take the
    // text past length.
    out.reserve(length + 64);
    qsizetype depth = 0;
    // Levels below zero, from closing brackets before any opening one, are written without
    // indentation.
    const auto newLine = [&](qsizetype level) {
        out += u'\n';
        out += QString(2 * std::max<qsizetype>(level, 0), u' ');
    };
    const auto isBlank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
    };
    qsizetype i = 0;
    const qsizetype size = json.size();
    // The limit is checked only between tokens, so the output can end a little past length.
    while (i < size && out.size() < length) {
        const QChar c = json.at(i);
        if (isBlank(c)) {
            ++i;
        } else if (c == u'"') {
            // A string as it stands, up to its closing quote.
            qsizetype end = i + 1;
            // A backslash skips the next character, so an escaped quote does not end the string;
            // end can run one past size, which the min below clamps.
            while (end < size && json.at(end) != u'"')
                end += json.at(end) == u'\\' ? 2 : 1;
            end = std::min(end + 1, size);
            // At most one character past what is left is copied, enough to end the loop: with 95
            // characters out, length 100 and a string of 50, only 6 are copied and out reaches
            // 101.
            out += json.mid(i, std::min(end - i, length - out.size() + 1));
            i = end;
        } else if (c == u'{' || c == u'[') {
            out += c;
            qsizetype next = i + 1;
            while (next < size && isBlank(json.at(next)))
                ++next;
            const QChar close = c == u'{' ? u'}' : u']';
            // Blanks between the brackets are skipped, so "{ }" is written "{}".
            if (next < size && json.at(next) == close) {
                out += close; // empty: no line of its own
                i = next + 1;
            } else {
                // The depth rises before the line break, so members are one level deeper than
                // their bracket.
                newLine(++depth);
                i = next;
            }
        } else if (c == u'}' || c == u']') {
            // The depth drops before the line break, so the closing bracket lines up with its
            // opening line.
            newLine(--depth);
            out += c;
            ++i;
        } else if (c == u',') {
            out += c;
            newLine(depth);
            ++i;
        } else if (c == u':') {
            out += u": "_s;
            ++i;
        } else {
            // Other characters are copied one by one, so a number or literal spans several passes
            // of the loop.
            out += c; // numbers, true, false, null
            ++i;
        }
    }
    return out;
}

void SetCut(QWidget *view, bool cut)
{
    // Widgets of any other type get only the cut flag below.
    if (auto *memo = qobject_cast<QPlainTextEdit *>(view)) {
        setEditCut(memo, cut);
    } else if (auto *edit = qobject_cast<QTextEdit *>(view)) {
        setEditCut(edit, cut);
    } else if (auto *grid = qobject_cast<QTableWidget *>(view)) {
        const auto triggers = QAbstractItemView::EditTriggers(
            designed(grid, kTriggers, int(grid->editTriggers())).toInt());
        // While cut no cell can be opened for editing, so nothing shown of a cut record can be
        // typed back.
        grid->setEditTriggers(cut ? QAbstractItemView::NoEditTriggers : triggers);
        // A cell's text is measured for its height: one line each.
        grid->setWordWrap(!cut && designed(grid, kWordWrap, grid->wordWrap()).toBool());
    }
    // Set last, after the view's settings have been switched.
    view->setProperty(kCut, cut);
}

bool IsCut(const QWidget *view)
{
    // A view never passed to SetCut has no property, and an invalid QVariant reads as false.
    return view->property(kCut).toBool();
}

} // namespace recorddisplay
