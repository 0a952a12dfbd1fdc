#include "platform/PackedTexts.h"

#include "platform/RtlText.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <random>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Case
{
    const char *what;
    QString text;
};

const Case kCases[] = {
    {"empty", QString()},
    {"ASCII with line ends", u"001 x\r\n245 10 $a T\r\n"_s},
    {"Latin, Cyrillic, Chinese", u"Zürich Кириллица 中文"_s},
    {"outside the basic plane", u"\U0001D11E music"_s},
    {"every length of UTF-8", u"a\u00E9\u4E2D\U00010348\u07FF\u0800\uFFFF"_s},
    {"a lone high surrogate", u"a"_s + QChar(0xD800) + u"b"_s},
    {"a lone low surrogate", QString(QChar(0xDC00))},
    // ASCII is read four characters at a time: other characters and a lone
    // surrogate at every place in and after such a run.
    {"ASCII runs around other letters", u"abcdéefgh中ijklm𝄞no"_s},
    {"a lone high surrogate last, after ASCII", u"abcdefgh"_s + QChar(0xD83D)},
    {"a lone low surrogate inside an ASCII run", u"abc"_s + QChar(0xDC00) + u"defgh"_s},
    {"a NUL inside", u"a"_s + QChar(0) + u"b"_s},
    // ASCII before another letter at each place of eight characters, and
    // runs of two-byte letters ended by every other kind of character.
    {"an accent at each place of eight",
     u"\u00E9abcdefgha\u00E9bcdefghab\u00E9cdefghabc\u00E9defghabcd\u00E9efgh"
     u"abcde\u00E9fghabcdef\u00E9ghabcdefg\u00E9habcdefgh\u00E9"_s},
    // ASCII is also read sixteen characters at a time.
    {"an accent at each place of sixteen",
     [] {
         QString text;
         for (int at = 0; at <= 16; ++at)
             text += QString(at, u'a') + QChar(0xE9) + QString(16 - at, u'b');
         return text;
     }()},
    // Eight code units a step are written in one of four ways (ASCII, up to
    // two bytes, up to three, a character at a time): each kind of character
    // at each place of such a step, beside each other kind.
    {"a three-byte letter at each place of eight, among others",
     [] {
         QString text;
         for (int at = 0; at <= 8; ++at)
             text += QString(at, QChar(0xE9)) + QChar(0x4E2D) + QString(8 - at, u'b') +
                     QChar(0x0800) + QChar(0xFFFF) + QChar(0x07FF) + QChar(0x7F);
         return text;
     }()},
    {"a pair of surrogates at each place of eight",
     [] {
         QString text;
         for (int at = 0; at <= 8; ++at)
             text += QString(at, QChar(0x4E2D)) + u"\U0001D11E"_s + QString(8 - at, QChar(0xE9));
         return text;
     }()},
    {"a lone surrogate after seven units of three bytes",
     QString(7, QChar(0x4E2D)) + QChar(0xD800) + QString(8, QChar(0x4E2D))},
    {"a lone low surrogate first among letters of two bytes",
     QChar(0xDC00) + QString(15, QChar(0xE9))},
    {"two-byte runs", u"\u0436\u0437\u05D0a\u03A9\u03A9\u4E2D\u0436\U0001D11E\u0436"_s},
    {"a two-byte run, then a lone surrogate", u"\u0436\u0437\u0438"_s + QChar(0xDC00)},
    // Its length needs a head of more than one byte.
    {"a long text", QString(70000, u'x')},
    // Short enough for a one-byte head as ASCII, but not in the bytes it
    // takes.
    {"accents that lengthen the head", QString(40, QChar(0xE9))},
    {"a lone surrogate that lengthens the head", QString(60, u'x') + QChar(0xD800)},
};

using Three = PackedTexts<3>;

} // namespace

TEST(PackedTexts, GivesBackExactlyWhatWasStoredBesideOtherTexts)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        Three texts;
        texts.assign({u"before", c.text, u"after"});
        EXPECT_EQ(texts.at(0), u"before"_s);
        EXPECT_EQ(texts.at(1), c.text);
        EXPECT_EQ(texts.at(2), u"after"_s);
        EXPECT_EQ(texts.isEmpty(1), c.text.isEmpty());

        // Replaced alone, in a block that had none or another text there.
        Three set;
        set.set(1, c.text);
        EXPECT_EQ(set.at(1), c.text);
        EXPECT_TRUE(set.at(0).isEmpty());
        texts.set(1, u"other");
        texts.set(1, c.text);
        EXPECT_EQ(texts.at(0), u"before"_s);
        EXPECT_EQ(texts.at(1), c.text);
        EXPECT_EQ(texts.at(2), u"after"_s);
    }
}

