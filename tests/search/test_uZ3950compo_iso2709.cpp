// ISO 2709 records into entries and MARC text. Files in UTF-8 and MARC-8 are
// made by yaz-marcdump from generated MARCXML; what the imports make of them
// is checked against yaz-marcdump's own reading of the same files, brought to
// normalisation form C by uconv.

#include "search/uZ3950compo.h"

#include "iso2709/MarcUnit.h"
#include "platform/Ansi.h"
#include "platform/ClientDataSet.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"
#include "search/uZ3950compo_import_p.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>
#include <unicode/unorm2.h>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// A fresh component for each import under test: cleared, sorting its list by title with the title
// zone shown, and reading data in the given character set, so nothing from one case reaches the
// next.
std::unique_ptr<TZ3950> component(TCharset charset)
{
    auto z = std::make_unique<TZ3950>();
    z->Clear();
    z->SortResult = TSortType::byTitle;
    z->DisplayOptions.insert(TZones::oTitle);
    z->Charset = charset;
    return z;
}

// The entries' MARC texts by their 001.
QMap<QString, QString> entries(const TZ3950 &z)
{
    QMap<QString, QString> result;
    for (int i = 0; i < z.RecordList.Count(); ++i) {
        const TRecord &rec = *z.GetRecord(i);
        // Keyed by BibID, so two records with one 001 would leave only the later; the MARC text is
        // split into its lines and joined with \n, the form of yaz-marcdump's line output, so the
        // two can be compared line by line.
        result.insert(rec.BibID(), rtl::SplitListText(rec.MARC()).join(u'\n'));
    }
    return result;
}

QString xmlEscaped(QString text)
{
    // Only & and < need escaping in element text; & goes first, else the & of a fresh &lt; would
    // itself become &amp;lt;.
    return text.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s);
}

// Generated records as MARCXML: texts of several scripts, accents that NFC
// composes, a "$" in data, empty subfields, a control number with blanks.
QByteArray generatedMarcXml(int count)
{
    // The words are picked by index; the Vietnamese one is written decomposed, e followed by two
    // combining marks, so the NFC step at the end has work to do.
    static const QStringList words = {
        u"Biblioth\u00E8que"_s,
        u"\u00D6sterreich"_s,
        u"se\u00F1al"_s,
        u"na\u00EFve"_s,
        u"\u0141\u00F3d\u017A"_s,
        u"Z\u00FCrich"_s,
        u"\u0152uvres"_s,
        u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA"_s,
        u"\u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430"_s,
        u"\u4E2D\u6587"_s,
        u"\u05E9\u05DC\u05D5\u05DD"_s,
        u"Nguye\u0302\u0303n"_s,
        u"catalogue"_s,
        u"the"_s,
        u"of"_s,
    };
    QString xml = u"<collection xmlns=\"http://www.loc.gov/MARC21/slim\">"_s;
    // Takes n words starting at index seed*7 and stepping by 3, wrapping at 15: text(1, 2) takes
    // indices 7 and 10, the Greek word and then the Hebrew one.
    const auto text = [&](int seed, int n) {
        QStringList t;
        for (int i = 0; i < n; ++i)
            t << words.at((seed * 7 + i * 3) % words.size());
        return xmlEscaped(t.join(u' '));
    };
    const auto sub = [](char code, const QString &value) {
        return u"<subfield code=\""_s + QChar::fromLatin1(code) + u"\">"_s + value +
               u"</subfield>"_s;
    };
    // ind is read as two characters: "10" gives ind1 "1" and ind2 "0", and " 0" gives a blank
    // ind1.
    const auto field = [](const char *tag, const char *ind, const QString &subfields) {
        return u"<datafield tag=\""_s + QString::fromLatin1(tag) + u"\" ind1=\""_s +
               QChar::fromLatin1(ind[0]) + u"\" ind2=\""_s + QChar::fromLatin1(ind[1]) + u"\">"_s +
               subfields + u"</datafield>"_s;
    };
    for (int n = 1; n <= count; ++n) {
        xml += u"<record><leader>00000nam  2200000 a 4500</leader>"_s;
        // Each record's 001 runs from r1 to rcount; both entries and oracle use it as the key.
        xml += u"<controlfield tag=\"001\">r%1</controlfield>"_s.arg(n);
        xml +=
            u"<controlfield tag=\"008\">991231s1999    fr            000 0 fre d</controlfield>"_s;
        // For n = 1 the value is "   80000001 ", with blanks kept on both sides.
        xml += field("010", "  ", sub('a', u"   %1 "_s.arg(80000000 + n)));
        xml += field("020", "  ", sub('a', u"978%1"_s.arg(1000000000 + n)) + sub('c', u"$15.95"_s));
        xml += field("100", "1 ", sub('a', text(n, 2)) + sub('d', u"1900-1980."_s));
        // $a gets 3 to 6 words (3 + n % 4, so n = 1 gives 4), and every fifth record (5, 10 and so
        // on up to 60) also gets an empty $n.
        xml += field("245", "10",
                     sub('a', text(n + 1, 3 + n % 4)) + sub('b', text(n + 2, 2)) +
                         (n % 5 == 0 ? sub('n', QString()) : QString()) + sub('c', text(n, 1)));
        xml += field("260", "  ",
                     sub('a', u"Paris :"_s) + sub('b', text(n + 3, 2)) + sub('c', u"1999."_s));
        // Each record gets one to four 650s (1 + n % 4, so n = 3 gives 4); for i = 0 the $x seed
        // is 0, so it starts at the first word.
        for (int i = 0; i < 1 + n % 4; ++i)
            xml += field("650", " 0", sub('a', text(n + i, 2)) + sub('x', text(n * i, 1)));
        xml += u"</record>"_s;
    }
    // In NFC, as the MARC-8 import gives it: a UTF-8 file is read as it is.
    return (xml + u"</collection>"_s).normalized(QString::NormalizationForm_C).toUtf8();
}

