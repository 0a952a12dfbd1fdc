// The text of search request files: 42 values, read whole and checked
// before any window sees them. A file or a value larger than the form holds
// is refused with the file's name (and the line); one within the limits is
// read, and written back as the same values.

#include "search/SearchRequestFile.h"

#include "platform/MessageError.h"
#include "support/HostileInputs.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::errorOf;

namespace {

QStringList read(const QByteArray &bytes)
{
    testsupport::writeFile(u"request.src"_s, bytes);
    return requestfile::Read(u"request.src"_s);
}

QString refusal(const QByteArray &bytes)
{
    testsupport::writeFile(u"request.src"_s, bytes);
    return errorOf<EInOutError>([] { requestfile::Read(u"request.src"_s); });
}

} // namespace

TEST(SearchRequestFile, ValuesByLineWhateverTheLineEnds)
{
    const QStringList values = read("Z39.50\r\n3\nx\ry\r\n\r\nGen\xE8ve");
    ASSERT_EQ(values.size(), requestfile::LineCount);
    EXPECT_EQ(values.mid(0, 7),
              (QStringList{u"Z39.50"_s, u"3"_s, u"x"_s, u"y"_s, u""_s, u"Genève"_s, u""_s}));
    // A 43rd line and what follows are not read.
    QByteArray longer;
    for (int n = 1; n <= 50; ++n)
        longer += QByteArray::number(n) + "\r\n";
    EXPECT_EQ(read(longer).last(), u"42"_s);
    EXPECT_EQ(read(QByteArray()).size(), requestfile::LineCount);
    EXPECT_EQ(read("\xEF\xBB\xBF\xC5\x81\xC3\xB3"
                   "d\xC5\xBA")
                  .first(),
              u"Łódź"_s);
}

TEST(SearchRequestFile, WhatTheFormCannotHoldIsRefusedWithTheFileAndTheLine)
{
    const qsizetype most = requestfile::MaxValueLength;
    // The longest value is read.
    QStringList values = read(hostile::requestFileListing(15, 1, QByteArray(most - 1, 's')));
    EXPECT_EQ(values.at(14).size(), most);

    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"a value one character too long",
         hostile::requestFileListing(12, 1, QByteArray(most, 'L')),
         u"The search request \"request.src\" cannot be read: line 12 holds 32768 characters, "
         u"more than the 32767 a value may hold."_s},
        {"a million sites", hostile::requestFileListing(15, 1000000, "Site "),
         u"The search request \"request.src\" cannot be read: it is 11888978 bytes long, more "
         u"than the %1 a request may be."_s.arg(requestfile::MaxFileBytes)},
        {"sites past the longest value on a line", hostile::requestFileListing(15, 6000, "S"),
         u"The search request \"request.src\" cannot be read: line 15 holds 34889 characters, "
         u"more than the 32767 a value may hold."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusal(c.bytes), c.message);
    }
}

TEST(SearchRequestFile, APipeIsReadNoFurtherThanTheLimit)
{
    // /dev/zero tells no size and never ends.
    EXPECT_EQ(errorOf<EInOutError>([] { requestfile::Read(u"/dev/zero"_s); }),
              u"The search request \"/dev/zero\" cannot be read: it is more than the %1 bytes a "
              u"request may be."_s.arg(requestfile::MaxFileBytes));
}

TEST(SearchRequestFile, WrittenValuesReadBackTheSame)
{
    const QStringList cases[] = {
        QStringList(42, u"Genève"_s),
        QStringList(42, u"Łódź"_s),
        // Windows-1252 text that begins like a byte order mark
        QStringList(42, u"\u00EF\u00BB\u00BFx"_s),
    };
    for (const QStringList &values : cases) {
        SCOPED_TRACE(values.first().toStdString());
        testsupport::writeFile(u"written.src"_s, requestfile::Encode(values, u"written.src"_s));
        EXPECT_EQ(requestfile::Read(u"written.src"_s), values);
    }
    QStringList tooLong(42);
    tooLong[11] = QString(requestfile::MaxValueLength + 1, u'L');
    EXPECT_EQ(errorOf<EInOutError>([&] { requestfile::Encode(tooLong, u"out.src"_s); }),
              u"The search request \"out.src\" cannot be written: line 12 holds 32768 characters, "
              u"more than the 32767 a value may hold."_s);
}
