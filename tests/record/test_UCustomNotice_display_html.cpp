// The HTML view of a record: golden files, a check by xmllint, escaping of
// record text and links for web addresses only.

#include "record/UCustomNotice.h"

#include "platform/RtlText.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Reads a data file from the "display/" folder and splits it into record lines with
// rtl::SplitListText, so tests can feed it straight to MarcToHtm.
QStringList fixtureLines(const QString &name)
{
    return rtl::SplitListText(QString::fromUtf8(testsupport::readData(u"display/"_s + name)));
}

// Wraps an HTML fragment in a minimal document with a doctype, a UTF-8 charset and a title, so
// that xmllint judges the fragment as the body of a whole page.
QString pageOf(const QString &body)
{
    return u"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>record</title></head>"
           u"<body>"_s +
           body + u"</body></html>\n"_s;
}

// The name selects both the input "<name>.txt" and the expected "<name>.htm"; the two flags are
// passed as the third and fourth arguments of MarcToHtm.
struct GoldenCase
{
    const char *name;
    bool withFixedFields;
    bool leaderInside;
};

class MarcToHtmGolden : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P(MarcToHtmGolden, MatchesGoldenFileAndIsValidHtml)
{
    const GoldenCase &c = GetParam();
    const QString name = QString::fromLatin1(c.name);
    TCustomNotice notice;
    QStringList source = fixtureLines(name + u".txt"_s);
    QString html;
    // Collects the messages emitted while the sink is alive; a golden record must convert without
    // any.
    testsupport::RecordingMessageSink sink;
    notice.MarcToHtm(source, html, c.withFixedFields, c.leaderInside);
    EXPECT_TRUE(sink.messages().isEmpty());

    // Only the golden text is trimmed, so the produced HTML must itself carry no whitespace at its
    // ends to compare equal.
    const QString expected =
        QString::fromUtf8(testsupport::readData(u"display/"_s + name + u".htm"_s)).trimmed();
    EXPECT_EQ(html, expected) << testsupport::firstDifference(html, expected);

    // The golden comparison has already run when the test is skipped for lack of xmllint.
    if (!testsupport::haveProgram(u"xmllint"_s))
        GTEST_SKIP() << "xmllint is not installed";
    // "-" makes xmllint read the page from standard input and --noout silences its output. A
    // warning on stderr fails the test just as a non-zero exit does.
    const auto result = testsupport::runProgram(u"xmllint"_s, {u"--html"_s, u"--noout"_s, u"-"_s},
                                                pageOf(html).toUtf8());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
}

