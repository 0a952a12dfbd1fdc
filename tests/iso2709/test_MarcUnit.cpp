// The ISO 2709 file indexer and the raw record parser. Record bytes come from
// tests/data/iso2709/three_records.mrc, written by yaz-marcdump from the
// .line file beside it; yaz-marcdump also serves as the oracle for record
// offsets and field contents.

#include "iso2709/MarcUnit.h"

#include "platform/Ansi.h"
#include "platform/ConvertError.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// The three records of the fixture, each ending with its record terminator.
std::vector<QByteArray> fixtureRecords()
{
    const QByteArray all = readData(u"iso2709/three_records.mrc"_s);
    std::vector<QByteArray> records;
    qsizetype from = 0;
    for (qsizetype end; (end = all.indexOf('\x1d', from)) >= 0; from = end + 1)
        records.push_back(all.mid(from, end + 1 - from));
    return records;
}

// Waits until the list says indexing has ended; false after a deadline that
// only a hang reaches.
bool waitForEnd(const TMarc_List &list)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangMs);
    while (list.percent.load() != MarcIndexDone) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<TMarcPos> entries(const TMarc_List &list)
{
    std::vector<TMarcPos> result;
    TMarcPos pos;
    for (qsizetype i = 0; list.marcindex.at(i, pos); ++i)
        result.push_back(pos);
    return result;
}

std::vector<qint64> starts(const TMarc_List &list)
{
    std::vector<qint64> result;
    for (const TMarcPos &pos : entries(list))
        result.push_back(pos.start);
    return result;
}

// Indexes bytes written to a file and waits for the end.
void indexBytes(TMarc_List &list, const QByteArray &bytes, const QString &name = u"in.mrc"_s)
{
    writeFile(name, bytes);
    list.LoadFromFile(name);
    ASSERT_TRUE(waitForEnd(list)) << "indexing did not end";
}

// A file large enough that indexing is still running right after LoadFromFile:
// the fixture's records repeated, CR LF between them. Returns the records.
std::vector<QByteArray> writeLargeFile(const QString &name, int repeats)
{
    const std::vector<QByteArray> base = fixtureRecords();
    std::vector<QByteArray> records;
    QByteArray bytes;
    bytes.reserve(repeats * 600);
    for (int i = 0; i < repeats; ++i) {
        for (const QByteArray &r : base) {
            records.push_back(r);
            bytes += r + "\r\n";
        }
    }
    writeFile(name, bytes);
    return records;
}

// Returns once the scan has handed out its first entries (or has ended), so
// that what follows happens while it runs.
void waitUntilUnderWay(const TMarc_List &list)
{
    while (list.GetCount() == 0 && list.percent.load() != MarcIndexDone)
        std::this_thread::yield();
}

// Every entry indexed so far is one of the file's records, in file order.
void expectIndexedPrefix(const TMarc_List &list, const std::vector<QByteArray> &records)
{
    const int count = list.GetCount();
    ASSERT_LE(size_t(count), records.size());
    for (int i = 1; i <= count; ++i)
        ASSERT_EQ(ansi::encode(list.GetRaw(i)), records[size_t(i - 1)]) << "record " << i;
}

} // namespace

// ---------------------------------------------------------------------------
// Offsets

