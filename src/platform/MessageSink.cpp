#include "platform/MessageSink.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_mutex;
MessageSinkFunction g_sink;

void writeToStderr(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

} // namespace

void ShowMessage(const QString &text)
{
    MessageSinkFunction sink;
    {
        std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    // Called outside the lock: a sink may take its time or send more messages.
    if (sink)
        sink(text);
    else
        writeToStderr(text);
}

MessageSinkFunction SetMessageSink(MessageSinkFunction sink)
{
    std::lock_guard lock(g_mutex);
    MessageSinkFunction previous = std::move(g_sink);
    g_sink = std::move(sink);
    return previous;
}

QString MessageExcerpt(const QString &text, qsizetype position)
{
    if (text.size() <= kMessageExcerptLength)
        return text;
    // The window starts a quarter of its length before the position, so that
    // what leads up to it shows.
    qsizetype start = std::clamp<qsizetype>(position - kMessageExcerptLength / 4, 0,
                                            text.size() - kMessageExcerptLength);
    qsizetype end = start + kMessageExcerptLength;
    // Never half a surrogate pair.
    if (start > 0 && text.at(start).isLowSurrogate())
        ++start;
    if (end < text.size() && text.at(end).isLowSurrogate())
        --end;
    QString out;
    if (start > 0)
        out += QLatin1StringView("...");
    out += QStringView(text).sliced(start, end - start);
    if (end < text.size())
        out += QLatin1StringView("...");
    return out;
}