QByteArray yazMarcdump(const QStringList &arguments, const QByteArray &input)
{
    // Passing /dev/stdin as the file argument lets the input go in through the pipe. A nonzero
    // exit is recorded as a failure, but the output is still returned.
    const ProgramResult yaz =
        runProgram(u"yaz-marcdump"_s, arguments + QStringList{u"/dev/stdin"_s}, input);
    EXPECT_EQ(yaz.exitCode, 0) << yaz.err.toStdString();
    return yaz.out;
}

// yaz-marcdump's lines of an ISO 2709 file in NFC, by 001, without leaders:
// its data read from the set named (yaz-marcdump's name), else as UTF-8.
QMap<QString, QString> oracle(const QByteArray &iso, const QString &from)
{
    // Without a set name the bytes are printed as they are; with one, -f and -t have yaz-marcdump
    // convert them to UTF-8 first.
    QStringList arguments{u"-o"_s, u"line"_s};
    if (!from.isEmpty())
        arguments = QStringList{u"-f"_s, from, u"-t"_s, u"UTF-8"_s} + arguments;
    const QByteArray lines = yazMarcdump(arguments, iso);
    // uconv -x nfc composes the dump, so its accents match those of imports that give NFC text.
    const ProgramResult nfc = runProgram(
        u"uconv"_s, {u"-f"_s, u"utf-8"_s, u"-t"_s, u"utf-8"_s, u"-x"_s, u"nfc"_s}, lines);
    EXPECT_EQ(nfc.exitCode, 0) << nfc.err.toStdString();
    QMap<QString, QString> result;
    // Records are separated by blank lines. The first line of each is the leader, which is
    // dropped, and the next must be the 001, whose text after "001 " keys the record: "001 r12"
    // gives r12.
    for (const QString &block : QString::fromUtf8(nfc.out).split(u"\n\n"_s, Qt::SkipEmptyParts)) {
        QStringList record = block.split(u'\n', Qt::SkipEmptyParts);
        record.removeFirst();
        result.insert(rtl::Trim(record.first().mid(4)), record.join(u'\n'));
    }
    return result;
}

QMap<QString, QString> oracle(const QByteArray &iso, bool marc8)
{
    // true reads the data as MARC-8; false leaves the set name empty, so the data is read as
    // UTF-8.
    return oracle(iso, marc8 ? u"MARC-8"_s : QString());
}

