/*
 * Checks the ansi codec: all 256 bytes decode to one character each and encode back, the defined
 * bytes match Python's cp1252 codec, decodeUtf8OrAnsi uses UTF-8 only when the whole input is
 * valid UTF-8, and encode turns characters outside the code page into question marks.
 */
#include "platform/Ansi.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Ansi, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = ansi::decode(all);
    // One character per byte is required so that text.at(b) below is the character decoded from
    // byte b.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(ansi::encode(text), all);
    // Undefined bytes keep their value as C1 controls.
    for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(text.at(b).unicode(), b);
}

TEST(Ansi, AgreesWithPythonCp1252)
{
    if (!testsupport::haveProgram(u"python3"_s))
        GTEST_SKIP() << "python3 not installed";
    QByteArray defined;
    // The undefined bytes are left out here; the round-trip test above already checks how they
    // map.
    for (int b = 0; b < 256; ++b)
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
            defined.append(char(b));
    const auto r = testsupport::runProgram(
        u"python3"_s,
        {u"-c"_s, u"import sys; sys.stdout.buffer.write(sys.stdin.buffer.read()"
                  u".decode('cp1252').encode('utf-8'))"_s},
        defined);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(ansi::decode(defined), QString::fromUtf8(r.out));
}

TEST(Ansi, Utf8WhenTheBytesAreUtf8ToTheirEndElseWindows1252)
{
    const struct
    {
        const char *what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"UTF-8", "Gen\xC3\xA8ve \xE2\x82\xAC", u"Genève €"_s},
        {"Windows-1252", "Gen\xE8ve \x80", u"Genève €"_s},
        {"a UTF-8 sequence cut off at the end", "Gen\xC3", u"GenÃ"_s},
        {"nothing", QByteArray(), QString()},
    };
    // "Gen\xC3" ends inside a UTF-8 sequence, so the input as a whole is not UTF-8 and every byte
    // is decoded as Windows-1252. Empty input gives an empty string.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ansi::decodeUtf8OrAnsi(c.bytes), c.text);
    }
}

TEST(Ansi, MissingCharactersBecomeQuestionMarks)
{
    EXPECT_EQ(ansi::encode(u"€ Œ ž"_s), QByteArray("\x80 \x8C \x9E"));
    EXPECT_EQ(ansi::encode(u"a\u0416b"_s), QByteArray("a?b"));
    // A character outside the BMP is stored as a surrogate pair but still becomes a single
    // question mark.
    EXPECT_EQ(ansi::encode(u"a\U0001F600b"_s), QByteArray("a?b"));
    EXPECT_FALSE(ansi::canEncode(u"\u0416"_s));
    EXPECT_TRUE(ansi::canEncode(u"é€"_s));
}
