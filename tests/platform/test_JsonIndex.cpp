// The compact JSON document against the JSON library it stands in for: the
// same texts accepted, the same values written back, members in the same
// order (a name given twice at its first place with its last value).

#include "platform/JsonIndex.h"

#include "support/HostileInputs.h"

#include <nlohmann/json.hpp>

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using ordered = nlohmann::ordered_json;

// What the library makes of a text: its compact and indented writing, or
// nothing when it refuses it.
std::optional<std::pair<std::string, std::string>> libraryReading(const QByteArray &text)
{
    try {
        const ordered value = ordered::parse(text.cbegin(), text.cend());
        return std::pair{value.dump(), value.dump(2)};
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

::testing::AssertionResult readsAsTheLibrary(const QByteArray &text)
{
    JsonIndex document;
    const bool parsed = document.parse(text);
    const auto expected = libraryReading(text);
    if (parsed != expected.has_value())
        return ::testing::AssertionFailure()
               << (parsed ? "accepted" : "refused (" + document.error().toStdString() + ")")
               << " while the library " << (expected ? "accepts" : "refuses") << " it";
    if (!parsed)
        return document.error().isEmpty() ? ::testing::AssertionFailure() << "no reason given"
                                          : ::testing::AssertionSuccess();
    std::string compact, indented;
    document.write(JsonIndex::root(), compact);
    document.write(JsonIndex::root(), indented, 2);
    if (compact != expected->first)
        return ::testing::AssertionFailure() << compact << " instead of " << expected->first;
    if (indented != expected->second)
        return ::testing::AssertionFailure() << indented << " instead of " << expected->second;
    return ::testing::AssertionSuccess();
}

const QByteArray kSample =
    R"({"pid":"12","n":[0,-0,1.50,1e5,-2E-3,12345678901234567890,1e-400],)"
    R"("s":"a\/b \"q\" \\ \u00e9\ud83d\ude00 \u0001\t","t":true,"f":false,"z":null,)"
    R"("e":{},"a":[],"o":{"x":[{"y":"Über"}]}})";

} // namespace

TEST(JsonIndex, AcceptsAndWritesWhatTheLibraryDoes)
{
    const char *const texts[] = {
        // Read.
        "0", "-0", "1.5", "1E+2", "-12.50e-3", "12345678901234567890", "1e-400", "true",
        "\"a\\/b\"", "\"\\u00e9\\ud83d\\ude00\"", "\"\\u0001\\u001f\x7f\"",
        "\"\xC3\xA9\xF0\x9F\x98\x80\"", "[]", "{}",
        " [1 , {\"a\" : null , \"b\":[true,false]} ] \r\n\t", "\xEF\xBB\xBF{\"x\":1}",
        "{\"a\":1,\"a\":2}", "{\"a\":1,\"\\u0061\":{\"b\":2},\"c\":3}",
        // Refused.
        "", " ", "[1,]", "{\"a\"}", "{\"a\":1,}", "[1 2]", "01", "1.", ".5", "-", "1e", "+1", "tru",
        "nul", "\"\\x\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"a\x01\"",
        "\"\xC3\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xC0\xAF\"", "1e400", "-1e999",
        "[1]]", "{} {}", "\xEF\xBB{}", "{\"a\":1", "[", "\"open", "{1:2}", "[\"a\":1]", "NaN"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(readsAsTheLibrary(QByteArray(text)));
    }
    EXPECT_TRUE(readsAsTheLibrary(kSample));
    // An object of many members, some named twice, is written back as the
    // library writes it.
    EXPECT_TRUE(readsAsTheLibrary(hostile::manyKeysJson(40, R"("k7":"again","k39":[1],"k0":{})")));
}

// Texts a byte or two away from a document: accepted or refused as the
// library does, and written back as it writes them.
TEST(JsonIndex, DamagedTextsAreJudgedAsTheLibraryJudgesThem)
{
    QRandomGenerator random(20261216);
    const QByteArray bytes = "{}[]\",:\\0123456789.eE+-tfnu \x01\xC3\xA9\xED\xF0";
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray text = kSample;
        for (int edits = 1 + int(random.bounded(2)); edits > 0; --edits) {
            const qsizetype at = random.bounded(text.size());
            const char byte = bytes.at(random.bounded(bytes.size()));
            switch (random.bounded(3)) {
            case 0:
                text[at] = byte;
                break;
            case 1:
                text.insert(at, byte);
                break;
            default:
                text.remove(at, 1);
            }
        }
        SCOPED_TRACE(text.toStdString());
        const ::testing::AssertionResult same = readsAsTheLibrary(text);
        ASSERT_TRUE(same);
        JsonIndex document;
        accepted += document.parse(text);
    }
    // Both kinds were met.
    EXPECT_GT(accepted, 100);
    EXPECT_LT(accepted, 2900);
}