// Record for record, the first line that differs.
::testing::AssertionResult sameRecords(const QMap<QString, QString> &got,
                                       const QMap<QString, QString> &expected)
{
    // A missing or extra record is reported by listing both key sets before any line is compared.
    if (got.keys() != expected.keys())
        return ::testing::AssertionFailure()
               << "records " << got.keys().join(u' ').toStdString() << " instead of "
               << expected.keys().join(u' ').toStdString();
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QStringList want = it.value().split(u'\n');
        const QStringList have = got.value(it.key()).split(u'\n');
        // Lines are compared up to the length of the longer record. QStringList::value gives an
        // empty string past the end, so a missing line shows as "", and the reported number counts
        // from 1.
        for (qsizetype i = 0; i < std::max(want.size(), have.size()); ++i)
            if (want.value(i) != have.value(i))
                return ::testing::AssertionFailure()
                       << "record " << it.key().toStdString() << ", line " << i + 1 << ": \""
                       << have.value(i).toStdString() << "\" instead of \""
                       << want.value(i).toStdString() << '"';
    }
    return ::testing::AssertionSuccess();
}

bool haveOracles()
{
    // Tests that need both programs skip, rather than fail, when either one is absent.
    return haveProgram(u"yaz-marcdump"_s) && haveProgram(u"uconv"_s);
}

// An indexed file, ready to be read.
void index(TMarc_List &list, const QString &path)
{
    list.LoadFromFile(path);
    // The loop polls every millisecond until percent reports MarcIndexDone, so the reads that
    // follow see the whole index.
    while (list.percent.load() != MarcIndexDone)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// ISO 2709 bytes of records in yaz-marcdump's line form, written as they are.
QByteArray isoOfLines(const QByteArray &lines)
{
    // No -f or -t is given, so the bytes of the lines reach the ISO 2709 file unconverted and a
    // test can place any byte in a field.
    return yazMarcdump({u"-i"_s, u"line"_s, u"-o"_s, u"marc"_s}, lines);
}

} // namespace

// ---------------------------------------------------------------------------
// What the imports make of a file

TEST(ImportISO2709, UTF8AndMarc8FilesGiveTheTextYazReads)
{
    if (!haveOracles())
        GTEST_SKIP() << "yaz-marcdump and uconv are needed";
    // Sixty records, so every n % 4 and n % 5 variant of the generator occurs several times.
    const QByteArray marcxml = generatedMarcXml(60);
    struct Case
    {
        const char *what;
        TCharset charset;
        QStringList toIso;
        bool marc8;
    };
    // The MARC-8 file is written by converting the UTF-8 MARCXML on output; the oracle then reads
    // it back from MARC-8.
    const QList<Case> cases = {
        {"UTF-8", TCharset::UTF8, {u"-i"_s, u"marcxml"_s, u"-o"_s, u"marc"_s}, false},
        {"MARC-8",
         TCharset::MARC8,
         {u"-i"_s, u"marcxml"_s, u"-o"_s, u"marc"_s, u"-f"_s, u"UTF-8"_s, u"-t"_s, u"MARC-8"_s},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray iso = yazMarcdump(c.toIso, marcxml);
        const QMap<QString, QString> expected = oracle(iso, c.marc8);
        // All 60 records must survive yaz-marcdump's own reading, else the comparisons below would
        // check fewer.
        ASSERT_EQ(expected.size(), 60);
        if (c.marc8) {
            // MARC-8 reaches Greek, Cyrillic, Chinese and Hebrew through escape sequences, so an
            // ESC byte shows that the generated words made the file switch sets.
            ASSERT_NE(iso.indexOf('\x1B'), -1) << "the file should switch character sets";
        }

        writeFile(u"records.mrc"_s, iso);
        TMarc_List list;
        index(list, u"records.mrc"_s);
        auto indexed = component(c.charset);
        // A limit of 0 imports every record (see the limit test), and false runs no scripts.
        indexed->LoadFromISO2709({}, 0, list, false);
        EXPECT_EQ(indexed->RecordCount, 60u);
        EXPECT_TRUE(sameRecords(entries(*indexed), expected));

        // The import to MARC text: each record of the index decoded alone.
        import::Iso2709Reader reader(c.charset, import::Iso2709Road::Indexed);
        TMarc_List::Window window;
        QMap<QString, QString> texts;
        // Record numbers run from 1 to GetCount inclusive.
        for (qint64 number = 1; number <= list.GetCount(); ++number) {
            TCustomNotice notice;
            import::DecodedRecord record;
            reader.decode(notice, list.GetRawBytes(number, window), record);
            const QStringList &lines = record.lines;
            ASSERT_FALSE(lines.isEmpty());
            // Keyed the way the oracle keys its records: the first line is the 001.
            texts.insert(rtl::Trim(lines.first().mid(4)), lines.join(u'\n'));
        }
        EXPECT_TRUE(sameRecords(texts, expected));

        auto inMemory = component(c.charset);
        // The in-memory road takes the ISO 2709 bytes directly, without the index; 0 again means
        // no limit.
        inMemory->LoadFromISO2709WithNoCount(iso, 0);
        EXPECT_TRUE(sameRecords(entries(*inMemory), expected));
    }
}

TEST(ImportISO2709, TheIndexedImportStopsBeforeTheRecordNumberedLimit)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    QByteArray lines;
    // Twenty records, r1 to r20, each holding only a 001 and a 245.
    for (int n = 1; n <= 20; ++n)
        lines += "00000nam  2200000 a 4500\n001 r" + QByteArray::number(n) + "\n245 00 $a Title " +
                 QByteArray::number(n) + "\n\n";
    writeFile(u"twenty.mrc"_s, isoOfLines(lines));
    TMarc_List list;
    index(list, u"twenty.mrc"_s);
    struct Case
    {
        int limit;
        int expected;
    };
    // The limit names the record the import stops before: 11 keeps 10, 1 keeps none, 0 means no
    // limit, and 25, past the end, keeps all 20.
    for (const Case c : {Case{11, 10}, Case{1, 0}, Case{0, 20}, Case{25, 20}}) {
        SCOPED_TRACE(c.limit);
        auto z = component(TCharset::UTF8);
        QList<int> shown;
        // Called for each record displayed; the number of calls must match the number of records
        // kept, one call per record.
        z->OnDisplayRecord = [&](TZ3950 *) { shown << z->RecordList.Count(); };
        z->LoadFromISO2709({}, c.limit, list, false);
        EXPECT_EQ(z->RecordList.Count(), c.expected);
        EXPECT_EQ(shown.size(), c.expected);
        // The records kept are the first ones in file order.
        for (int n = 1; n <= c.expected; ++n)
            EXPECT_TRUE(entries(*z).contains(u"r%1"_s.arg(n)));
    }
}

