// The search component's lifecycle, result list access and log.

#include "search/uZ3950compo.h"

#include "search/SearchRequest.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// TZ3950 reads its list files from this directory when it is constructed, so a test writes them
// there before creating the component.
QString programFile(const QString &name)
{
    return QDir(qEnvironmentVariable("HALVIK_HOME")).filePath(name);
}

// The record goes to RecordList through AddObject, which takes the unique_ptr.
std::unique_ptr<TRecord> entry(const QString &sort)
{
    auto rec = std::make_unique<TRecord>();
    rec->setSort(sort);
    return rec;
}

} // namespace

TEST(TZ3950, CreateGivesTheDefaults)
{
    TZ3950 z;
    EXPECT_EQ(z.HostName, u"OVRA"_s);
    EXPECT_EQ(z.Port, 3950);
    EXPECT_EQ(z.Database, u"DEFAULT"_s);
    EXPECT_EQ(z.PreferredSyntax, u"USmarc"_s);
    EXPECT_EQ(z.MaxRec, 20);
    EXPECT_EQ(z.CopyDelay, 300);
    EXPECT_EQ(z.Operator1, u"and"_s);
    EXPECT_EQ(z.Operator2, u"and"_s);
    EXPECT_TRUE(z.AllowDuplicates);
    EXPECT_TRUE(z.SwissGermanSort);
    EXPECT_TRUE(z.Client);
    EXPECT_TRUE(z.FirstLoad);
    EXPECT_FALSE(z.TransformByScript);
    // A new list is not sorted; after Clear it is (see
    // ClearResetsTheQueryAndKeepsTheSiteAndTheOrder).
    EXPECT_FALSE(z.RecordList.Sorted());
    // Later tests dereference Notice, so it must exist from construction.
    ASSERT_TRUE(z.Notice);
    EXPECT_FALSE(z.Host.isEmpty());
}

TEST(TZ3950, FontAndEditorFontAreOneFont)
{
    TZ3950 z;
    // SetEditorFont and SetFont write the same font, so each is seen through both Font and
    // EditorFont.
    z.SetEditorFont({u"DejaVu Sans"_s, 11, 0});
    EXPECT_EQ(z.Font().Name, u"DejaVu Sans"_s);
    EXPECT_EQ(z.Font().Size, 11);
    z.SetFont({u"Liberation Serif"_s, 9, 1});
    EXPECT_EQ(z.EditorFont(), z.Font());
}