// A text asked about where it is stored answers as the decoded text does:
// every kind of text above, and record texts whose lines end in every way.
TEST(PackedTexts, AStoredTextAnswersAsTheDecodedText)
{
    std::vector<Case> cases(std::begin(kCases), std::end(kCases));
    cases.push_back(
        {"record lines", u"001 x\r\n020    $a 2\r\n024 3  $a 978\r\n245 10 $a T\r\n"_s});
    cases.push_back({"lone CR and LF, empty lines, no end",
                     u"005 1\r024 7  $a u\n\r\n\n02\r\n0\u00E9 x\r\n773 1  $t H"_s});
    cases.push_back({"a greater tag first", u"LDR 00000nam\r\n024 3  $a 1\r\n"_s});
    cases.push_back({"a lone surrogate in a record",
                     u"024 3  $a "_s + QChar(0xD800) + u"\r\n773 1  $t A\r\n"_s});
    cases.push_back({"a line of other letters at the tag", u"02\u4E2D\r\n024 x\r\n"_s});
    const QLatin1StringView searched[] = {"024"_L1, "773 1  $t"_L1, "0"_L1, "x"_L1, "zzz"_L1};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Three texts;
        texts.assign({u"before", c.text, u"after"});
        const packedtexts::StoredText stored = texts.stored(1);
        EXPECT_EQ(stored.toString(), c.text);
        EXPECT_EQ(stored.size(), c.text.size());
        EXPECT_EQ(stored.lines(), rtl::SplitListText(c.text));
        for (const QLatin1StringView ascii : searched) {
            SCOPED_TRACE(ascii.data());
            EXPECT_EQ(stored.contains(ascii), c.text.contains(ascii));
            QStringList upTo;
            for (const QString &line : rtl::SplitListText(c.text)) {
                if (QStringView(line).left(ascii.size()).compare(ascii) > 0)
                    break;
                upTo.append(line);
            }
            EXPECT_EQ(stored.linesUpTo(ascii), upTo);
        }
        for (const qsizetype count :
             {qsizetype(-1), qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7),
              qsizetype(121), c.text.size(), c.text.size() + 1})
            EXPECT_EQ(stored.left(count), c.text.left(count)) << count;
    }
    EXPECT_EQ(Three().stored(0).size(), 0);
    EXPECT_EQ(Three().stored(0).left(5), QString());
    EXPECT_FALSE(Three().stored(0).contains("a"_L1));
}

// Lines are packed as their join: each line ended by CR LF but the last,
// that one too when asked.
TEST(PackedTexts, LinesArePackedAsTheirJoin)
{
    const struct
    {
        const char *what;
        QStringList lines;
    } cases[] = {
        {"no line", {}},
        {"one empty line", {QString()}},
        {"empty lines", {QString(), QString(), QString()}},
        {"record lines", {u"001 x"_s, u"245 10 $a Zürich Кириллица 中文"_s, u"500    $a 𝄞"_s}},
        {"a lone high surrogate ending a line", {u"a"_s + QChar(0xD800), u"b"_s}},
        {"a lone low surrogate starting a line", {u"a"_s, QChar(0xDC00) + u"b"_s}},
        {"a lone surrogate in the last line", {u"Zürich"_s, u"x"_s + QChar(0xD800)}},
        {"a long line", {QString(70000, u'x'), u"é"_s}},
        // A line's last ASCII units are written with the ASCII before them:
        // lines of every length ending in ASCII after other letters.
        {"ASCII after other letters, at every length",
         [] {
             QStringList lines;
             for (int other = 0; other <= 9; ++other)
                 for (int ascii = 0; ascii <= 17; ++ascii)
                     lines.append(QString(other, other % 2 ? QChar(0xE9) : QChar(0x4E2D)) +
                                  QString(ascii, u'a'));
             return lines;
         }()},
    };
    for (const auto &c : cases) {
        for (const bool lastLineEnd : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (lastLineEnd ? ", last ended" : ""));
            QString joined = rtl::ListText(c.lines);
            if (!lastLineEnd)
                joined.chop(2);
            const packedtexts::Source lines(c.lines, lastLineEnd);
            EXPECT_EQ(lines.size(), joined.size());
            Three texts;
            texts.assign({u"before", lines, u"after"});
            Three expected;
            expected.assign({u"before", joined, u"after"});
            EXPECT_EQ(texts.at(1), joined);
            EXPECT_EQ(texts.at(2), u"after"_s);
            EXPECT_EQ(texts.byteSize(), expected.byteSize());
            // Set alone, in place of another text.
            expected.set(1, lines);
            EXPECT_EQ(expected.at(0), u"before"_s);
            EXPECT_EQ(expected.at(1), joined);
            EXPECT_EQ(expected.at(2), u"after"_s);
            EXPECT_EQ(expected.byteSize(), texts.byteSize());
        }
    }
}

