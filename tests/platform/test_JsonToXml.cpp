// JSON documents as the JSON page shows them: the walk of the tree, the node
// list and the XML text, which xmllint must find well formed.

#include "platform/JsonToXml.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace json2xml;

namespace {

using Nodes = JsonIndex;

// Returns the document even when parsing fails, so a bad case reports the reader's reason through
// EXPECT_TRUE and the test goes on to compare whatever the empty tree gives.
JsonIndex parsed(const QString &json)
{
    JsonIndex document;
    EXPECT_TRUE(document.parse(json.toUtf8())) << document.error().toStdString();
    return document;
}

::testing::AssertionResult wellFormed(const QStringList &lines)
{
    // Fails rather than skips when xmllint is absent, so every test that checks well-formedness
    // needs it installed.
    if (!testsupport::haveProgram(u"xmllint"_s))
        return ::testing::AssertionFailure() << "xmllint is missing";
    // The lines are joined with newlines and sent on standard input ("-"); with --noout only the
    // exit code and the error text matter.
    const auto lint =
        testsupport::runProgram(u"xmllint"_s, {u"--noout"_s, u"-"_s}, lines.join(u'\n').toUtf8());
    if (lint.exitCode == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << lint.err.toStdString() << "\n"
                                         << lines.join(u'\n').toStdString();
}

} // namespace

TEST(JsonToXml, AnArrayMemberGivesSixLinesAndPathsWithPlaces)
{
    const Nodes nodes = parsed(u"{\"a\":[1,2]}"_s);
    // One path for the root, one for the member and one per element; ASSERT stops the later
    // comparisons if the count is off.
    ASSERT_EQ(NodePaths(nodes).size(), 4);
    EXPECT_EQ(NodePaths(nodes),
              (QStringList{u"root"_s, u"root.a"_s, u"root.a[0]"_s, u"root.a[1]"_s}));
    const QStringList xml = JsonTreeToXml(nodes);
    // Each depth adds one space of indent, and an array element becomes an Item element carrying
    // its place as the index attribute.
    EXPECT_EQ(xml, (QStringList{u"<root>"_s, u" <a>"_s, u"  <Item index=\"0\">1</Item>"_s,
                                u"  <Item index=\"1\">2</Item>"_s, u" </a>"_s, u"</root>"_s}));
    EXPECT_TRUE(wellFormed(xml));
    // The root is left out, and only leaves get " = value"; the array member "root.a" has none.
    EXPECT_EQ(NodeList(nodes), (QStringList{u"root.a"_s, u"root.a[0] = 1"_s, u"root.a[1] = 2"_s}));
}

TEST(JsonToXml, LeavesAreDecodedEscapedAndNamesMadeValid)
{
    // Each JSON has one member at the root, so the XML is three lines and the middle one is the
    // member's element.
    const struct
    {
        const char *what;
        QString json;
        QString line;
    } cases[] = {
        {"dollar key", u"{\"$ref\":\"x\"}"_s, u" <ref>x</ref>"_s},
        {"escaped slash", u"{\"u\":\"http:\\/\\/h\\/p\"}"_s, u" <u>http://h/p</u>"_s},
        {"markup", u"{\"v\":\"a <&> b\"}"_s, u" <v>a &lt;&amp;&gt; b</v>"_s},
        {"quote and backslash", u"{\"q\":\"say \\\"hi\\\" \\\\o/\"}"_s,
         u" <q>say \"hi\" \\o/</q>"_s},
        {"blank in key", u"{\"first name\":\"Ann\"}"_s, u" <first_name>Ann</first_name>"_s},
        {"digit first", u"{\"2nd\":true}"_s, u" <_2nd>true</_2nd>"_s},
        {"line break", u"{\"n\":\"a\\nb\"}"_s, u" <n>a b</n>"_s},
        {"null", u"{\"z\":null}"_s, u" <z>null</z>"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList xml = JsonTreeToXml(parsed(c.json));
        ASSERT_EQ(xml.size(), 3) << xml.join(u'\n').toStdString();
        EXPECT_EQ(xml.at(1), c.line);
        EXPECT_TRUE(wellFormed(xml));
    }
}

TEST(JsonToXml, AnEmptyStringGivesNoLine)
{
    // The empty string "e" gives no element at all, not an empty one.
    EXPECT_EQ(JsonTreeToXml(parsed(u"{\"e\":\"\",\"f\":\"x\"}"_s)),
              (QStringList{u"<root>"_s, u" <f>x</f>"_s, u"</root>"_s}));
}

TEST(JsonToXml, ADocumentAsDeepAsTheReaderTakesIsWalkedWithoutRecursion)
{
    // The reader's limit is 256 levels; every level an object in an array.
    QString json;
    // 127 arrays and 127 objects make 255 nodes, the leaf at depth 254: under the 256 limit.
    for (int i = 0; i < 127; ++i)
        json += u"[{\"k\":"_s;
    json += u"\"leaf\""_s;
    for (int i = 0; i < 127; ++i)
        json += u"}]"_s;
    const Nodes nodes = parsed(json);
    ASSERT_EQ(NodePaths(nodes).size(), 1 + 127 * 2);
    int deepest = 0;
    // The callback stores every depth it is given, not the largest; the leaf comes last in
    // document order, so the last depth seen is 254.
    Walk(nodes, [&](int, int depth) { return deepest = depth, true; });
    EXPECT_EQ(deepest, 254);
    const QStringList xml = JsonTreeToXml(nodes);
    // The leaf's line is indented one space per depth: 254 spaces.
    EXPECT_TRUE(xml.contains(QString(254, u' ') + u"<k>leaf</k>"_s));
    EXPECT_TRUE(wellFormed(xml));
}
