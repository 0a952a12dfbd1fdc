#include "platform/MessageSink.h"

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