TEST(ImportISO2709, AFailingRecordIsLoggedWithIts001AndTheOthersAreImported)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    // The clock is fixed so that the name of the error log, which is built from it, is known
    // below.
    FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 41, 12)));
    // The second record ends a subfield with a diacritic that has no letter.
    const QByteArray iso = isoOfLines("00000nam  2200000 a 4500\n001 good-1\n245 00 $a caf\xe2"
                                      "e\n\n"
                                      "00000nam  2200000 a 4500\n001 bad-2\n245 00 $a abc\xe8 $b "
                                      "def\n\n"
                                      "00000nam  2200000 a 4500\n001 good-3\n245 00 $a Gr\xe8u\xc7"
                                      "e\n\n");
    writeFile(u"three.mrc"_s, iso);
    TMarc_List list;
    index(list, u"three.mrc"_s);
    RecordingMessageSink sink;
    auto z = component(TCharset::MARC8);
    // The bad record is left out, and the other two are still decoded and imported.
    z->LoadFromISO2709({}, 0, list, false);
    EXPECT_EQ(entries(*z),
              (QMap<QString, QString>{{u"good-1"_s, u"001 good-1\n245 00 $a caf\u00E9"_s},
                                      {u"good-3"_s, u"001 good-3\n245 00 $a Gr\u00FC\u00DFe"_s}}));

    // The name takes the clock down to the minute: 2024-03-05 09:41:12 gives _2024_03_05_09_41,
    // with the 12 seconds dropped.
    const QString file = QDir(program::Folder()).filePath(u"import_errors_2024_03_05_09_41.txt"_s);
    EXPECT_EQ(sink.messages(), QStringList{u"Import errors logged in "_s + file});
    // One line per failing record, ending in \r\n, naming the record by its 001 and the field that
    // failed.
    EXPECT_EQ(QString::fromUtf8(readFile(file)),
              u"Error BibID: bad-2 : Error marc8 decoding in field 245\r\n"_s);
}

