// Reading JSON values by path, checked against jq on the fixture records.

#include "platform/JsonPathReader.h"

#include "platform/MessageSink.h"
#include "support/HostileInputs.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

const char *const document = R"({
  "pid": "12",
  "count": 3,
  "ratio": 0.5,
  "open": true,
  "none": null,
  "metadata": {
    "title": [{"_text": "Über die Alpen", "type": "bf:Title"}],
    "responsibilityStatement": [[{"value": "A"}, {"value": "B"}], [{"value": "C"}]],
    "partOf": [{"document": {"$ref": "https://example.invalid/1", "pid": "1"}}],
    "extent": {"pages": 12, "unit": ["p.", "ill."]},
    "empty": [],
    "text": "line\none"
  }
})";

struct PathCase
{
    const char *path;
    QString expected;
};

TEST(JsonPathReader, ReadsTextByPath)
{
    JsonPathReader reader;
    ASSERT_TRUE(reader.parse(QString::fromUtf8(document)));
    const PathCase cases[] = {
        {"pid", u"12"_s},
        {"metadata.title[0]._text", u"Über die Alpen"_s},
        {"metadata.responsibilityStatement[0][1].value", u"B"_s},
        {"metadata.responsibilityStatement[1][0].value", u"C"_s},
        {"metadata.partOf[0].document.$ref", u"https://example.invalid/1"_s},
        // Numbers, booleans, objects and arrays read as compact JSON text.
        {"count", u"3"_s},
        {"ratio", u"0.5"_s},
        {"open", u"true"_s},
        {"metadata.extent", uR"({"pages":12,"unit":["p.","ill."]})"_s},
        {"metadata.extent.unit", uR"(["p.","ill."])"_s},
        {"metadata.empty", u"[]"_s},
        {"metadata.text", u"line\none"_s},
        // Null and paths that lead nowhere read as "".
        {"none", QString()},
        {"missing", QString()},
        {"metadata.title[1]._text", QString()},
        {"metadata.title._text", QString()},
        {"pid.value", QString()},
        {"[0]", QString()},
        // Paths that are not well formed read nothing.
        {"", QString()},
        {"metadata.", QString()},
        {"metadata..title", QString()},
        {"metadata.title[", QString()},
        {"metadata.title[x]", QString()},
        {"metadata.title[]", QString()},
        {"metadata.title[0]_text", QString()},
        {"metadata.intendedAudience[0].value]", QString()},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(reader.text(QString::fromUtf8(c.path)), c.expected);
    }
}

TEST(JsonPathReader, TopLevelArrayAndSizes)
{
    JsonPathReader reader;
    ASSERT_TRUE(reader.parse(uR"([{"pid": "a", "list": [1, [2, 3]]}, {"pid": "b"}])"_s));
    EXPECT_EQ(reader.text(u"[0].pid"_s), u"a"_s);
    EXPECT_EQ(reader.text(u"[1].pid"_s), u"b"_s);
    EXPECT_EQ(reader.text(u"[0].list[1][0]"_s), u"2"_s);
    EXPECT_EQ(reader.text(u"[0]"_s), uR"({"pid":"a","list":[1,[2,3]]})"_s);
    EXPECT_EQ(reader.text(u"pid"_s), QString());
    EXPECT_EQ(reader.arraySize(u"[0].list"_s), 2);
    EXPECT_EQ(reader.arraySize(u"[0].pid"_s), -1);
    EXPECT_EQ(reader.arraySize(u"[5]"_s), -1);
}

TEST(JsonPathReader, UnparsableTextReadsNothing)
{
    JsonPathReader reader;
    ASSERT_TRUE(reader.parse(uR"({"pid": "1"})"_s));
    for (const QString &bad : {uR"({"pid": "1")"_s, u""_s, u"pid"_s, uR"({"a": 1} x)"_s}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(reader.parse(bad));
        EXPECT_FALSE(reader.isParsed());
        EXPECT_FALSE(reader.parseError().isEmpty());
        EXPECT_EQ(reader.text(u"pid"_s), QString());
        EXPECT_EQ(reader.arraySize(u"pid"_s), -1);
    }
}

// A document is refused when it nests deeper than the reader goes, with a
// message that says so; one level less is read to the bottom.
TEST(JsonPathReader, DeepNestingIsRefusedBeforeAnythingRecurses)
{
    struct Case
    {
        int depth;
        bool objects;
        bool parses;
    } cases[] = {
        {256, false, true}, {257, false, false},    {256, true, true},
        {257, true, false}, {100000, false, false}, {100000, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + (c.objects ? " objects" : " arrays"));
        JsonPathReader reader;
        EXPECT_EQ(reader.parse(hostile::nestedJson(c.depth, c.objects)), c.parses);
        if (!c.parses) {
            EXPECT_EQ(reader.parseError(), u"the JSON text is nested deeper than 256 levels"_s);
            continue;
        }
        QString bottom;
        for (int i = 0; i < c.depth; ++i)
            bottom += !c.objects ? u"[0]"_s : (i == 0 ? u"a"_s : u".a"_s);
        EXPECT_EQ(reader.text(bottom), u"1"_s);
        // The whole document reads back as its own text.
        EXPECT_EQ(reader.text(c.objects ? u"a"_s : u"[0]"_s).toUtf8(),
                  hostile::nestedJson(c.depth - 1, c.objects));
    }
    // Unclosed deep text is refused for its depth, not read to its end.
    JsonPathReader reader;
    EXPECT_FALSE(reader.parse(QByteArray(1000000, '[')));
    EXPECT_TRUE(reader.parseError().contains(u"deeper"_s));
}

