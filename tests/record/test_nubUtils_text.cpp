// Escaping, clean-up, replacement and date macros of nubUtils.

#include "record/nubUtils.h"

#include "platform/RtlText.h"
#include "support/TestSupport.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <functional>

#include "test_nubUtils_table.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Random texts over ASCII, Latin-1, other BMP letters and characters outside
// the BMP (surrogate pairs).
QStringList generatedTexts(int count)
{
    // Checks the escaping, clean-up, replacement and date-macro routines of nubUtils in three
    // ways: fixed tables, agreement with Python's urllib.parse on random texts, and agreement with
    // QString::replace on random texts. generatedTexts draws from a fixed alphabet with a fixed
    // seed, so every run sees the same inputs. expectAgreesWithPython passes all of them as
    // arguments to one python3 process and matches its printed lines with them one for one. Tests
    // that need Python are skipped when python3 is not found.
    const QList<char32_t> alphabet = {
        U'a',  U'Z',   U'0',   U'9',   U' ',    U'!',    U'"',    U'#',    U'$',     U'%',  U'&',
        U'\'', U'(',   U')',   U'*',   U'+',    U',',    U'-',    U'.',    U'/',     U':',  U';',
        U'<',  U'=',   U'>',   U'?',   U'@',    U'[',    U'\\',   U']',    U'^',     U'_',  U'`',
        U'{',  U'|',   U'}',   U'~',   0x7F,    0xA0,    0xE9,    0xFF,    0x153,    0x2B9, 0x3A9,
        0x5D0, 0x20AC, 0x4E2D, 0xFFFD, 0x1F600, 0x10348, 0x1D11E, 0x20000, 0x10FFFD,
    };
    // A fixed seed gives the same texts on every run, so a mismatch can be repeated.
    QRandomGenerator random(20240601);
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QString t;
        const int length = random.bounded(1, 24);
        for (int j = 0; j < length; ++j) {
            const char32_t c = alphabet.at(random.bounded(int(alphabet.size())));
            // fromUcs4 writes a code point above 0xFFFF as a surrogate pair, so one draw can add
            // two QChars.
            t += QString::fromUcs4(&c, 1);
        }
        texts.append(t);
    }
    return texts;
}

// Runs a python3 script over generated texts (one argument each) and compares
// every line it prints with encode(text).
void expectAgreesWithPython(const QString &script,
                            const std::function<QString(const QString &)> &encode)
{
    // One python3 call receives every text as its own argument, in the order of texts.
    const QStringList texts = generatedTexts(300);
    const testsupport::ProgramResult r =
        testsupport::runProgram(u"python3"_s, QStringList{u"-c"_s, script} + texts);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The alphabet has no line break, so after splitting at line feeds each printed line pairs
    // with the text at the same index.
    QStringList expected = QString::fromUtf8(r.out).split(u'\n');
    expected.removeLast(); // after the last line break
    ASSERT_EQ(expected.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts.at(i).toStdString());
        EXPECT_EQ(encode(texts.at(i)), expected.at(i));
    }
}

TEST(XMLEncodeLines, Lines)
{
    // Lines are changed in place, and only text between a tag and its closing tag on the same line
    // is escaped. The unclosed '<title>A & B' keeps its '&', and '<<' in element text is dropped
    // rather than escaped.
    QStringList lines = {
        u"<title>A & B <C></title>"_s,
        u"<title>A & B"_s,
        u"<a>plain</a>"_s,
        u"<x>a << b</x>"_s,
        u"  <q>say \"hi\" now</q>"_s,
        u"<x n=\"a&b\">a&b</x>"_s,
    };
    XMLEncodeLines(lines);
    const QStringList expected = {
        u"<title>A &amp; B &lt;C&gt;</title>"_s,
        u"<title>A & B"_s,
        u"<a>plain</a>"_s,
        u"<x>a  b</x>"_s,
        // The blank after the escaped quotation mark stays.
        u"  <q>say \"hi&quot; now</q>"_s,
        // The text is escaped where it stands, not in the opening tag.
        u"<x n=\"a&b\">a&amp;b</x>"_s,
    };
    EXPECT_EQ(lines, expected);
}

TEST(URLEncodeUTF8, Examples)
{
    // Unreserved characters and !'()* come through unchanged. Everything else is UTF-8
    // percent-escaped in upper case: a code point outside the BMP as one four-byte sequence, and a
    // lone low surrogate as the bytes of U+FFFD.
    EXPECT_EQ(URLEncodeUTF8(u"é a"_s), QByteArrayLiteral("%C3%A9%20a"));
    EXPECT_EQ(URLEncodeUTF8(u"A-z_0.9~!'()*"_s), QByteArrayLiteral("A-z_0.9~!'()*"));
    EXPECT_EQ(URLEncodeUTF8(u"\U0001F600"_s), QByteArrayLiteral("%F0%9F%98%80"));
    EXPECT_EQ(URLEncodeUTF8(QString(QChar(0xDC00)) + u"x"_s), QByteArrayLiteral("%EF%BF%BDx"));
}