TEST(ImportISO2709, ScriptsRunOnTheRecordsWhenAsked)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    // The scripts are copied into cfg, which CfgFilePath points at below, so the profile finds
    // them there.
    QDir().mkpath(u"cfg"_s);
    for (const QString &name : {u"T_refuse.xml"_s, u"T_second.xml"_s})
        ASSERT_TRUE(QFile::copy(dataPath(u"search/"_s + name), u"cfg/"_s + name));
    writeFile(u"two.mrc"_s, isoOfLines("00000nam  2200000 a 4500\n001 kept\n245 00 $a Book\n\n"
                                       "00000nam  2200000 a 4500\n001 refused\n245 00 $a "
                                       "Titre\n\n"));
    TMarc_List list;
    index(list, u"two.mrc"_s);
    for (const bool transform : {false, true}) {
        SCOPED_TRACE(transform);
        auto z = component(TCharset::UTF8);
        z->CfgFilePath = QDir(u"cfg"_s).absolutePath();
        z->Notice->CfgTable()->LoadFromFile(dataPath(u"search/transform_profiles.xml"_s));
        // Both runs load the same profile; only the last argument of LoadFromISO2709 decides
        // whether its scripts run.
        ASSERT_TRUE(z->LoadFromProfile(u"REFUSE"_s));
        z->LoadFromISO2709({}, 0, list, transform);
        const QMap<QString, QString> got = entries(*z);
        // Without scripts both records are kept as written; with them, "refused" is dropped and
        // "kept" gains a 590.
        if (!transform) {
            EXPECT_EQ(got.keys(), (QStringList{u"kept"_s, u"refused"_s}));
        } else {
            EXPECT_EQ(got.keys(), QStringList{u"kept"_s});
            EXPECT_TRUE(got.value(u"kept"_s).contains(u"590    $a added"_s))
                << got.value(u"kept"_s).toStdString();
        }
    }
}

// ---------------------------------------------------------------------------
// Text held in memory

TEST(ImportISO2709, InMemoryTextIsCutAtRecordEnds)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    const QByteArray one = isoOfLines("00000nam  2200000 a 4500\n001 one\n245 00 $a One\n\n");
    const QByteArray two = isoOfLines("00000nam  2200000 a 4500\n001 two\n245 00 $a Two\n\n");
    RecordingMessageSink sink;
    auto z = component(TCharset::UTF8);
    QList<int> numbers;
    // Blank lines before a record, an empty record between two record ends,
    // a record that is not ISO 2709 and text after the last record end.
    z->LoadFromISO2709WithNoCount("\r\n" + one + "\x1D" + "garbage\x1D" + two + "00042nam  22", 0);
    // Only the two whole records come through; the empty record, the garbage and the trailing
    // fragment give no entry.
    EXPECT_EQ(entries(*z).keys(), (QStringList{u"one"_s, u"two"_s}));
    // The log file's path is the first message with its fixed prefix cut off.
    const QString file =
        sink.messages().value(0).mid(QStringLiteral("Import errors logged in ").size());
    ASSERT_TRUE(QFile::exists(file)) << sink.messages().join(u'|').toStdString();
    // A failing record with no 001 is named by its position, as "(record 2)".
    EXPECT_TRUE(QString::fromUtf8(readFile(file)).startsWith(u"Error BibID: (record 2) : "_s));

    // The limit counts records.
    auto limited = component(TCharset::UTF8);
    // Here a limit of 1 keeps one record, whereas the indexed import's limit of 1 keeps none.
    limited->LoadFromISO2709WithNoCount(one + two, 1);
    EXPECT_EQ(entries(*limited).keys(), QStringList{u"one"_s});
}

TEST(ImportISO2709, AMarc8ErrorEndsTheInMemoryImport)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    const QByteArray iso = isoOfLines("00000nam  2200000 a 4500\n001 one\n245 00 $a One\n\n"
                                      "00000nam  2200000 a 4500\n001 two\n245 00 $a Tw\xe8\n\n"
                                      "00000nam  2200000 a 4500\n001 three\n245 00 $a Three\n\n");
    RecordingMessageSink sink;
    auto z = component(TCharset::MARC8);
    z->LoadFromISO2709WithNoCount(iso, 0);
    // Unlike the indexed import, which logs a failing record and goes on, this road stops at the
    // second record, so "three" is never read, and the sink gets the bare error rather than a log
    // file's name.
    EXPECT_EQ(entries(*z).keys(), QStringList{u"one"_s});
    EXPECT_EQ(sink.messages(), QStringList{u"Error marc8 decoding"_s});
}

