#include "platform/PackedTexts.h"

#include <gtest/gtest.h>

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
    // Its length needs a head of more than one byte.
    {"a long text", QString(70000, u'x')},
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
