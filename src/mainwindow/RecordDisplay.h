#pragma once

// What the record page and the list page show of a record longer than any
// record may be: its first part and a line that says it is cut. A memo, grid
// or HTML view laid out with megabytes takes minutes (a run of characters
// without a blank is laid out again for every line it wraps to), so the
// views stop at the limit and wrap such a record anywhere. The record itself
// keeps its whole text: a view that shows a cut record is read-only, and
// what it shows never goes back into the record.

#include <QString>
#include <QStringList>

class QPlainTextEdit;
class QTableWidget;
class QWidget;

namespace recorddisplay {

// True when a display cuts lines.
bool TooLong(const QStringList &lines);

// The lines of a record as a display shows them: all of them, or those that
// fit within the limit (the last one cut) when the record is longer; cut
// then says so.
QStringList Lines(const QStringList &lines, bool *cut = nullptr);

// What a display says of lines that it cut.
QString Notice(const QStringList &lines);

// Shows text in memo, or its first part and the notice when it is longer
// than the limit. True when cut. Given length, text may be only the first
// part of a text of that length (a stored text of megabytes is not decoded
// whole to show a fifth of a megabyte of it).
bool Show(QPlainTextEdit *memo, const QString &text, qsizetype length = -1);

// Shows lines joined by line breaks in memo, as Show does, without joining
// more of them than it shows. True when cut.
bool ShowLines(QPlainTextEdit *memo, const QStringList &lines);

// The lines that a memo showing lines joined by line breaks gives back when
// its plain text is split into lines: the memo's text turns a no-break space
// into a blank and its own separators into line breaks, and a last empty
// line ends the text. The lines are read without the memo.
QStringList LinesAsShown(QStringList lines);

// Shows a JSON text in memo written again with indentation (as it stands
// when it is not JSON), or the first part of that and the notice when it is
// longer than the limit. A text longer than the limit is not parsed: its
// first part is indented as its tokens stand. True when cut. Given length,
// json may be only the first part of a text of that length, as for Show.
bool ShowJson(QPlainTextEdit *memo, const QString &json, qsizetype length = -1);

// The first part of a JSON text, at least length characters unless the text
// ends before, laid out as the indented writing lays it out: a member or an
// element a line, two blanks a level, the tokens as they stand.
QString IndentedJsonStart(QStringView json, qsizetype length);

// Makes view (a memo, an HTML view or the field grid) read-only and wrapping
// anywhere while it shows a cut record, and as designed again afterwards.
void SetCut(QWidget *view, bool cut);

// True while view shows a cut record.
bool IsCut(const QWidget *view);

} // namespace recorddisplay