// What the tree shows of each value: names, places, the JSON text of a leaf
// and a string's characters.
TEST(JsonIndex, ValuesAreReadWhereTheyAre)
{
    JsonIndex document;
    ASSERT_TRUE(document.parse(kSample));
    const int root = JsonIndex::root();
    EXPECT_EQ(document.kind(root), JsonIndex::Kind::Object);
    EXPECT_EQ(document.name(root, u"root"_s), u"root"_s);
    EXPECT_EQ(document.count(root), 9);
    const int numbers = document.member(root, "n");
    ASSERT_GE(numbers, 0);
    EXPECT_EQ(document.name(numbers, {}), u"n"_s);
    EXPECT_EQ(document.position(numbers), -1);
    const int fourth = document.child(numbers, 3);
    EXPECT_EQ(document.name(fourth, {}), u"3"_s);
    EXPECT_EQ(document.position(fourth), 3);
    EXPECT_EQ(document.parent(fourth), numbers);
    EXPECT_EQ(document.depth(fourth), 2);
    EXPECT_EQ(document.json(fourth), u"100000.0"_s);
    const int text = document.member(root, "s");
    EXPECT_EQ(document.value(text), u"a/b \"q\" \\ \u00e9\U0001F600 \u0001\t"_s);
    EXPECT_EQ(document.json(text), u"\"a/b \\\"q\\\" \\\\ \u00e9\U0001F600 \\u0001\\t\""_s);
    EXPECT_EQ(document.json(document.member(root, "z")), u"null"_s);
    EXPECT_EQ(document.json(document.member(root, "e")), u"{}"_s);
    EXPECT_EQ(document.json(document.member(root, "o")), QString());
    EXPECT_EQ(document.member(root, "missing"), -1);
    EXPECT_EQ(document.member(numbers, "0"), -1);
}

// A name written with an escape is the same name; in an object of many
// members too, where names are looked up in order.
TEST(JsonIndex, NamesWithEscapesAreFoundAndCountOnce)
{
    for (const int members : {3, 40}) {
        SCOPED_TRACE(members);
        const QByteArray text =
            hostile::manyKeysJson(members, R"("\u00e9t\u00e9":1,"k1":"again","été":2)");
        JsonIndex document;
        ASSERT_TRUE(document.parse(text));
        EXPECT_EQ(document.count(JsonIndex::root()), members + 1);
        const int summer = document.member(JsonIndex::root(), "\xC3\xA9t\xC3\xA9");
        ASSERT_GE(summer, 0);
        EXPECT_EQ(document.json(summer), u"2"_s);
        EXPECT_EQ(document.child(JsonIndex::root(), members), summer);
        EXPECT_EQ(document.value(document.child(JsonIndex::root(), 1)), u"again"_s);
    }
}

// A million elements: each reached by its place, as cheaply as the first.
TEST(JsonIndex, AHugeArrayIsReadByPlace)
{
    QByteArray text = "[";
    for (int i = 0; i < 1000000; ++i)
        text += (i ? "," : "") + QByteArray::number(i);
    text += ']';
    JsonIndex document;
    ASSERT_TRUE(document.parse(text));
    EXPECT_EQ(document.count(JsonIndex::root()), 1000000);
    for (const int place : {0, 65535, 65536, 999999}) {
        const int element = document.child(JsonIndex::root(), place);
        EXPECT_EQ(document.position(element), place);
        EXPECT_EQ(document.json(element), QString::number(place));
    }
}

// Deep documents: as deep as allowed is read to the bottom; one level more
// is refused with a message that says so.
TEST(JsonIndex, NestingBeyondTheLimitIsRefusedWithItsReason)
{
    for (const bool objects : {false, true}) {
        JsonIndex document;
        ASSERT_TRUE(document.parse(hostile::nestedJson(JsonIndex::kMaxDepth, objects)));
        int node = JsonIndex::root();
        while (document.kind(node) == JsonIndex::Kind::Array ||
               document.kind(node) == JsonIndex::Kind::Object)
            node = document.child(node, 0);
        EXPECT_EQ(document.depth(node), JsonIndex::kMaxDepth);
        EXPECT_EQ(document.json(node), u"1"_s);
        EXPECT_FALSE(document.parse(hostile::nestedJson(JsonIndex::kMaxDepth + 1, objects)));
        EXPECT_FALSE(document.isParsed());
        EXPECT_EQ(document.error(), u"the JSON text is nested deeper than 256 levels"_s);
    }
    // A text the library cannot read says where.
    JsonIndex document;
    EXPECT_FALSE(document.parse("{\"a\": [1, 2,]}"));
    EXPECT_TRUE(document.error().contains(u"parse error"_s)) << document.error().toStdString();
    EXPECT_TRUE(document.error().contains(u"column 13"_s)) << document.error().toStdString();
}