// The lambda uses the case name as the test name. Only "leader_fixed" turns on the fixed fields,
// and no case puts the leader inside.
INSTANTIATE_TEST_SUITE_P(Records, MarcToHtmGolden,
                         ::testing::Values(GoldenCase{"heading", false, false},
                                           GoldenCase{"host_item", false, false},
                                           GoldenCase{"links", false, false},
                                           GoldenCase{"rtl", false, false},
                                           GoldenCase{"leader_colon", false, false},
                                           GoldenCase{"leader_fixed", true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Covers a data field, a note and the control field 001. The quote and the ampersand must be
// escaped as well as the angle brackets.
TEST(MarcToHtm, RecordTextIsEscaped)
{
    TCustomNotice notice;
    QStringList source{u"245 10 $a <script>alert(\"x\")</script> & co"_s,
                       u"500    $a <b>bold</b>"_s, u"001 <i>"_s};
    QString html;
    notice.MarcToHtm(source, html, false, false);
    EXPECT_FALSE(html.contains(u"<script"_s));
    EXPECT_FALSE(html.contains(u"<b>bold"_s));
    EXPECT_FALSE(html.contains(u"<i>"_s));
    EXPECT_TRUE(html.contains(u"&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; co"_s));
    EXPECT_TRUE(html.contains(u"&lt;i&gt;"_s));
}

TEST(MarcToHtm, LinksOnlyForWebAddresses)
{
    TCustomNotice notice;
    QStringList source = fixtureLines(u"links.txt"_s);
    QString html;
    notice.MarcToHtm(source, html, false, false);
    // The links fixture must yield exactly two anchors. The ampersand of the first URL's query
    // stays escaped inside href.
    EXPECT_EQ(html.count(u"<a "_s), 2);
    EXPECT_TRUE(
        html.contains(u"<a href=\"https://example.org/a?b=1&amp;c=2\" target=\"_blank\">"_s));
    EXPECT_TRUE(html.contains(u"<a href=\"http://doi.org/10.1000/1\" target=\"_blank\">"_s));
    EXPECT_FALSE(html.contains(u"href=\"javascript"_s));
    EXPECT_FALSE(html.contains(u"href=\"ftp"_s));
}

TEST(MarcToHtm, FixedFieldsSetLeaderAndRecordText)
{
    TCustomNotice notice;
    QStringList source = fixtureLines(u"leader_colon.txt"_s);
    QString html;
    // With both flags on, MarcToHtm rewrites `source` in place: it gets a leading "LDR " line, and
    // the remaining lines equal what the notice keeps as its text.
    notice.MarcToHtm(source, html, true, true);
    // the leader comes without the colon of its line, and goes back first
    EXPECT_EQ(notice.Leader(), u"00000nam a2200000 a 4500"_s);
    EXPECT_EQ(source.first(), u"LDR 00000nam a2200000 a 4500"_s);
    EXPECT_EQ(notice.TextMARC(), source.mid(1));
    // 008 read by position although its date entered is blank
    EXPECT_TRUE(html.contains(u"Date1: <b>1998</b>"_s));
    EXPECT_TRUE(html.contains(u"Lang: <b>fre</b>"_s));
    EXPECT_FALSE(html.contains(u"LDR <b>"_s)); // the leader is inside the field table

    // MARC-8 nonfiling marks read as bytes become braces
    QStringList marks{u"245 10 $a \u00C2\u0098The \u00C2\u009Ctitle"_s};
    QString h2;
    notice.MarcToHtm(marks, h2, false, false);
    EXPECT_EQ(marks.first(), u"245 10 $a {The }title"_s);
}

// A record longer than any record may be is shown up to the limit and said
// to be cut; the record's text stays whole. A record at the limit is shown
// whole, and marks at the cut are no half characters.
TEST(MarcToHtm, ARecordLongerThanAnyRecordIsShownCut)
{
    const qsizetype limit = TCustomNotice::MaxDisplayedText;
    struct Case
    {
        const char *what;
        QStringList lines;
        bool cut;
    } cases[] = {
        {"10 MB of \"$\"", {u"001 1"_s, u"500    $a "_s + QString(10 << 20, u'$')}, true},
        {"many lines", QStringList(2000, u"500    $a "_s + QString(200, u'x')), true},
        {"at the limit", {u"500    $a "_s + QString(limit - 10, u'x')}, false},
        {"a surrogate pair at the cut",
         {u"500    $a "_s + QString(limit - 11, u'x') +
          QString(200, QChar(0xD83D)).replace(QChar(0xD83D), u"\U0001F600"_s)},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TCustomNotice notice;
        QStringList source = c.lines;
        QString html;
        testsupport::RecordingMessageSink sink;
        notice.MarcToHtm(source, html, true, false);
        EXPECT_TRUE(sink.messages().isEmpty());
        // The stored text must stay whole even when the display is cut.
        EXPECT_EQ(notice.TextMARC(), c.lines);
        // The total counts only the characters of the lines, with no separators, and is the number
        // that CutNotice is given.
        qsizetype total = 0;
        for (const QString &line : c.lines)
            total += line.size();
        EXPECT_EQ(html.contains(TCustomNotice::CutNotice(total).toHtmlEscaped()), c.cut);
        // Each character shown is at most one mark's colouring.
        EXPECT_LT(html.size(), 40 * limit);
        // Steps over each complete pair, so any high surrogate without a following low one fails.
        // A lone low surrogate is not looked for.
        for (qsizetype i = 0; i < html.size(); ++i) {
            if (html.at(i).isHighSurrogate()) {
                ASSERT_TRUE(i + 1 < html.size() && html.at(i + 1).isLowSurrogate()) << i;
                ++i;
            }
        }
    }
}

} // namespace