TEST(URLEncodeUTF8, AgreesWithPythonQuote)
{
    if (!testsupport::haveProgram(u"python3"_s))
        GTEST_SKIP() << "python3 is not installed";
    // Python's quote with these safe characters gives the reference text; the returned bytes are
    // read as Latin-1, which leaves each ASCII byte as the same character.
    expectAgreesWithPython(
        u"import sys, urllib.parse\n"
        "for s in sys.argv[1:]: print(urllib.parse.quote(s, safe=\"!'()*\"))"_s,
        [](const QString &text) { return QString::fromLatin1(URLEncodeUTF8(text)); });
}

TEST(URLEncodeForm, Examples)
{
    // This form writes hexadecimal digits in lower case and a blank as '+'. It keeps '\', '~',
    // '!', '(', ')', '*', '-', '.' and '_', and escapes "'", '&', '=' and '/'.
    expectEach(
        {
            {u"é a"_s, u"%c3%a9+a"_s},
            {u"a\\b~!()*-._"_s, u"a\\b~!()*-._"_s},
            {u"'&=/"_s, u"%27%26%3d%2f"_s},
            {u"€"_s, u"%e2%82%ac"_s},
            // A code point outside the BMP is one 4-byte sequence.
            {u"\U0001F600"_s, u"%f0%9f%98%80"_s},
            // A lone surrogate has no UTF-8 form.
            {QString(QChar(0xD800)) + u"x"_s, u"%ef%bf%bdx"_s},
        },
        URLEncodeForm);
}

TEST(URLEncodeForm, AgreesWithPythonQuotePlus)
{
    if (!testsupport::haveProgram(u"python3"_s))
        GTEST_SKIP() << "python3 is not installed";
    // Python writes upper-case hexadecimal digits, this form lower case.
    expectAgreesWithPython(
        u"import sys, urllib.parse\n"
        "for s in sys.argv[1:]: print(urllib.parse.quote_plus(s, safe='!()*\\\\'))"_s,
        [](const QString &text) {
            // Only this form's lower-case escapes match, so the upper-casing below touches nothing
            // else.
            static const QRegularExpression escape(u"%[0-9a-f]{2}"_s);
            QString ours = URLEncodeForm(text);
            for (auto it = escape.globalMatch(ours); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                // An escape keeps its three characters when upper-cased, so replacing in place
                // leaves the later match positions valid.
                ours.replace(m.capturedStart(), 3, m.captured().toUpper());
            }
            return ours;
        });
}

TEST(ReplaceBreaks, Marks)
{
    // '- <' joins a hyphenated word to the next tag, '<->' becomes a plain hyphen, and '<<' and
    // '>>' vanish. Each <br>, in either case, becomes '. - ', and two in a row give only one.
    expectEach(
        {
            {u"word- <i>x"_s, u"word<i>x"_s},
            {u"a<->b"_s, u"a-b"_s},
            {u"<<T>>"_s, u"T"_s},
            {u"x<br><br>y"_s, u"x. - y"_s},
            {u"x<BR>y<br>z"_s, u"x. - y. - z"_s},
        },
        ReplaceBreaks);
}

TEST(TidyJSONValue, Values)
{
    expectEach(
        {
            {QString(), QString()},
            {u"\"abc\""_s, u"abc"_s},
            {u"[ \"a\", \"b\" ]"_s, u"[\"a\", \"b\"]"_s},
            {u"line1\n\nline2\nline3"_s, u"line1. - line2 line3"_s},
            {u"a\\/b \\\"q\\\" it\\'s"_s, u"a/b \"q\" it's"_s},
            {u"x,,y  z"_s, u"x,y z"_s},
            {u"c\u009Cur"_s, u"coeur"_s},
            // Pretty-printed arrays of one string.
            {u"[\r\n  \"Paris\"\r\n]"_s, u"[\"Paris\"]"_s},
            {u"[\r\n  \"Paris\"\r\n  ]"_s, u"Paris\"]"_s},
        },
        TidyJSONValue);
}

TEST(JoinLinesAndAppendWithPeriod, Texts)
{
    // A trailing line break adds no empty item, and the separator goes between blanks.
    // AppendWithPeriod leaves the text alone when the second part is empty.
    EXPECT_EQ(JoinLines(u"a\r\nb\r\n"_s, u"/"_s), u"a / b"_s);
    EXPECT_EQ(JoinLines(u"a\r\nb"_s, u";"_s), u"a ; b"_s);
    EXPECT_EQ(JoinLines(u"a"_s, u";"_s), u"a"_s);
    EXPECT_EQ(AppendWithPeriod(u"a"_s, QString()), u"a"_s);
    EXPECT_EQ(AppendWithPeriod(u"a"_s, u"b"_s), u"a. b"_s);
}