TEST(ImportISO2709, TheCharacterSetDecidesHowTheDataIsRead)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    const auto record = [](const QByteArray &title) {
        // One record, c1, whose 245 $a holds the title bytes unconverted.
        return isoOfLines("00000nam  2200000 a 4500\n001 c1\n245 00 $a " + title + "\n\n");
    };
    struct Case
    {
        const char *what;
        TCharset charset;
        QByteArray title;
        QString expected;
    };
    // A single byte that is not valid UTF-8 makes the whole text read as ANSI, and the UTF8_MARC8
    // set reads its data as MARC-8.
    const QList<Case> cases = {
        {"UTF-8", TCharset::UTF8, "Z\xc3\xbcrich \xc5\x81\xc3\xb3\x64\xc5\xba",
         u"Z\u00FCrich \u0141\u00F3d\u017A"_s},
        {"UTF-8 that is not: read as ANSI", TCharset::UTF8, "Z\xfcrich \x8c",
         u"Z\u00FCrich \u0152"_s},
        {"ANSI", TCharset::ISO88591, "\x8cuvres \x80 5", u"\u0152uvres \u20AC 5"_s},
        {"ISO 5426", TCharset::ISO5426, "Z\xc9urich", u"Z\u00FCrich"_s},
        {"MARC-8, composed", TCharset::MARC8, "Z\xe8urich \xa1\xe2od\xe2z",
         u"Z\u00FCrich \u0141\u00F3d\u017A"_s},
        {"MARC-8 of a UTF-8 profile", TCharset::UTF8_MARC8, "Z\xe8urich", u"Z\u00FCrich"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto z = component(c.charset);
        z->LoadFromISO2709WithNoCount(record(c.title), 0);
        // ISO 5426 is not composed by this import: compared in NFC.
        EXPECT_EQ(entries(*z).value(u"c1"_s).normalized(QString::NormalizationForm_C),
                  u"001 c1\n245 00 $a "_s + c.expected);
    }
}

