/*
 * Reads and writes search request files as 42 lines of text, with limits on size checked before
 * any value is used. Read decodes the bytes and splits them into exactly LineCount values, and
 * Load passes them to TRequestReading::FromLines. Write takes TSearchRecord::Lines, Encode turns
 * them into Windows-1252 or UTF-8 with a byte order mark, and a save file replaces the old file.
 * Every failure is thrown as EInOutError naming the file.
 */
#include "search/SearchRequestFile.h"

#include "platform/Ansi.h"
#include "platform/MessageError.h"
#include "platform/PlainFile.h"
#include "platform/RtlText.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace requestfile {

namespace {

const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// what: "read" or "written".
QString tooLong(const QString &FileName, const QString &what, qsizetype line, qsizetype length)
{
    return u"The search request \"%1\" cannot be %2: line %3 holds %4 characters, more than "
           u"the %5 a value may hold."_s.arg(FileName, what, QString::number(line),
                                             QString::number(length),
                                             QString::number(MaxValueLength));
}

} // namespace

QStringList Read(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(u"Cannot open file \"%1\". %2"_s.arg(FileName, file.errorString()));
    // Refused before it is read: no request is this large.
    if (file.size() > MaxFileBytes)
        throw EInOutError(
            u"The search request \"%1\" cannot be read: it is %2 bytes long, more than the %3 "
            u"a request may be."_s.arg(FileName, QString::number(file.size()),
                                       QString::number(MaxFileBytes)));
    // A file that is no regular file (a pipe) tells no size: no more is read.
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    // Checked only after the read, so a failing read is reported and not taken as a short file.
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(u"Cannot read file \"%1\". %2"_s.arg(FileName, file.errorString()));
    // One byte more than the limit is read, so a stream that has no size is still caught when it
    // runs longer.
    if (bytes.size() > MaxFileBytes)
        throw EInOutError(
            u"The search request \"%1\" cannot be read: it is more than the %2 bytes a request "
            u"may be."_s.arg(FileName, QString::number(MaxFileBytes)));
    const QString text = rtl::DecodeText(bytes, false);

    // Lines end at CR, LF or CR LF; a file that ends early gives empty lines.
    QStringList values;
    values.reserve(LineCount);
    qsizetype start = 0;
    // Stops at 42 values or at the end of the text; the lines after the 42nd are never split.
    while (values.size() < LineCount && start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n')
            ++end;
        // Checked before the value is copied, so an overlong line is refused without building its
        // string.
        if (end - start > MaxValueLength)
            throw EInOutError(tooLong(FileName, u"read"_s, values.size() + 1, end - start));
        values.append(text.mid(start, end - start));
        // CR LF counts as one line end, and a lone CR or LF as one each, so "a\r\rb" gives "a",
        // "", "b".
        if (end + 1 < text.size() && text.at(end) == u'\r' && text.at(end + 1) == u'\n')
            ++end;
        start = end + 1;
    }
    // Pads a short file with empty values, so the result always has LineCount entries.
    while (values.size() < LineCount)
        values.append(QString());
    return values;
}

QByteArray Encode(const QStringList &values, const QString &FileName)
{
    // Every value is checked before any encoding is done.
    for (qsizetype i = 0; i < values.size(); ++i)
        if (values.at(i).size() > MaxValueLength)
            throw EInOutError(tooLong(FileName, u"written"_s, i + 1, values.at(i).size()));
    const QString text = rtl::ListText(values);
    // Windows-1252 text that begins with the bytes of a byte order mark
    // would read as UTF-8.
    if (ansi::canEncode(text)) {
        const QByteArray bytes = ansi::encode(text);
        // Windows-1252 bytes that happen to begin like a byte order mark fall through to UTF-8
        // with a mark.
        if (!bytes.startsWith(kUtf8Bom))
            return bytes;
    }
    return kUtf8Bom + text.toUtf8();
}

TRequestReading Load(const QString &FileName)
{
    return TRequestReading::FromLines(Read(FileName));
}

void Write(const TSearchRecord &request, const QString &FileName)
{
    const QStringList lines = request.Lines();
    // Lines and LineCount must agree, or the file would not read back line for line.
    Q_ASSERT(lines.size() == LineCount);
    const QByteArray bytes = Encode(lines, FileName);

    plainfile::SaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(u"Cannot create file \"%1\". %2"_s.arg(FileName, file.errorString()));
    // A short write fails before commit is called, so the old file is left in place.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EInOutError(u"Cannot write file \"%1\". %2"_s.arg(FileName, file.errorString()));
}

} // namespace requestfile
