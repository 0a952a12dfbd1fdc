// The one-record codec without a record object: the lines it writes read
// back, and each reading tells whether it followed the directory, which the
// record object then reports.

#include "iso2709/CodecError.h"
#include "iso2709/Iso2709Codec.h"

#include "support/PrintQt.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Iso2709Codec, WrittenLinesReadBackAndTellWhetherTheDirectoryWasFollowed)
{
    const QString leader = u"00000nam a2200000 a 4500"_s;
    const QStringList lines{u"001 475"_s, u"245 10 $a Titre / $c Auteur"_s};
    // encode takes the list by mutable reference, so it gets a copy and lines stays the expected
    // value.
    QStringList written = lines;
    const QByteArray record = iso2709::encode(written, leader, false);
    // The 001 entry's length (0004) made 0005: its field no longer ends
    // where the entry says.
    QByteArray disagreeing = record;
    // The first directory entry sits right after the 24-byte leader: tag 001 at 24–26, length 0004
    // at 27–30, start 00000 at 31–35, so byte 30 is the length's last digit.
    ASSERT_EQ(disagreeing.mid(24, 12), "001000400000");
    disagreeing[30] = '5';

    struct Case
    {
        const char *what;
        QByteArray bytes;
        // The flag the reading should report: false for the bytes as written, true once the
        // directory disagrees with the fields.
        bool inOrder;
    };
    for (const Case &c :
         {Case{"as written", record, false}, Case{"directory disagreeing", disagreeing, true}}) {
        SCOPED_TRACE(c.what);
        QString readLeader;
        QStringList readLines;
        // Starting from the opposite value proves that each decode really sets the flag.
        bool inOrder = !c.inOrder;
        ASSERT_TRUE(iso2709::decodeUtf8(readLeader, c.bytes, readLines, inOrder));
        EXPECT_EQ(readLines, lines);
        EXPECT_EQ(inOrder, c.inOrder);
        EXPECT_EQ(readLeader.mid(5, 4), u"nam "_s);

        QString text;
        inOrder = !c.inOrder;
        ASSERT_TRUE(iso2709::decodeUtf8(readLeader, c.bytes, text, inOrder));
        // The single-text overload joins the lines with CR LF.
        EXPECT_EQ(text, lines.join(u"\r\n"_s));
        EXPECT_EQ(inOrder, c.inOrder);

        inOrder = !c.inOrder;
        // decodeBytes gives the same CR LF text as UTF-8 bytes.
        EXPECT_EQ(iso2709::decodeBytes(readLeader, c.bytes, inOrder),
                  lines.join(u"\r\n"_s).toUtf8());
        EXPECT_EQ(inOrder, c.inOrder);
    }
}

TEST(Iso2709Codec, ARefusedRecordIsNamedByItsControlNumberElseItsTitle)
{
    const struct
    {
        QStringList lines;
        QString label;
    } cases[] = {
        {{u"001 475"_s, u"24 x"_s}, u"001 \"475\""_s},
        {{u"245 10 $a Titre"_s, u"24 x"_s}, u"245 \"10 $a Titre\""_s},
        {{u"24 x"_s}, u"without 001"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(iso2709::recordLabel(c.lines), c.label);
        QStringList lines = c.lines;
        try {
            // An empty leader; the refusal comes from the bad line, before any leader matters.
            iso2709::encode(lines, QString(), false);
            ADD_FAILURE() << "not refused: " << c.label.toStdString();
        } catch (const ERecordCodecError &e) {
            EXPECT_TRUE(
                e.message().startsWith(u"The record "_s + c.label + u" cannot be written"_s))
                << e.message().toStdString();
        }
    }
}
