#pragma once

// The "plain message box" of the record model and the search engine, which
// know no window. The GUI installs a sink that shows a message box on the GUI
// thread; the unattended run writes to stderr; tests record. The sink may be
// called from any thread and must not block a worker on a dialog.

#include <QString>

#include <functional>

using MessageSinkFunction = std::function<void(const QString &text)>;

// Sends a message to the installed sink (stderr when none is installed).
void ShowMessage(const QString &text);

// Installs a sink and returns the previous one; an empty function restores
// the default (stderr).
MessageSinkFunction SetMessageSink(MessageSinkFunction sink);

// Text from outside (a source line, a value, a token) as a message quotes it:
// a text longer than kMessageExcerptLength characters is cut to that many,
// taken around position (0-based, clamped), with "..." where it was cut, so
// that a one-line document of many megabytes never makes a message of its size.
inline constexpr qsizetype kMessageExcerptLength = 200;
QString MessageExcerpt(const QString &text, qsizetype position = 0);