// A record in MARC-8 and one in ANSI come to one entry by every road that
// reads their set so: the imports of an indexed file, of a text in memory
// and (ANSI) of a file read whole, and a Z39.50 search, whose MARC-8 records
// YAZ converts to UTF-8 on the way (as yaz-marcdump converts this one). Each
// entry is yaz-marcdump's reading of the record.
TEST(ImportISO2709, AMarc8AndAnAnsiRecordGiveOneEntryByEveryRoad)
{
    if (!haveOracles())
        GTEST_SKIP() << "yaz-marcdump and uconv are needed";
    struct Case
    {
        const char *what;
        TCharset charset;
        QByteArray lines;
        QString yazSet;
        bool wholeFile; // the whole-file import reads the set
    };
    const QList<Case> cases = {
        {"MARC-8", TCharset::MARC8,
         "00000nam  2200000 a 4500\n001 m1\n245 10 $a Z\xe8urich \xa1\xe2od\xe2z $b "
         "Biblioth\xe1"
         "eque\n650  0 $a \xe2"
         "Ecole $x na\xe8ive\n\n",
         u"MARC-8"_s, false},
        {"ANSI", TCharset::ANSI,
         "00000nam  2200000 a 4500\n001 a1\n245 10 $a \x8cuvres \x80 5 $c na\xefve\n"
         "650  0 $a \xc9"
         "cole fran\xe7"
         "aise \x84\x93\x96\x9c\n\n",
         u"CP1252"_s, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each road below must give the one record that yaz-marcdump reads, converting from the
        // set in yazSet (CP1252 for the ANSI case).
        const QByteArray iso = isoOfLines(c.lines);
        const QMap<QString, QString> expected = oracle(iso, c.yazSet);
        ASSERT_EQ(expected.size(), 1);

        writeFile(u"road.mrc"_s, iso);
        TMarc_List list;
        index(list, u"road.mrc"_s);
        auto indexed = component(c.charset);
        indexed->LoadFromISO2709({}, 0, list, false);
        EXPECT_TRUE(sameRecords(entries(*indexed), expected)) << "indexed file";

        auto inMemory = component(c.charset);
        inMemory->LoadFromISO2709WithNoCount(iso, 0);
        EXPECT_TRUE(sameRecords(entries(*inMemory), expected)) << "text in memory";

        // Only the ANSI case goes through the whole-file import, as wholeFile marks.
        if (c.wholeFile) {
            auto whole = component(c.charset);
            QString result;
            whole->LoadISO2709File(u"road.mrc"_s, 0, result, nullptr, false);
            EXPECT_TRUE(sameRecords(entries(*whole), expected)) << "file read whole";
        }

        auto searched = component(c.charset);
        searched->PreferredSyntax = u"ISO2709"_s;
        // On the search road a MARC-8 record arrives already converted to UTF-8, while an ANSI
        // record arrives as its own bytes.
        const QByteArray fetched =
            c.charset == TCharset::MARC8
                ? yazMarcdump({u"-f"_s, u"MARC-8"_s, u"-t"_s, u"UTF-8"_s, u"-o"_s, u"marc"_s}, iso)
                : iso;
        QString leader;
        // DecodeFetchedRecord returns the record's lines and fills leader; AddRecordToDisplayList
        // then turns them into the entry compared below.
        QStringList lines = searched->DecodeFetchedRecord(fetched, leader);
        searched->AddRecordToDisplayList(std::move(lines), leader, 0);
        EXPECT_TRUE(sameRecords(entries(*searched), expected)) << "Z39.50 search";
    }
}

// The UTF-8 step reads a record straight into its text: the byte reading's
// text decoded whole (as ANSI when it is no UTF-8, or when a tag holds a line
// end), composed by the whole-file import. What was read stays at hand for
// error messages.
TEST(Iso2709Reader, TheUtf8StepGivesTheByteReadingDecodedWhole)
{
    // Records written by the record model, then given bytes of their own.
    const auto record = [](const QString &title, const QByteArray &from = {},
                           const QByteArray &to = {}) {
        TCustomNotice notice;
        notice.SetLeader(u"00000nam a2200000 a 4500"_s);
        // The tag 2Q6 is there so that its bytes can be replaced after the record is written.
        QStringList lines = {u"001 c1"_s, u"2Q6 10 $a x"_s, u"245 10 $a "_s + title};
        QByteArray bytes = notice.ISO2709(nullptr, lines, true);
        // Each replacement keeps the byte length ("Zyrich" becomes "Z\xFCrich", "2Q6" becomes
        // "2\r6"), so the lengths written in the record still fit.
        return from.isEmpty() ? bytes : bytes.replace(from, to);
    };
    struct Case
    {
        const char *what;
        QByteArray record;
    };
    const QList<Case> cases = {
        {"letters and marks to compose, a character beyond the plane",
         record(u"Nguye\u0302\u0303n \u00C5ngstr\u00F6m \U0001F600 \u4E2D\u6587"_s)},
        {"the replacement character and a dollar", record(u"A \uFFFD B $15"_s)},
        {"a byte that is no UTF-8", record(u"Zyrich"_s, "Zyrich", "Z\xFCrich")},
        {"a tag holding a line end", record(u"Z\u00FCrich"_s, "2Q6", "2\r6")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TCustomNotice byBytes;
        QString expectedLeader;
        const QByteArray bytes = byBytes.ISO2709DecodeBytes(expectedLeader, c.record);
        // The expected text is the byte reading decoded as UTF-8, or as ANSI when it is not valid
        // UTF-8.
        const QString expected = ansi::decodeUtf8OrAnsi(bytes);
        for (const auto road : {import::Iso2709Road::Indexed, import::Iso2709Road::WholeFile}) {
            import::Iso2709Reader reader(TCharset::UTF8, road);
            TCustomNotice notice;
            import::DecodedRecord record;
            reader.decode(notice, c.record, record);
            const QString text = record.lines.join(u"\r\n"_s);
            // Only the whole-file road composes to NFC; the indexed road leaves combining marks as
            // they came.
            EXPECT_EQ(text, road == import::Iso2709Road::WholeFile
                                ? expected.normalized(QString::NormalizationForm_C)
                                : expected);
            EXPECT_EQ(record.leader, expectedLeader);
            // The reading kept for error messages is the byte reading's text, with lines ended by
            // \r\n.
            EXPECT_TRUE(reader.lastReading().startsWith(u"001 c1\r\n"_s));
        }
    }
}

// ---------------------------------------------------------------------------
// A file read whole

TEST(LoadISO2709File, GivesTheRecordsTextsAndEntries)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    const QByteArray iso =
        isoOfLines("00000nam  2200000 a 4500\n001 f1\n245 00 $a Z\xc3\xbcrich\n\n"
                   "00000nam  2200000 a 4500\n245 00 $a No number\n\n");
    writeFile(u"whole.mrc"_s, iso);
    auto z = component(TCharset::UTF8);
    QString result;
    QStringList log;
    z->LoadISO2709File(u"whole.mrc"_s, 0, result, &log, false);
    // Records are joined by \r\n with a blank line between them; the record with no 001 still
    // appears in the result.
    EXPECT_EQ(result, u"001 f1\r\n245 00 $a Z\u00FCrich\r\n\r\n245 00 $a No number"_s);
    // The record without a 001 also goes to the log, as its lines followed by a line of stars, and
    // it still counts in RecordList.
    EXPECT_EQ(log, (QStringList{u"245 00 $a No number"_s, u"***************************"_s}));
    EXPECT_EQ(z->RecordList.Count(), 2);

    // A byte-order mark makes the file UTF-8 whatever the character set.
    writeFile(u"bom.mrc"_s, "\xEF\xBB\xBF" + iso);
    auto ansi = component(TCharset::ANSI);
    // With the byte-order mark in front, an ANSI component reads the file as UTF-8, and a limit of
    // 1 keeps only the first record.
    ansi->LoadISO2709File(u"bom.mrc"_s, 1, result, nullptr, false);
    EXPECT_EQ(result, u"001 f1\r\n245 00 $a Z\u00FCrich"_s);
}

TEST(LoadISO2709File, SortsTheLinesWhenAsked)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    // The file's fields are stored out of order: 245 before 001.
    writeFile(u"unsorted.mrc"_s,
              isoOfLines("00000nam  2200000 a 4500\n245 00 $a Title\n001 s1\n\n"));
    for (const bool sort : {false, true}) {
        SCOPED_TRACE(sort);
        auto z = component(TCharset::UTF8);
        QString result;
        z->LoadISO2709File(u"unsorted.mrc"_s, 0, result, nullptr, sort);
        // Unsorted, the lines keep the file's order, 245 first; sorted, 001 comes first.
        EXPECT_EQ(result, sort ? u"001 s1\r\n245 00 $a Title"_s : u"245 00 $a Title\r\n001 s1"_s);
    }
}