TEST(MarcUnitIndex, RecordStartsSkipGarbageBlanksCrLfAndNulBytes)
{
    const std::vector<QByteArray> r = fixtureRecords();
    ASSERT_EQ(r.size(), 3u);
    const qint64 n0 = r[0].size(), n1 = r[1].size();
    struct Case
    {
        const char *name;
        QByteArray bytes;
        std::vector<qint64> expected;
    };
    const Case cases[] = {
        {"back to back", r[0] + r[1] + r[2], {0, n0, n0 + n1}},
        {"garbage first", "xyz!? garbage\r\n" + r[0], {15}},
        {"blanks between", r[0] + "    " + r[1], {0, n0 + 4}},
        {"CR LF between and after", r[0] + "\r\n" + r[1] + "\r\n", {0, n0 + 2}},
        {"lone LF and CR", r[0] + "\n\r" + r[1], {0, n0 + 2}},
        {"NUL bytes between", r[0] + QByteArray(500, '\0') + r[1], {0, n0 + 500}},
        {"record length 00000 first", "00000" + r[1], {5}},
        {"NUL bytes in a length", QByteArray("00\0\0\0", 5) + r[1], {5}},
        {"non-digit length", "0012a" + r[1], {5}},
        {"length below a leader", "00024\r\n" + r[1], {7}},
        {"short digits after the last record", r[0] + "12", {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMarc_List list;
        indexBytes(list, c.bytes);
        EXPECT_EQ(starts(list), c.expected);
        EXPECT_EQ(list.GetCount(), int(c.expected.size()));
    }
}

TEST(MarcUnitIndex, MalformedFilesEndWithin2Seconds)
{
    const std::vector<QByteArray> r = fixtureRecords();
    struct Case
    {
        const char *name;
        QByteArray bytes;
        int count;
    };
    const Case cases[] = {
        {"empty file", QByteArray(), 0},
        {"00000 only", "00000", 0},
        {"00000 repeated", QByteArray("00000").repeated(10000), 0},
        {"NUL bytes only", QByteArray(3 << 20, '\0'), 0},
        {"CR LF only", QByteArray("\r\n").repeated(1000), 0},
        {"fewer than five bytes", "0123", 0},
        {"truncated tail", r[0] + r[1].left(30), 2},
        {"length past the end", r[0] + "\r\n99999 and no more", 2},
        {"only a leader's worth", r[1].left(24), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMarc_List list;
        indexBytes(list, c.bytes);
        EXPECT_EQ(list.GetCount(), c.count);
    }
}

// A record that runs past the end of the file is handed out as far as it goes,
// so that the import reports it instead of losing it silently.
TEST(MarcUnitIndex, TruncatedLastRecordIsIndexedAsFarAsItGoes)
{
    const std::vector<QByteArray> r = fixtureRecords();
    TMarc_List list;
    indexBytes(list, r[0] + r[1].left(30));
    const std::vector<TMarcPos> e = entries(list);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].start, r[0].size());
    EXPECT_EQ(e[1].length, r[1].size());
    EXPECT_EQ(ansi::encode(list.GetRaw(2)), r[1].left(30));
}

TEST(MarcUnitIndex, StartsAndLengthsEqualYazMarcdump)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is not installed";
    const std::vector<QByteArray> r = fixtureRecords();
    const QByteArray bytes =
        "junk before\r\n" + r[0] + "   \r\n" + r[1] + "\r\n\r\n  " + r[2] + "\r\n";
    TMarc_List list;
    indexBytes(list, bytes, u"yaz.mrc"_s);

    // yaz-marcdump exits with 5 after skipping bytes; its offsets are what count.
    const ProgramResult yaz = runProgram(u"yaz-marcdump"_s, {u"-p"_s, u"yaz.mrc"_s});
    ASSERT_TRUE(yaz.started);
    const QString out = QString::fromUtf8(yaz.out);
    std::vector<qint64> yazStarts;
    const QRegularExpression offset(u"<!-- Record \\d+ offset (\\d+) "_s);
    for (auto it = offset.globalMatch(out); it.hasNext();)
        yazStarts.push_back(it.next().captured(1).toLongLong());
    ASSERT_EQ(yazStarts.size(), 3u) << out.toStdString();

    EXPECT_EQ(starts(list), yazStarts);
    const std::vector<TMarcPos> e = entries(list);
    for (size_t i = 0; i < e.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e[i].length, bytes.mid(e[i].start, 5).toLongLong());
        EXPECT_EQ(ansi::encode(list.GetRaw(qint64(i + 1))), r[i]);
    }
}

// ---------------------------------------------------------------------------
// GetRaw, Find, Add, Clear