TEST(JoinIsbdAreas, SeparatorAndInPlaceAppend)
{
    struct Case
    {
        QString first, second, expected;
    };
    // Each case goes through both the returning form and the in-place AppendIsbdArea, so the two
    // must agree. A final full stop is shared with the separator even after another one, but not
    // when a blank follows it. An empty side still gets the separator.
    const Case cases[] = {
        {u"Titre / Auteur"_s, u"2e éd"_s, u"Titre / Auteur. - 2e éd"_s},
        // A full stop ending the first area serves as the separator's own.
        {u"Titre. 2e éd."_s, u"Paris"_s, u"Titre. 2e éd. - Paris"_s},
        {u"Titre.."_s, u"x"_s, u"Titre.. - x"_s},
        {u"Titre. "_s, u"x"_s, u"Titre. . - x"_s},
        {QString(), u"x"_s, u". - x"_s},
        {u"Titre"_s, QString(), u"Titre. - "_s},
        {u"Титул"_s, u"(Серия)"_s, u"Титул. - (Серия)"_s},
        {u"e\u0301."_s, u"x"_s, u"e\u0301. - x"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.first + u" + "_s + c.second).toStdString());
        EXPECT_EQ(JoinIsbdAreas(c.first, c.second), c.expected);
        QString text = c.first;
        AppendIsbdArea(text, c.second);
        EXPECT_EQ(text, c.expected);
    }
    // An area taken as a part of a longer text.
    const QString source = u"[Collation] 300 p."_s;
    QString text = u"Titre"_s;
    AppendIsbdArea(text, QStringView(source).sliced(12, 6));
    EXPECT_EQ(text, u"Titre. - 300 p."_s);
}

TEST(ReplaceAll, ChunkedAndBufferedAgreeWithQtReplace)
{
    // Texts over 'abc@DATE' make overlapping and repeated hits frequent. Chunk sizes of 1 to 11,
    // or 255 on every third round, put hits across chunk edges.
    QRandomGenerator random(7);
    const QStringList patterns = {u"ab"_s, u"aba"_s, u"aa"_s, u"a"_s, u"abcab"_s, u"@DATE@"_s};
    for (int round = 0; round < 400; ++round) {
        QString text;
        const int length = random.bounded(0, 1200);
        for (int i = 0; i < length; ++i)
            text += QChar(u"abc@DATE"[random.bounded(8)]);
        const QString &pattern = patterns.at(random.bounded(int(patterns.size())));
        const QString replacement = random.bounded(2) ? u"XYZ"_s : QString();
        const qsizetype chunk = round % 3 == 0 ? 255 : random.bounded(1, 12);
        QString expected = text;
        expected.replace(pattern, replacement);
        SCOPED_TRACE(
            (pattern + u" chunk "_s + QString::number(chunk) + u" "_s + text).toStdString());
        ASSERT_EQ(ReplaceAllChunked(text, pattern, replacement, chunk), expected);
        ASSERT_EQ(ReplaceAllBuffered(text, pattern, replacement), expected);
    }
    EXPECT_EQ(ReplaceAllChunked(u"abc"_s, QString(), u"x"_s, 255), u"abc"_s);
    EXPECT_EQ(ReplaceAllBuffered(u"abc"_s, QString(), u"x"_s), u"abc"_s);
}

TEST(ExpandDateMacro, AgainstFixedClock)
{
    // Under the fixed clock @DATE@ gives year, month and day as eight digits, and @DATE<format>@
    // formats with the text between the marks.
    testsupport::FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    expectEach(
        {
            {u"@DATE@"_s, u"20240305"_s},
            {u"x @DATE@ y @DATE@"_s, u"x 20240305 y 20240305"_s},
            {u"@DATEdd.mm.yyyy@"_s, u"05.03.2024"_s},
            {u"on @DATEdd/mm/yy@ at @DATEdd/mm/yy@"_s, u"on 05/03/24 at 05/03/24"_s},
            {u"@DATEhh:nn:ss@"_s, u"14:07:09"_s},
            // "mm" right after an hour is minutes.
            {u"@DATEhh:mm@"_s, u"14:07"_s},
            // Only "@DATE@" is expanded when both forms are there.
            {u"@DATE@ and @DATEyyyy@"_s, u"20240305 and @DATEyyyy@"_s},
            // Without a closing "@" there is no macro.
            {u"@DATEyyyy"_s, u"@DATEyyyy"_s},
            {u"no macro"_s, u"no macro"_s},
        },
        ExpandDateMacro);
    // A macro in the middle of 606 characters checks expansion away from the start of a long text.
    const QString longText = QString(300, u'x') + u"@DATE@"_s + QString(300, u'y');
    EXPECT_EQ(ExpandDateMacro(longText), QString(300, u'x') + u"20240305"_s + QString(300, u'y'));
}

} // namespace
