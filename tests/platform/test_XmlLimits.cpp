// Reading a file up to its kind's limit: what the device holds, one byte
// more than the limit at most, from a file as from a pipe.

#include "platform/XmlLimits.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A pipe that holds bytes, its writing end closed: a device that tells no
// size. Empty when the pipe cannot hold them all.
bool fillPipe(QFile &in, const QByteArray &bytes)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const bool room = fcntl(fds[1], F_SETPIPE_SZ, 1 << 20) >= bytes.size();
    const bool written =
        room && write(fds[1], bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    close(fds[1]);
    return in.open(fds[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) && written;
}

} // namespace

TEST(XmlLimits, ReadUpToReturnsTheRestOrOneBytePastTheLimit)
{
    const struct
    {
        const char *name;
        qsizetype size;
        qsizetype skipped; // read before, as by a caller that peeked
        qint64 limit;
        qsizetype expected;
    } cases[] = {
        {"empty", 0, 0, 10, 0},
        {"shorter than the limit", 7, 0, 10, 7},
        {"as long as the limit", 10, 0, 10, 10},
        {"longer: one byte past the limit", 25, 0, 10, 11},
        {"the rest from the position", 25, 20, 10, 5},
        {"larger than one piece of a pipe", 200000, 0, 150000, 150001},
        {"all of a large input under the limit", 200000, 0, 1 << 20, 200000},
    };
    for (const auto &c : cases) {
        for (const bool pipe : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (pipe ? ", pipe" : ", file"));
            QByteArray bytes(c.size, Qt::Uninitialized);
            for (qsizetype i = 0; i < c.size; ++i)
                bytes[i] = char('a' + i % 26);
            QBuffer file(&bytes);
            QFile pipeEnd;
            QIODevice &device = pipe ? static_cast<QIODevice &>(pipeEnd) : file;
            if (pipe)
                ASSERT_TRUE(fillPipe(pipeEnd, bytes));
            else
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            ASSERT_EQ(device.isSequential(), pipe);
            ASSERT_EQ(device.read(c.skipped).size(), c.skipped);
            const QByteArray read = xmllimits::ReadUpTo(device, c.limit);
            EXPECT_EQ(read, bytes.mid(c.skipped, c.expected));
            // Only what was read is held, not the limit.
            EXPECT_LE(read.capacity(), std::max<qsizetype>(c.expected + 1, 1 << 16) * 2);
        }
    }
}