// Many members are read in time linear in the text (a scan per member
// would take minutes here); a name given twice keeps its first place and its
// last value, as jq reads it.
TEST(JsonPathReader, ObjectWithManyMembers)
{
    const QByteArray text = hostile::manyKeysJson(200000, R"("k7":"again","last":[1])");
    JsonPathReader reader;
    ASSERT_TRUE(reader.parse(text)) << reader.parseError().toStdString();
    EXPECT_EQ(reader.text(u"k0"_s), u"0"_s);
    EXPECT_EQ(reader.text(u"k199999"_s), u"199999"_s);
    EXPECT_EQ(reader.text(u"k7"_s), u"again"_s);
    EXPECT_EQ(reader.text(u"k200000"_s), QString());
    EXPECT_EQ(reader.arraySize(u"last"_s), 1);

    ASSERT_TRUE(reader.parse(QByteArrayLiteral(R"({"b":1,"a":2,"b":{"c":3},"d":4})")));
    EXPECT_EQ(reader.text(u"[0]"_s), QString());
    EXPECT_EQ(reader.text(u"b.c"_s), u"3"_s);
    if (!haveProgram(u"jq"_s))
        return;
    // The whole object reads back as jq -c writes it.
    const QByteArray small = R"({"b":1,"a":2,"b":{"c":3},"d":4,"e":[15,"\u00e9\n",true,null]})";
    ASSERT_TRUE(reader.parse(small));
    JsonPathReader top;
    ASSERT_TRUE(top.parse("{\"x\":" + small + '}'));
    const ProgramResult jq = runProgram(u"jq"_s, {u"-c"_s, u"."_s}, small);
    ASSERT_EQ(jq.exitCode, 0);
    EXPECT_EQ(top.text(u"x"_s), QString::fromUtf8(jq.out.trimmed()));
}

// A parse error quotes a readable piece of the text, not a huge token whole.
TEST(JsonPathReader, ParseErrorOfAHugeTokenIsShort)
{
    QByteArray text = "{\"a\": \"" + QByteArray(5 * 1024 * 1024, 'x') + "\u0001\"}";
    JsonPathReader reader;
    EXPECT_FALSE(reader.parse(text));
    EXPECT_TRUE(reader.parseError().contains(u"parse error"_s))
        << reader.parseError().toStdString();
    EXPECT_LE(reader.parseError().size(), kMessageExcerptLength + 6);
}

TEST(JsonPathReader, TraceSeesEveryRead)
{
    JsonPathReader reader;
    QStringList seen;
    reader.onRead = [&](const QString &path, const QString &value) { seen << path + u'=' + value; };
    ASSERT_TRUE(reader.parse(QString::fromUtf8(document)));
    reader.text(u"pid"_s);
    reader.text(u"missing"_s);
    EXPECT_EQ(seen, (QStringList{u"pid=12"_s, u"missing="_s}));
}

TEST(JsonPathReader, OneLineKeepsValuesOnOneLine)
{
    EXPECT_EQ(JsonPathReader::OneLine(u"Titre\r\n650    $a X"_s), u"Titre  650    $a X"_s);
    EXPECT_EQ(JsonPathReader::OneLine(u"a\tb\u2028c"_s), u"a b c"_s);
    EXPECT_EQ(JsonPathReader::OneLine(u"a\x1e\x1f\x7f\x01z"_s), u"az"_s);
    EXPECT_EQ(JsonPathReader::OneLine(u"Œuvre – été"_s), u"Œuvre – été"_s);
}

// Every path of each fixture record, read by the reader, equals jq -r on the
// same file; so do paths that lead nowhere.
TEST(JsonPathReader, EqualsJqOnEveryFixturePath)
{
    if (!haveProgram(u"jq"_s))
        GTEST_SKIP() << "jq is not installed";
    const QString script = dataPath(u"json/check_paths_with_jq.sh"_s);
    const QStringList fixtures =
        QDir(dataPath(u"json"_s)).entryList({u"*.json"_s}, QDir::Files, QDir::Name);
    ASSERT_GE(fixtures.size(), 6);
    int checked = 0;
    for (const QString &name : fixtures) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dataPath(u"json/"_s + name);
        JsonPathReader reader;
        if (!reader.parse(readFile(path)))
            continue; // the unparsable fixture
        const ProgramResult listed = runProgram(u"sh"_s, {script, u"--paths"_s, path});
        ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
        QStringList paths = QString::fromUtf8(listed.out).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_GT(paths.size(), 5);
        for (const QString &p : QStringList(paths)) {
            paths << p + u".nothing"_s << p + u"[99]"_s;
        }
        QJsonArray reads;
        for (const QString &p : paths)
            reads.append(QJsonObject{{u"path"_s, p}, {u"value"_s, reader.text(p)}});
        const QString readsFile = name + u".reads.json"_s;
        writeFile(readsFile, QJsonDocument(reads).toJson());
        const ProgramResult compared = runProgram(u"sh"_s, {script, path, readsFile});
        EXPECT_EQ(compared.exitCode, 0) << compared.out.toStdString() << compared.err.toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 6);
}

} // namespace