TEST(MarcUnitList, GetRawGivesOneCharacterPerByteUpToTheFirstNul)
{
    const std::vector<QByteArray> r = fixtureRecords();
    QByteArray withNul = r[1];
    withNul[30] = '\0';
    TMarc_List list;
    indexBytes(list, r[0] + withNul);

    const QString first = list.GetRaw(1);
    // Accented letters are two UTF-8 bytes, so two characters here.
    EXPECT_EQ(first.size(), r[0].size());
    EXPECT_TRUE(first.contains(u"Les misÃ©rables"_s));
    EXPECT_EQ(ansi::encode(first), r[0]);
    EXPECT_EQ(ansi::encode(list.GetRaw(2)), r[1].left(30));
    EXPECT_EQ(list.GetRaw(0), QString());
    EXPECT_EQ(list.GetRaw(3), QString());

    TMarc_List empty;
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.GetRaw(1), QString());
}

TEST(MarcUnitList, RecordsReadThroughAWindowAreTheRecordsReadOneByOne)
{
    // More than a window's worth (1 MB), so that reads cross its end; the
    // last record holds a NUL.
    const std::vector<QByteArray> records = writeLargeFile(u"large.mrc"_s, 4000);
    QByteArray bytes = readFile(u"large.mrc"_s);
    const qsizetype nulAt = bytes.size() - 2 - records.back().size() + 40;
    bytes[nulAt] = '\0';
    TMarc_List list;
    indexBytes(list, bytes, u"large.mrc"_s);
    const int count = list.GetCount();
    ASSERT_EQ(size_t(count), records.size());
    ASSERT_GT(bytes.size(), qsizetype(1) << 20);

    TMarc_List::Window window;
    // In file order, then backwards from the end (each step before the
    // window), then the first record again.
    std::vector<int> order;
    for (int i = 1; i <= count; ++i)
        order.push_back(i);
    for (int i = count; i >= count - 50; --i)
        order.push_back(i);
    order.push_back(1);
    for (int number : order)
        ASSERT_EQ(list.GetRawBytes(number, window), list.GetRawBytes(number)) << number;
    EXPECT_EQ(list.GetRawBytes(count, window).size(), 40);
    EXPECT_EQ(list.GetRawBytes(count + 1, window), QByteArray());
}

TEST(MarcUnitList, FindWalksThroughTheHitsAndStartsAfreshForANewText)
{
    TMarc_List list;
    indexBytes(list, readData(u"iso2709/three_records.mrc"_s));
    ASSERT_EQ(list.GetCount(), 3);

    EXPECT_EQ(list.Find(u"rec-"_s), 2);
    EXPECT_EQ(list.Find(u"rec-"_s), 3);
    EXPECT_EQ(list.Find(u"rec-"_s), 0);
    EXPECT_EQ(list.Find(u"rec-"_s), 2);
    EXPECT_EQ(list.Find(u"Second"_s), 2);
    EXPECT_EQ(list.Find(u"ocm0"_s), 1);
    EXPECT_EQ(list.Find(u"not there"_s), 0);
    EXPECT_EQ(list.Find(QString()), 0);
    list.Find(u"rec-"_s);
    list.SetFindFrom(2);
    EXPECT_EQ(list.Find(u"rec-"_s), 3);
}

TEST(MarcUnitList, AddClearAndGetMarc)
{
    const std::vector<QByteArray> r = fixtureRecords();
    TMarc_List list;
    indexBytes(list, r[0] + r[1] + r[2]);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    list.Add(r[0].size(), r[1].size());
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(ansi::encode(list.GetRaw(1)), r[1]);
    const TMarc marc = list.GetMarc(0);
    ASSERT_EQ(marc.Count(), 2);
    EXPECT_EQ(marc.GetSubFieldsAsString(1), u"rec-2 "_s);
}

TEST(MarcUnitList, FileThatCannotBeOpenedIsAnErrorAndNothingIndexes)
{
    TMarc_List list;
    for (const QString &name : {u"no such file.mrc"_s, QDir::currentPath()}) {
        SCOPED_TRACE(name.toStdString());
        try {
            list.LoadFromFile(name);
            ADD_FAILURE() << "no error";
        } catch (const EFOpenError &e) {
            EXPECT_TRUE(e.message().contains(name)) << e.what();
        }
        EXPECT_EQ(list.percent.load(), MarcIndexDone);
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_EQ(list.GetRaw(1), QString());
    }
}