// The UTF-8 is written with the processor's byte shuffles where it has them,
// without elsewhere: both ways give Qt's UTF-8 of every text above, and of
// random mixes of every kind of character at every place of a step.
TEST(PackedTexts, TextsAreWrittenAsQtsUtf8WithAndWithoutShuffles)
{
    std::vector<Case> cases(std::begin(kCases), std::end(kCases));
    const QString kinds[] = {u"a"_s,
                             u" "_s,
                             u"\u00E9"_s,
                             u"\u07FF"_s,
                             u"\u0436"_s,
                             u"\u0800"_s,
                             u"\u4E2D"_s,
                             u"\uFFFF"_s,
                             u"\U0001D11E"_s,
                             QChar(0x7F),
                             QChar(0x80),
                             QString(QChar(0xD800)),
                             QString(QChar(0xDC00))};
    std::mt19937 random(2709);
    for (int n = 0; n < 2000; ++n) {
        QString text;
        // Mostly valid texts: a lone surrogate in a few.
        const size_t kindCount = n % 10 == 0 ? std::size(kinds) : std::size(kinds) - 2;
        for (int length = int(random() % 40); length > 0; --length)
            text += kinds[random() % kindCount];
        cases.push_back({"random", text});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ": " << c.text.toStdString());
        bool lone = false;
        for (qsizetype i = 0; i < c.text.size(); ++i) {
            const QChar ch = c.text.at(i);
            if (ch.isHighSurrogate() && i + 1 < c.text.size() && c.text.at(i + 1).isLowSurrogate())
                ++i;
            else if (ch.isSurrogate())
                lone = true;
        }
        for (const bool shuffles : {true, false}) {
            const std::optional<QByteArray> bytes = packedtexts::utf8(c.text, shuffles);
            if (lone)
                EXPECT_FALSE(bytes.has_value()) << shuffles;
            else
                EXPECT_EQ(bytes.value_or("(none)"), c.text.toUtf8()) << shuffles;
        }
    }
}

TEST(PackedTexts, ReplacingOneTextKeepsTheOthers)
{
    Three texts;
    texts.set(2, u"last");
    texts.set(0, u"first");
    texts.set(1, u"Zürich");
    texts.set(0, QString());
    EXPECT_TRUE(texts.isEmpty(0));
    EXPECT_EQ(texts.at(1), u"Zürich"_s);
    EXPECT_EQ(texts.at(2), u"last"_s);
}

TEST(PackedTexts, CopiesAreIndependent)
{
    Three original;
    original.assign({u"a", u"b", u"c"});
    Three copy = original;
    copy.set(1, u"changed");
    EXPECT_EQ(original.at(1), u"b"_s);
    EXPECT_EQ(copy.at(1), u"changed"_s);
    original = copy;
    EXPECT_EQ(original.at(1), u"changed"_s);
    Three moved = std::move(copy);
    EXPECT_EQ(moved.at(2), u"c"_s);
}

TEST(PackedTexts, LatinTextTakesOneByteACharacter)
{
    Three texts;
    EXPECT_EQ(texts.byteSize(), 0);
    texts.assign({QString(1000, u'x'), u"é", QString()});
    // 1000 bytes and a two-byte head, two bytes and a head, an empty head.
    EXPECT_EQ(texts.byteSize(), 1000 + 2 + 2 + 1 + 1);
}

// Entries are made on the search threads and freed on the window's thread,
// long after their threads ended; a list holds more of them than one slab of
// blocks takes.
TEST(PackedTexts, BlocksMadeOnEndedThreadsStayIntactAndCanBeReplacedAndFreed)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 3000;
    const auto textOf = [](int thread, int n) {
        return u"thread %1 entry %2 Zürich "_s.arg(thread).arg(n) +
               QString(400, QChar(u'a' + n % 26));
    };
    std::vector<std::vector<Three>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < kEach; ++n) {
                Three texts;
                const QString text = textOf(t, n);
                texts.assign({text, QString(), u"end"});
                made[size_t(t)].push_back(std::move(texts));
            }
        });
    for (std::thread &thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t) {
        std::vector<Three> &entries = made[size_t(t)];
        for (int n = 0; n < kEach; ++n) {
            Three &texts = entries[size_t(n)];
            ASSERT_EQ(texts.at(0), textOf(t, n));
            ASSERT_EQ(texts.at(2), u"end"_s);
            // Every other entry is edited here, the others freed.
            if (n % 2 == 0)
                texts.set(1, u"edited"_s);
            else
                texts = Three();
        }
        for (int n = 0; n < kEach; n += 2) {
            ASSERT_EQ(entries[size_t(n)].at(0), textOf(t, n));
            ASSERT_EQ(entries[size_t(n)].at(1), u"edited"_s);
        }
    }
}
