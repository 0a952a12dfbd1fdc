#include "record/nubUtils.h"

#include "support/TestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray hexBytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

QString hexOf(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString iso5426(const QByteArray &bytes)
{
    return QString::fromUtf8(ISO5426ToUTF8(bytes));
}

QStringList codePoints(const QString &text)
{
    QStringList points;
    for (const char32_t c : QStringView(text).toUcs4())
        points.append(u"U+%1"_s.arg(uint(c), 4, 16, QChar(u'0')).toUpper());
    return points;
}

// Every line brought to NFC by ICU's uconv. The text goes through a file:
// read from a pipe in pieces, uconv normalises each piece on its own.
QStringList nfcLines(const QStringList &lines)
{
    testsupport::writeFile(u"nfc_input.txt"_s, lines.join(u'\n').toUtf8() + '\n');
    const auto r = testsupport::runProgram(u"uconv"_s, {u"-f"_s, u"utf-8"_s, u"-t"_s, u"utf-8"_s,
                                                        u"-x"_s, u"any-nfc"_s, u"nfc_input.txt"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QStringList out = QString::fromUtf8(r.out).split(u'\n');
    out.removeLast();
    return out;
}

// Decodes records with one run of yaz-iconv. It reads its input in blocks
// and, where a block ends between a diacritic and its letter, writes the mark
// first: each record goes in a 16-byte slot ("|" and blanks after it), so that
// no record straddles a block.
QStringList yazDecode(const char *from, const QList<QByteArray> &records)
{
    QByteArray input;
    for (const QByteArray &record : records) {
        EXPECT_LT(record.size(), 16);
        input += record + '|' + QByteArray(15 - record.size(), ' ');
    }
    const auto r = testsupport::runProgram(
        u"yaz-iconv"_s, {u"-f"_s, QString::fromLatin1(from), u"-t"_s, u"UTF-8"_s}, input);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QStringList texts;
    for (const QString &piece : QString::fromUtf8(r.out).split(u'|')) {
        qsizetype blanks = 0;
        while (blanks < piece.size() && piece.at(blanks) == u' ')
            ++blanks;
        texts.append(piece.mid(blanks));
    }
    texts.removeLast();
    return texts;
}

bool haveOracles(QString &missing)
{
    for (const QString &program : {u"yaz-iconv"_s, u"uconv"_s})
        if (!testsupport::haveProgram(program))
            missing += program + u' ';
    return missing.isEmpty();
}

QString textOfByte(const QList<ISO5426Entry> &table, char byte)
{
    for (const ISO5426Entry &e : table)
        if (e.sequence.size() == 1 && e.sequence.at(0) == byte)
            return e.text;
    return QString(QChar(char16_t(uchar(byte))));
}

// Diacritic pairs whose marks share a combining class, so that their order
// matters: the table applies the diacritic nearest the letter first (ISO 5426
// writes it last), YAZ applies them in byte order. "C0 C3 61" is U+1EA9 here
// (hook above over the circumflex) and U+1EA3 U+0302 in YAZ.
const QSet<QByteArray> kStackedDiacriticsInByteOrderInYaz = {
    hexBytes("C0C3"), hexBytes("C0C6"), hexBytes("C1C3"), hexBytes("C1C5"), hexBytes("C1C6"),
    hexBytes("C1C8"), hexBytes("C2C3"), hexBytes("C2C4"), hexBytes("C2C5"), hexBytes("C2C6"),
    hexBytes("C2C8"), hexBytes("C2CA"), hexBytes("C4C3"), hexBytes("C4C6"), hexBytes("C5C4"),
    hexBytes("C5C7"), hexBytes("C5C8"), hexBytes("C7C2"), hexBytes("C7CF"), hexBytes("C8C4"),
    hexBytes("C8C5"), hexBytes("CFC8"),
};

// Single diacritics that YAZ maps to other marks: CC is U+0312 COMBINING
// TURNED COMMA ABOVE in the table, U+0313 COMBINING COMMA ABOVE in YAZ; DD, DE
// and DF are the combining half marks U+FE20, U+FE21 and U+FE23 in the table,
// while YAZ reads DD as U+0360 COMBINING DOUBLE TILDE and drops DE and DF.
const QSet<QByteArray> kMarksUnlikeYaz = {hexBytes("CC"), hexBytes("DD"), hexBytes("DE"),
                                          hexBytes("DF")};

} // namespace

TEST(ISO5426, TableIntegrity)
{
    const QList<ISO5426Entry> table = ISO5426Table();
    ASSERT_EQ(table.size(), 516);
    QSet<QByteArray> sequences;
    for (qsizetype i = 0; i < table.size(); ++i) {
        const ISO5426Entry &e = table.at(i);
        SCOPED_TRACE(hexOf(e.sequence).toStdString());
        EXPECT_EQ(e.sequence.size() == 1, i < 68);
        EXPECT_FALSE(sequences.contains(e.sequence));
        sequences.insert(e.sequence);
        EXPECT_EQ(e.text.size(), 1);
    }

    // Every combination is the NFC of its base character followed by its
    // diacritics' marks, the last byte's first; C2 C8 is the one exception.
    if (!testsupport::haveProgram(u"uconv"_s))
        GTEST_SKIP() << "uconv (icu-devtools) not installed";
    QStringList decomposed;
    QList<const ISO5426Entry *> combined;
    for (const ISO5426Entry &e : table) {
        if (e.sequence.size() == 1)
            continue;
        QString text = textOfByte(table, e.sequence.back());
        for (qsizetype k = e.sequence.size() - 2; k >= 0; --k)
            text += textOfByte(table, e.sequence.at(k));
        decomposed.append(text);
        combined.append(&e);
    }
    ASSERT_EQ(combined.size(), 448);
    const QStringList composed = nfcLines(decomposed);
    ASSERT_EQ(composed.size(), combined.size());
    for (qsizetype i = 0; i < combined.size(); ++i) {
        const ISO5426Entry &e = *combined.at(i);
        SCOPED_TRACE(hexOf(e.sequence).toStdString());
        if (e.sequence == hexBytes("C2C8")) {
            EXPECT_EQ(codePoints(composed.at(i)), (QStringList{u"U+0308"_s, u"U+0301"_s}));
            EXPECT_EQ(e.text, u"\u0344"_s);
            continue;
        }
        EXPECT_EQ(QStringView(composed.at(i)).toUcs4().size(), 1);
        EXPECT_EQ(codePoints(e.text), codePoints(composed.at(i)));
    }
}

TEST(ISO5426, AgreesWithYazExceptWhereItDiffersByDesign)
{
    QString missing;
    if (!haveOracles(missing))
        GTEST_FAIL() << "missing " << missing.toStdString();
    // A lone diacritic stands before "q", a letter with which it has no entry.
    QList<QByteArray> inputs;
    QList<QByteArray> sequences;
    for (const ISO5426Entry &e : ISO5426Table()) {
        // C2 C8 ends in a diacritic and has its own rule (U+0344): see EdgeCases.
        if (e.sequence == hexBytes("C2C8"))
            continue;
        const bool lone = e.sequence.size() == 1 && uchar(e.sequence.at(0)) >= 0xC0 &&
                          uchar(e.sequence.at(0)) <= 0xDF;
        sequences.append(e.sequence);
        inputs.append(lone ? e.sequence + 'q' : e.sequence);
    }
    const QStringList yaz = nfcLines(yazDecode("ISO5426", inputs));
    QStringList ours;
    for (const QByteArray &input : inputs)
        ours.append(iso5426(input));
    ours = nfcLines(ours);
    ASSERT_EQ(yaz.size(), inputs.size());
    ASSERT_EQ(ours.size(), inputs.size());

    QStringList stacked;
    QStringList stackedYaz;
    int agreeing = 0;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const QByteArray &seq = sequences.at(i);
        SCOPED_TRACE(hexOf(inputs.at(i)).toStdString());
        if (kMarksUnlikeYaz.contains(seq)) {
            EXPECT_NE(ours.at(i), yaz.at(i));
        } else if (seq.size() == 3 && kStackedDiacriticsInByteOrderInYaz.contains(seq.left(2))) {
            EXPECT_NE(ours.at(i), yaz.at(i));
            // YAZ's marks are those of the table in the other order.
            const QString base = QString::fromUtf8(ISO5426ToUTF8(seq.right(1)));
            stacked.append(base + iso5426(seq.mid(0, 1)) + iso5426(seq.mid(1, 1)));
            stackedYaz.append(yaz.at(i));
        } else {
            EXPECT_EQ(codePoints(ours.at(i)), codePoints(yaz.at(i)));
            ++agreeing;
        }
    }
    EXPECT_EQ(stacked.size(), 74);
    EXPECT_EQ(nfcLines(stacked), stackedYaz);
    EXPECT_EQ(agreeing, 515 - 74 - 4);
}

TEST(ISO5426, EdgeCases)
{
    struct Case
    {
        const char *bytes;
        QString text;
    };
    const Case cases[] = {
        {"C265", u"é"_s},
        {"C0C361", u"\u1EA9"_s},
        {"C2C8", u"\u0344"_s},
        {"E1", u"Æ"_s},
        {"C2E1", u"\u01FC"_s},
        // No entry for the letter: the mark follows it, as NFC expects.
        {"C271", u"q\u0301"_s},
        {"C0C371", u"q\u0302\u0309"_s},
        {"C4E9", u"Ø\u0303"_s},
        {"D0C265", u"é\u0327"_s},
        // At the end, or before a control character or a non-sort mark, the
        // mark stays put.
        {"616263C2", u"abc\u0301"_s},
        {"C21E", u"\u0301\u001E"_s},
        {"C2884C", u"\u0301\u0098L"_s},
        {"48656C6C6F2C20776F726C642031323321", u"Hello, world 123!"_s},
        // The non-sort marks, and ANSI for a byte of no sequence.
        {"884C652089", u"\u0098Le \u009C"_s},
        {"80A4", u"€$"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(codePoints(iso5426(hexBytes(c.bytes))), codePoints(c.text));
    }

    QString text;
    int extra = -1;
    EXPECT_TRUE(LookupISO5426(0xC2, 0x65, -1, text, extra));
    EXPECT_EQ(text, u"é"_s);
    EXPECT_EQ(extra, 1);
    EXPECT_TRUE(LookupISO5426(0xC0, 0xC3, 0x61, text, extra));
    EXPECT_EQ(extra, 2);
    EXPECT_TRUE(LookupISO5426(0xC2, -1, -1, text, extra));
    EXPECT_EQ(text, u"\u0301"_s);
    EXPECT_EQ(extra, 0);
    EXPECT_FALSE(LookupISO5426(0x41, 0x42, 0x43, text, extra));
}

TEST(Ansel, AllPairsAgreeWithYazMarc8)
{
    QString missing;
    if (!haveOracles(missing))
        GTEST_FAIL() << "missing " << missing.toStdString();
    const QByteArray letters = "eoauiyeoauieoauieoauiycnEOAUIYEOAUIEOAUIEOAUIYCN";
    const QByteArray diacritics = hexBytes("E2E2E2E2E2E2E1E1E1E1E1E3E3E3E3E3E8E8E8E8E8E8F07E"
                                           "E2E2E2E2E2E2E1E1E1E1E1E3E3E3E3E3E8E8E8E8E8E8F07E");
    ASSERT_EQ(letters.size(), 48);
    QList<QByteArray> pairs;
    int found = 0;
    for (qsizetype i = 0; i < 48; ++i) {
        const QByteArray pair = QByteArray(1, diacritics.at(i)) + letters.at(i);
        pairs.append(pair);
        char latin1 = 0;
        if (Latin1FromAnselPair(uchar(pair.at(0)), uchar(pair.at(1)), latin1)) {
            ++found;
            QByteArray back;
            ASSERT_TRUE(AnselPairFromLatin1(uchar(latin1), back));
            EXPECT_EQ(back, pair);
        }
    }
    // The two tilde pairs are ASCII and never read as pairs.
    EXPECT_EQ(found, 46);
    const QStringList yaz = nfcLines(yazDecode("MARC8", pairs));
    ASSERT_EQ(yaz.size(), 48);
    for (qsizetype i = 0; i < 48; ++i) {
        SCOPED_TRACE(hexOf(pairs.at(i)).toStdString());
        EXPECT_EQ(codePoints(AnselToAnsi(pairs.at(i))), codePoints(yaz.at(i)));
    }
}

TEST(Ansel, EdgeCases)
{
    EXPECT_EQ(AnselToAnsi(hexBytes("E265")), u"é"_s);
    EXPECT_EQ(AnselToAnsi("~n"), u"~n"_s);
    EXPECT_EQ(AnselToAnsi(hexBytes("616263E2")), u"abcâ"_s);
    EXPECT_EQ(AnselToAnsi(hexBytes("4C27E2656CE16576652064E2656AE161")), u"L'élève déjà"_s);
    EXPECT_EQ(AnselToAnsi(hexBytes("E859")), u"Ÿ"_s);

    EXPECT_EQ(AnsiToAnsel(hexBytes("F1")), QByteArray("~n"));
    EXPECT_EQ(AnsiToAnsel(hexBytes("9F")), hexBytes("E859"));
    EXPECT_EQ(AnsiToAnsel(hexBytes("4CE9E87665E0")), hexBytes("4CE265E16576"
                                                              "65E161"));
    EXPECT_EQ(AnsiToAnsel("plain text"), QByteArray("plain text"));
    // A character outside the pair table is kept.
    EXPECT_EQ(AnsiToAnsel(hexBytes("E5")), hexBytes("E5"));
}

TEST(Charsets, IsLatinText)
{
    struct Case
    {
        QString text;
        bool latin;
    };
    const Case cases[] = {
        {u"$a Война и мир"_s, false},
        {u"Война и мир"_s, true},
        {u"$a résumé"_s, true},
        {u"$a Ab"_s, true},
        {u"$a 東京"_s, true},
        {u"$a 東京都"_s, false},
        {u"$a Ἰλιάς"_s, false},
        {u"$a Łódź, Ærø, Œuvres, ǅ ẞ Ꜳ ⱥ"_s, true},
        {u""_s, true},
        {u"$"_s, true},
        // Typographic punctuation and decomposed accents are not another script.
        {u"$a L’été « chaud » — enfin…"_s, true},
        {u"$a “Quoted” ‘text’ ‹x› † ‰"_s, true},
        {u"$a e\u0301\u0301\u0301"_s, true},
        {u"$a e\u0301\u0301\u0301 Ж"_s, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(IsLatinText(c.text), c.latin);
    }
}

TEST(Charsets, RemoveGraphemeJoiners)
{
    EXPECT_EQ(RemoveGraphemeJoiners(u"a\u034Fb"_s), u"ab"_s);
    EXPECT_EQ(RemoveGraphemeJoiners(u"\u034Fa\u034F\u034Fb\u034F"_s), u"ab"_s);
    EXPECT_EQ(RemoveGraphemeJoiners(u"résumé"_s), u"résumé"_s);
    EXPECT_EQ(RemoveGraphemeJoiners(QString()), QString());
}