// ---------------------------------------------------------------------------
// The indexing thread (these also run under ThreadSanitizer)

TEST(MarcUnitThreads, StopDuringIndexingEndsAtOnceAndKeepsWhatWasFound)
{
    const std::vector<QByteArray> records = writeLargeFile(u"big.mrc"_s, 20000);
    TMarc_List list;
    list.LoadFromFile(u"big.mrc"_s);
    waitUntilUnderWay(list);
    list.LoadFromFileStop();
    EXPECT_EQ(list.percent.load(), MarcIndexDone);
    // The scan winds down on its own; the end mark is never taken back.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(list.percent.load(), MarcIndexDone);
    expectIndexedPrefix(list, records);
}

TEST(MarcUnitThreads, LoadFromFileTwiceInARowIndexesOnlyTheSecondFile)
{
    writeLargeFile(u"big.mrc"_s, 20000);
    const std::vector<QByteArray> small = fixtureRecords();
    writeFile(u"small.mrc"_s, small[0] + small[1] + small[2]);

    TMarc_List list;
    list.LoadFromFile(u"big.mrc"_s);
    waitUntilUnderWay(list);
    list.LoadFromFile(u"small.mrc"_s);
    ASSERT_TRUE(waitForEnd(list));
    EXPECT_EQ(list.GetCount(), 3);
    expectIndexedPrefix(list, small);

    list.LoadFromFile(u"big.mrc"_s);
    list.LoadFromFile(u"big.mrc"_s);
    ASSERT_TRUE(waitForEnd(list));
    EXPECT_EQ(list.GetCount(), 3 * 20000);
}

TEST(MarcUnitThreads, DestroyingTheListWhileIndexingIsSafe)
{
    writeLargeFile(u"big.mrc"_s, 20000);
    for (int i = 0; i < 3; ++i) {
        auto list = std::make_unique<TMarc_List>();
        list->LoadFromFile(u"big.mrc"_s);
        if (i > 0)
            waitUntilUnderWay(*list);
        list.reset();
    }
}