TEST(TZ3950, ClearResetsTheQueryAndKeepsTheSiteAndTheOrder)
{
    TZ3950 z;
    z.Host = u"z.example.org"_s;
    z.Port = 210;
    z.Database = u"biblios"_s;
    z.HostName = u"DNB"_s;
    z.MaxRec = 50;
    z.Scan = true;
    z.SortResult = TSortType::ByYear;
    z.SortZone = u"650$ax"_s;
    z.FilterZone = u"650$%§1"_s;
    z.UserID = u"u"_s;
    z.Password = u"p"_s;
    z.SearchString1 = u"rousseau"_s;
    z.Attribute2 = u"4"_s;
    z.QueryString = u"@attr 1=4 x"_s;
    z.Option3 = u"@attr 5=1"_s;
    z.Operator1 = u"or"_s;
    z.isSRU = true;
    z.SRUURL = u"https://sru.example.org"_s;
    z.SRUMapping = {u"4=dc.title"_s};
    z.ErrorMsg = u"old"_s;
    z.RecordCount = 7;
    z.SetRecordCount = 9;
    z.TransformByScript = true;
    z.ScriptFileName = u"/x/T_A.xml"_s;
    z.RecordsToDelete = {u"1"_s};
    z.WriteLog(u"line"_s);
    // One record and one log line before Clear, so the empty list and log afterwards show that
    // Clear removed them.
    z.RecordList.AddObject(u"A"_s, entry(u"A"_s));

    // Clear keeps the site (Host, Port, Database, HostName), MaxRec, Scan and the sort and filter
    // settings; it empties credentials, query, SRU settings, error, counts, script, log and list,
    // sets the operators back to "and" and ElementSetName to "F".
    z.Clear();

    EXPECT_EQ(z.Host, u"z.example.org"_s);
    EXPECT_EQ(z.Port, 210);
    EXPECT_EQ(z.Database, u"biblios"_s);
    EXPECT_EQ(z.HostName, u"DNB"_s);
    EXPECT_EQ(z.MaxRec, 50);
    EXPECT_TRUE(z.Scan);
    EXPECT_EQ(z.SortResult, TSortType::ByYear);
    EXPECT_EQ(z.SortZone, u"650$ax"_s);
    EXPECT_EQ(z.FilterZone, u"650$%§1"_s);
    EXPECT_TRUE(z.UserID.isEmpty());
    EXPECT_TRUE(z.Password.isEmpty());
    EXPECT_TRUE(z.SearchString1.isEmpty());
    EXPECT_TRUE(z.Attribute2.isEmpty());
    EXPECT_TRUE(z.QueryString.isEmpty());
    EXPECT_TRUE(z.Option3.isEmpty());
    EXPECT_EQ(z.Operator1, u"and"_s);
    EXPECT_FALSE(z.isSRU);
    EXPECT_TRUE(z.SRUURL.isEmpty());
    EXPECT_TRUE(z.SRUMapping.isEmpty());
    EXPECT_TRUE(z.ErrorMsg.isEmpty());
    EXPECT_EQ(z.RecordCount, 0u);
    EXPECT_EQ(z.SetRecordCount, 0u);
    EXPECT_FALSE(z.TransformByScript);
    EXPECT_TRUE(z.ScriptFileName.isEmpty());
    EXPECT_TRUE(z.RecordsToDelete.isEmpty());
    EXPECT_TRUE(z.LogMsg.isEmpty());
    EXPECT_EQ(z.ElementSetName, u"F"_s);
    EXPECT_EQ(z.RecordList.Count(), 0);
    EXPECT_TRUE(z.RecordList.Sorted());
}

TEST(TZ3950, SearchSettingsReachAnotherComponentWhole)
{
    // As a multi-site search hands them from the window's component to a
    // worker's: the query, the list settings and the record object's
    // holdings field.
    TZ3950 window;
    window.SearchString2 = u"rousseau"_s;
    window.Attribute2 = u"1003"_s;
    window.Option1 = u"5=1"_s;
    window.Operator2 = u"not"_s;
    window.QueryString = u"@attr 1=4 x"_s;
    window.MaxRec = 75;
    window.SortResult = TSortType::ByZone;
    window.SortZone = u"650$ax"_s;
    window.SortCondition2 = u"2$rameau"_s;
    window.FilterLocation = u"BCU"_s;
    window.DisplayOptions.insert(TZones::oISBN);
    window.DoubleLigature = true;
    window.Notice->ItemZone = u"852"_s;
    window.Notice->ItemLocationSubfield = u"b"_s;
    window.Notice->ItemBarcodeSubfield = u"p"_s;
    const TSearchSettings settings = window.SearchSettings();
    // Checked against an empty snapshot first, so the round trip below cannot pass just because
    // nothing was set.
    ASSERT_NE(settings, TSearchSettings{});

    TZ3950 worker;
    // The snapshot carries the query, list settings and the Notice's holdings subfields, but not
    // the site: HostName stays the worker's default.
    worker.SetSearchSettings(settings);
    EXPECT_EQ(worker.SearchSettings(), settings);
    EXPECT_EQ(worker.SearchString2, u"rousseau"_s);
    EXPECT_EQ(worker.SortCondition2, u"2$rameau"_s);
    EXPECT_TRUE(worker.DoubleLigature);
    EXPECT_EQ(worker.Notice->ItemZone, u"852"_s);
    EXPECT_EQ(worker.Notice->ItemBarcodeSubfield, u"p"_s);
    // The worker's own site stays its own.
    EXPECT_EQ(worker.HostName, u"OVRA"_s);
}