TEST(LoadISO2709File, AFileThatCannotBeReadIsReported)
{
    RecordingMessageSink sink;
    auto z = component(TCharset::UTF8);
    QString result = u"old"_s;
    // The result is cleared even though it held "old", one message is sent, and no record is
    // added.
    z->LoadISO2709File(u"missing.mrc"_s, 0, result, nullptr, false);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(sink.messages().size(), 1);
    EXPECT_EQ(z->RecordList.Count(), 0);
}

// A text is composed as ICU composes it (normalisation form C), whichever
// character it holds and wherever: each character of the Basic Multilingual
// Plane alone, after a letter it may compose with, and before a combining
// mark of the lowest class, past the first 8 characters of a line; and
// characters beyond that plane.
TEST(ComposeNfc, EveryCharacterIsComposedAsIcuComposesIt)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *nfc = unorm2_getNFCInstance(&status);
    ASSERT_TRUE(U_SUCCESS(status));
    const auto icu = [nfc](const QString &text) {
        UErrorCode error = U_ZERO_ERROR;
        // Leaves room for text that grows when composed: four UTF-16 units for each input unit,
        // plus 8.
        std::u16string out(size_t(text.size()) * 4 + 8, u'\0');
        const int32_t length =
            unorm2_normalize(nfc, reinterpret_cast<const UChar *>(text.utf16()),
                             int32_t(text.size()), out.data(), int32_t(out.size()), &error);
        EXPECT_TRUE(U_SUCCESS(error));
        return QString(reinterpret_cast<const QChar *>(out.data()), length);
    };
    QStringList texts = {u"x \U0001D15E y"_s, u"Titre \U0001D157\U0001D165"_s,
                         u"\u1100\u1161\u11A8 et \uF900"_s, u"e\u0301\u0327 \u0301e"_s};
    // Every Basic Multilingual Plane character from space upward; surrogates are skipped because
    // they cannot stand alone.
    for (char32_t c = 0x20; c <= 0xFFFF; ++c) {
        if (QChar::isSurrogate(c))
            continue;
        const QChar ch{char16_t(c)};
        // Each character appears three times: alone, after the e that ends "Titre de la notice "
        // (at index 20), and between "Titre " and U+0334.
        texts << QString(ch) << u"Titre de la notice e"_s + ch + u" fin"_s
              << u"Titre "_s + ch + QChar(0x0334);
    }
    QStringList wrong;
    for (const QString &text : std::as_const(texts)) {
        // ComposeNfc works in place, so it is given a copy, and the untouched text goes to ICU for
        // comparison.
        QString composed = text;
        import::ComposeNfc(composed);
        if (composed != icu(text))
            wrong << text;
    }
    // The report gives the count of failing texts and the first ten of them.
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " texts, the first: "
                                 << wrong.mid(0, 10).join(u" | "_s).toStdString();
}
