#pragma once

// The largest XML file that each reader takes, by kind of file. A larger one
// is refused at once, with its name, before any of it is parsed (a pipe,
// which tells no size, is read no further than the limit, and a document
// through one is kept in a file of its own before it is parsed). Record files
// (MARCXML, OAI-PMH and SRU answers) are read a record at a time and have
// no limit as a whole.

#include <QFileDevice>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <limits>

namespace xmllimits {

// A table, a transformation script or a site profile (datapackets), which
// the program writes itself: the table of 12,000 site profiles is well below.
// Within it a value may be of any length (the program writes memos longer
// than the parser's own limit of 10 MB a value).
constexpr qint64 DataPacketBytes = qint64(256) << 20;
// A document read whole into the XML cursor; a value in it is at most the
// parser's 10 MB.
constexpr qint64 DocumentBytes = qint64(256) << 20;
// A style sheet.
constexpr qint64 StyleSheetBytes = qint64(16) << 20;

// Why a file of size bytes is refused; size < 0 when it is not known (a
// pipe read past the limit).
inline QString TooLarge(const QString &name, const QString &kind, qint64 size, qint64 limit)
{
    using namespace Qt::StringLiterals;
    if (size < 0)
        return u"%1 is longer than the %2 bytes %3 may be."_s.arg(name, QString::number(limit),
                                                                  kind);
    return u"%1 is %2 bytes long, more than the %3 bytes %4 may be."_s.arg(
        name, QString::number(size), QString::number(limit), kind);
}

// The device's bytes from its position on, but no more than limit + 1: one
// byte past the limit tells a longer input. Allocates what the device holds,
// not the limit (a table read once an entry would otherwise map and unmap
// the whole limit each time).
inline QByteArray ReadUpTo(QIODevice &in, qint64 limit)
{
    if (!in.isSequential())
        return in.read(std::min(std::max<qint64>(in.size() - in.pos(), 0), limit) + 1);
    QByteArray bytes;
    while (bytes.size() <= limit) {
        const QByteArray piece = in.read(std::min<qint64>(limit + 1 - bytes.size(), 1 << 16));
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    return bytes;
}

// Copies the device's bytes from its position on into file, a piece at a
// time (never more than a piece in memory), but no more than limit + 1 (-1:
// all of them), and puts file at its start. The number of bytes copied; -1,
// with the reason in why, when the device cannot be read or file written.
inline qint64 Spool(QIODevice &in, QFileDevice &file, qint64 limit, QString &why)
{
    const qint64 most = limit < 0 ? std::numeric_limits<qint64>::max() : limit + 1;
    QByteArray piece(qsizetype(1) << 20, Qt::Uninitialized);
    qint64 copied = 0;
    while (copied < most) {
        const qint64 n = in.read(piece.data(), std::min<qint64>(piece.size(), most - copied));
        if (n < 0) {
            why = in.errorString();
            return -1;
        }
        if (n == 0)
            break;
        if (file.write(piece.constData(), n) != n) {
            why = file.errorString();
            return -1;
        }
        copied += n;
    }
    if (!file.flush() || !file.seek(0)) {
        why = file.errorString();
        return -1;
    }
    return copied;
}

} // namespace xmllimits