TEST(MarcUnitThreads, IndexAndPercentCanBeReadWhileIndexing)
{
    const std::vector<QByteArray> records = writeLargeFile(u"big.mrc"_s, 20000);
    TMarc_List list;
    list.LoadFromFile(u"big.mrc"_s);

    int lastPercent = 0;
    bool grew = true;
    int lastCount = 0;
    std::thread reader([&] {
        while (true) {
            const int percent = list.percent.load();
            const int count = list.GetCount();
            grew = grew && percent >= lastPercent && count >= lastCount;
            lastPercent = percent;
            lastCount = count;
            if (count > 0 && ansi::encode(list.GetRaw(count)) != records[size_t(count - 1)])
                grew = false;
            if (percent == MarcIndexDone)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    reader.join();
    EXPECT_TRUE(grew) << "percentage, count or a record went wrong while indexing";
    EXPECT_EQ(list.GetCount(), int(records.size()));
    expectIndexedPrefix(list, records);
}

// ---------------------------------------------------------------------------
// TMarc

TEST(MarcUnitParser, LeaderDirectoryAndFields)
{
    const std::vector<QByteArray> r = fixtureRecords();
    TMarc marc(ansi::decode(r[0]));
    EXPECT_EQ(marc.GetLeader(), u"282cam a2297 a 4500"_s);
    EXPECT_EQ(marc.leader.name, u"cam a22"_s);
    EXPECT_EQ(marc.calccount, 6);
    ASSERT_EQ(marc.Count(), 6);

    QString tag;
    int length = -1, start = -1;
    marc.GetDirectory(4, tag, length, start);
    EXPECT_EQ(tag, u"245"_s);
    EXPECT_EQ(start, 70);
    EXPECT_EQ(length, 40);

    EXPECT_TRUE(marc.IsCtrlField(1));
    EXPECT_TRUE(marc.IsCtrlField(2));
    EXPECT_FALSE(marc.IsCtrlField(3));
    EXPECT_EQ(marc.GetIndicator(1), QString());
    EXPECT_EQ(marc.GetSubFieldCount(1), 1);
    EXPECT_EQ(marc.GetSubFieldCode(1, 1), QString());
    EXPECT_EQ(marc.GetSubFieldsAsString(1), u"ocm00000001 "_s);
    // A control field's data is kept whole, trailing blank included.
    EXPECT_EQ(marc.GetSubFieldData(2, 1), u"991231s1999    fr            000 0 fre d"_s);

    EXPECT_EQ(marc.GetIndicator(4), u"10"_s);
    EXPECT_EQ(marc.GetSubFieldCount(4), 3);
    EXPECT_EQ(marc.GetSubFieldCode(4, 2), u"b"_s);
    EXPECT_EQ(marc.GetSubFieldData(4, 2), u"roman"_s);
    EXPECT_EQ(marc.GetSubFieldsAsString(4),
              ansi::decode("$a Les mis\xc3\xa9rables $b roman $c Jean Dupont "));

    QString *data = marc.GetSubFieldDataAddr(4, 2);
    ASSERT_NE(data, nullptr);
    *data = u"novel"_s;
    EXPECT_EQ(marc.GetSubFieldData(4, 2), u"novel"_s);

    // Numbers outside the record give nothing.
    EXPECT_EQ(marc.GetFieldTag(0), QString());
    EXPECT_EQ(marc.GetFieldTag(7), QString());
    EXPECT_EQ(marc.GetSubFieldData(4, 4), QString());
    EXPECT_EQ(marc.GetSubFieldDataAddr(9, 1), nullptr);
    EXPECT_FALSE(marc.IsCtrlField(9));

    marc.Clear();
    EXPECT_EQ(marc.Count(), 0);
}

// Every field of every fixture record, read back by the parser, equals the
// line yaz-marcdump prints for it: records written by yaz-marcdump, and
// records written by hand whose fields are stored out of directory order,
// hold prices, empty subfields, data before the first subfield and control
// fields with subfield marks.
TEST(MarcUnitParser, FieldsEqualYazMarcdumpLines)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is not installed";
    for (const QString &name :
         {u"three_records"_s, u"fields_out_of_order"_s, u"prices"_s, u"marks_and_empties"_s}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = dataPath(u"iso2709/"_s + name + u".mrc"_s);
        const ProgramResult yaz = runProgram(u"yaz-marcdump"_s, {u"-o"_s, u"line"_s, file});
        ASSERT_EQ(yaz.exitCode, 0) << yaz.err.constData();
        const QList<QByteArray> yazLines = yaz.out.split('\n');

        // Read through the index, as the import does.
        TMarc_List list;
        list.LoadFromFile(file);
        ASSERT_TRUE(waitForEnd(list));
        QList<QByteArray> ours;
        for (qint64 index = 0; index < list.GetCount(); ++index) {
            const TMarc marc = list.GetMarc(index);
            ours.append(ansi::encode(list.GetRaw(index + 1)).left(24));
            for (int i = 1; i <= marc.Count(); ++i) {
                QString line = marc.GetFieldTag(i) + u' ';
                if (!marc.IsCtrlField(i))
                    line += marc.GetIndicator(i) + u' ';
                QString rest = marc.GetSubFieldsAsString(i);
                rest.chop(1);
                ours.append(ansi::encode(line + rest));
            }
            ours.append(QByteArray());
        }
        ours.append(QByteArray());
        EXPECT_EQ(ours, yazLines);
    }
}

// A record of 99,999 bytes with thousands of directory entries is read in
// time and memory that grow with its size: every field is read within its
// own bounds.
TEST(MarcUnitParser, LargeRecordsAreReadInLinearTime)
{
    // Thousands of small fields, stored in the reverse of directory order.
    const int fields = 5500;
    QByteArray directory;
    QByteArray data;
    for (int i = fields - 1; i >= 0; --i)
        data += QByteArray::number(i).rightJustified(4, '0') + '\x1e';
    for (int i = 0; i < fields; ++i)
        directory += "001" + QByteArray("0005") +
                     QByteArray::number((fields - 1 - i) * 5).rightJustified(5, '0');
    const auto record = [](const QByteArray &dir, const QByteArray &body) {
        const qsizetype base = 24 + dir.size() + 1;
        return QByteArray::number(base + body.size() + 1).rightJustified(5, '0') + "nam a22" +
               QByteArray::number(base).rightJustified(5, '0') + " a 4500" + dir + '\x1e' + body +
               '\x1d';
    };
    const QByteArray many = record(directory, data);
    ASSERT_LE(many.size(), 99999);

    // A directory of 4,000 entries over data that holds no field end, only
    // subfield starts: each entry would run to the end of the data.
    QByteArray hostileDirectory;
    for (int i = 0; i < 4000; ++i)
        hostileDirectory +=
            "245" + QByteArray("0010") + QByteArray::number(i * 12).rightJustified(5, '0');
    QByteArray subfields;
    const qsizetype dataSize = 99999 - (24 + hostileDirectory.size() + 1) - 1;
    while (subfields.size() + 3 <= dataSize)
        subfields += "\x1f"
                     "ab";
    subfields += QByteArray(dataSize - subfields.size(), 'x');
    const QByteArray hostile = record(hostileDirectory, subfields);
    ASSERT_EQ(hostile.size(), 99999);

    TMarc_List list;
    indexBytes(list, many + hostile);
    ASSERT_EQ(list.GetCount(), 2);

    const TMarc first = list.GetMarc(0);
    ASSERT_EQ(first.Count(), fields);
    for (int i = 1; i <= fields; ++i)
        ASSERT_EQ(first.GetSubFieldData(i, 1), QString::number(i - 1).rightJustified(4, u'0'));

    const TMarc second = list.GetMarc(1);
    ASSERT_EQ(second.Count(), 4000);
    qsizetype parts = 0;
    for (int i = 1; i <= second.Count(); ++i)
        parts += second.GetSubFieldCount(i);
    EXPECT_LE(parts, hostile.size());
}

TEST(MarcUnitParser, EdgeCases)
{
    // Too short to hold a leader: nothing parsed.
    EXPECT_EQ(TMarc(u"00024nam a2200025 a 4500"_s).Count(), 0);

    // 009 is a data field; its first two characters are its indicators.
    const QString with009 = u"00000nam a2200037 a 4500009001200000\x1e"
                            u"ab\x1f"
                            u"cdata\x1e\x1d"_s;
    const TMarc marc(with009);
    ASSERT_EQ(marc.Count(), 1);
    EXPECT_FALSE(marc.IsCtrlField(1));
    EXPECT_EQ(marc.GetIndicator(1), u"ab"_s);
    EXPECT_EQ(marc.GetSubFieldsAsString(1), u"$c data "_s);

    // Data runs to the end of the text when no delimiter comes; empty data
    // stays empty.
    const QString open = u"00000nam a2200037 a 4500245001000000\x1e"
                         u"10\x1f"
                         u"a\x1f"
                         u"bno end"_s;
    const TMarc unterminated(open);
    ASSERT_EQ(unterminated.Count(), 1);
    EXPECT_EQ(unterminated.GetSubFieldsAsString(1), u"$a  $b no end "_s);

    // A directory that points past the text gives empty parts, not a crash.
    const TMarc outside(u"00000nam a2200037 a 4500001000599999\x1e"_s);
    ASSERT_EQ(outside.Count(), 1);
    EXPECT_EQ(outside.GetSubFieldsAsString(1), u" "_s);

    struct Bad
    {
        const char *name;
        QString raw;
    };
    const Bad bad[] = {
        {"leader length", u"0a000nam a2200037 a 4500245001000000\x1e"_s},
        {"base address", u"00000nam a22000x7 a 4500245001000000\x1e"_s},
        {"directory length", u"00000nam a2200037 a 450024500z000000\x1e"_s},
        {"tag", u"00000nam a2200037 a 4500CAT001000000\x1e"_s},
        {"directory cut short", u"00000nam a2200037 a 4500245001"_s},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_THROW(TMarc{b.raw}, EConvertError);
    }
}