TEST(TZ3950, GetRecordAndDelRecordRefuseIndexesOutsideTheList)
{
    TZ3950 z;
    z.Clear();
    z.RecordList.AddObject(u"B"_s, entry(u"B"_s));
    z.RecordList.AddObject(u"A"_s, entry(u"A"_s));
    ASSERT_NE(z.GetRecord(0), nullptr);
    // "A" is at index 0 though "B" was added first: after Clear the list is sorted by the key.
    EXPECT_EQ(z.GetRecord(0)->Sort(), u"A"_s);
    EXPECT_EQ(z.Records(1)->Sort(), u"B"_s);
    // Index 2 equals the count, so it is out of range just as -1 is; DelRecord refuses both and
    // leaves the list at two records.
    EXPECT_EQ(z.GetRecord(2), nullptr); // the count
    EXPECT_EQ(z.GetRecord(-1), nullptr);
    EXPECT_FALSE(z.DelRecord(2));
    EXPECT_FALSE(z.DelRecord(-1));
    EXPECT_EQ(z.RecordList.Count(), 2);
    EXPECT_TRUE(z.DelRecord(0));
    // Deleting index 0 moves "B" down to index 0.
    EXPECT_EQ(z.RecordList.Count(), 1);
    EXPECT_EQ(z.GetRecord(0)->Sort(), u"B"_s);
}

TEST(TZ3950, DestroyFiresOnDestroy)
{
    int fired = 0;
    {
        TZ3950 z;
        // The callback finds LogMsg empty although a line was written, so the log is cleared
        // before OnDestroy fires, and it fires once, when z leaves its scope.
        z.OnDestroy = [&](TZ3950 *sender) {
            EXPECT_TRUE(sender->LogMsg.isEmpty());
            ++fired;
        };
        z.WriteLog(u"x"_s);
    }
    EXPECT_EQ(fired, 1);
}

TEST(TZ3950, LogLinesAreNumberedAndDated)
{
    // Pins the time the log stamps, so the date can be compared.
    FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    TZ3950 z;
    z.WriteLog(u"first"_s);
    z.WriteLog(u"second"_s);
    ASSERT_EQ(z.LogMsg.size(), 2);
    // Each line is number, date and time, text, split by tabs; numbering starts at 1, so the
    // second line is "2".
    const QStringList parts = z.LogMsg[1].split(u'\t');
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], u"2"_s);
    // Date and time as the user's locale writes them, without a time zone.
    const QLocale locale;
    EXPECT_TRUE(
        parts[1].startsWith(locale.toString(QDate(2024, 3, 5), QLocale::ShortFormat) + u' '))
        << parts[1].toStdString();
    // The seconds, 09, are written out.
    EXPECT_TRUE(parts[1].contains(u"09"_s)) << parts[1].toStdString();
    const QString zone = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)).timeZoneAbbreviation();
    EXPECT_FALSE(parts[1].contains(zone)) << parts[1].toStdString();
    EXPECT_EQ(parts[2], u"second"_s);
    EXPECT_TRUE(z.LogMsg[0].startsWith(u"1\t"_s));
}

TEST(TZ3950, SetExceptionSetsTheMessageAndFiresOnError)
{
    TZ3950 z;
    QString seen;
    z.OnError = [&](TZ3950 *sender) { seen = sender->ErrorMsg; };
    // The message is stored before OnError fires, so the handler reads it from the sender.
    z.SetException(u"Connect failed"_s);
    EXPECT_EQ(z.ErrorMsg, u"Connect failed"_s);
    EXPECT_EQ(seen, u"Connect failed"_s);
}

TEST(TZ3950, CreateReadsLocationNamesAndEndCharacters)
{
    // A UTF-8 byte-order mark and CR LF endings; "zb=Zürich" differs from "ZB=Zürich" only in
    // case.
    writeFile(programFile(u"locationcodes.utf"_s),
              "\xEF\xBB\xBF"
              "ZB=Z\xC3\xBCrich\r\nBE=Bern\r\nzb=Z\xC3\xBCrich\r\n");
    writeFile(programFile(u"ZonesToDeleteEndChars.txt"_s), ".,;@245|260| 300 \r\n");
    TZ3950 z;
    // The files are removed right after construction, so the values below were read by the
    // constructor.
    QFile::remove(programFile(u"locationcodes.utf"_s));
    QFile::remove(programFile(u"ZonesToDeleteEndChars.txt"_s));
    // Sorted, the line that differs only in case dropped.
    EXPECT_EQ(z.LocationCodes, (QStringList{u"BE=Bern"_s, u"ZB=Zürich"_s}));
    // Text before "@" gives the end characters; after it, "|" separates zones, which keep a
    // leading blank but lose the trailing blank and line end (" 300").
    EXPECT_EQ(z.Notice->EndCharsToDelete, u".,;"_s);
    EXPECT_EQ(z.Notice->ZonesToDeleteEndChar, (QStringList{u"245"_s, u"260"_s, u" 300"_s}));
}

TEST(TSearchRecord, ClearKeepsTheSecondConditionAndSetsTheDefaults)
{
    TSearchRecord r;
    r.Format = u"x"_s;
    r.SortBy = 3;
    r.aNot = true;
    r.ConditionSubField2 = u"2"_s;
    r.ConditionValue2 = u"v"_s;
    r.S_URL = u"u"_s;
    r.Z_Operator2 = 1;
    // Clear keeps the second condition and sets FormatMarc to "usmarc", Z_ApplyOptionsTo to -1 and
    // S_FullFormat to true.
    r.Clear();
    EXPECT_TRUE(r.Format.isEmpty());
    EXPECT_TRUE(r.S_URL.isEmpty());
    EXPECT_EQ(r.SortBy, 0);
    EXPECT_EQ(r.Z_Operator2, 0);
    EXPECT_FALSE(r.aNot);
    EXPECT_EQ(r.FormatMarc, u"usmarc"_s);
    EXPECT_EQ(r.Z_ApplyOptionsTo, -1);
    EXPECT_TRUE(r.S_FullFormat);
    EXPECT_EQ(r.ConditionSubField2, u"2"_s);
    EXPECT_EQ(r.ConditionValue2, u"v"_s);
}

TEST(TRecord, AssignCopiesAllButNbDocAndModified)
{
    TRecord a;
    a.setSort(u"K"_s);
    a.setMARC(u"245 10 $a T");
    a.SortValues.resize(TRecord::MaxSortValues);
    // Index 99 is the last slot only if MaxSortValues is 100; the resize makes it exist either
    // way.
    a.SortValues[99] = u"last"_s;
    a.NbDoc = 4;
    a.Modified = true;
    a.visible = false;
    a.PosTitleSort = 2;
    TRecord b;
    b.NbDoc = 1;
    // b keeps its own NbDoc (1) and Modified (false); everything else checked comes from a.
    b.Assign(a);
    EXPECT_EQ(b.Sort(), u"K"_s);
    EXPECT_EQ(b.MARC(), a.MARC());
    EXPECT_EQ(b.SortValues[99], u"last"_s);
    EXPECT_FALSE(b.visible);
    EXPECT_EQ(b.PosTitleSort, 2);
    EXPECT_EQ(b.NbDoc, 1);
    EXPECT_FALSE(b.Modified);
}

TEST(Enumerations, KeepTheirSavedNumbers)
{
    // These underlying numbers are pinned; moving or inserting an enumerator ahead of them fails
    // this test.
    EXPECT_EQ(int(TCharset::ISO88591), 6);
    EXPECT_EQ(int(TCharset::JSON), 14);
    EXPECT_EQ(int(TZones::oTitle), 11);
    EXPECT_EQ(int(TSortType::ByZone), 3);
    EXPECT_EQ(int(TSortType::ByDocument), 7);
    EXPECT_EQ(int(TQueryType::rpn), 1);
    EXPECT_EQ(int(TProxyAuth::httpAuthNtlm), 2);
}
