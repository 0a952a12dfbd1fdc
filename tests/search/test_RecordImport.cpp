// The record imports on values of their own, without a search component:
// the records go through the builder they are given, the count and the stop
// flag are the caller's, and an unreadable MARCXML record reaches its hook.

#include "search/RecordImport.h"

#include "support/EntryBuilderValues.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// Everything an import is given, owned by the test.
struct RecordImportValues : EntryBuilderValues
{
    std::atomic<bool> stop = false;
    TCharset charset = TCharset::UTF8;
    bool deleteNonFilingChar = false;
    quint32 recordCount = 0;
    int counted = 0;
    QStringList failures;

    TRecordImport import()
    {
        return TRecordImport(
            {.notice = notice,
             .entries = builder(),
             .stop = stop,
             .charset = charset,
             .deleteNonFilingChar = deleteNonFilingChar,
             .recordCount = recordCount,
             .recordsCounted = [this] { ++counted; },
             .runScripts = {},
             .hostName = site.HostName,
             .configFolder = [this] { return cfgFilePath; },
             .xmlFailed = [this](const QString &message) { failures.append(message); }});
    }
};

} // namespace

TEST(RecordImport, ImportsThroughItsBuilderAndCountsIntoTheCallersValues)
{
    const QString xml = QString::fromUtf8(readData(u"import/collection.xml"_s));
    RecordImportValues values;
    values.list.SetSorted(true);
    values.order.SortResult = TSortType::byTitle;
    values.stop = true;
    values.import().LoadFromXMLFile(xml, 0, false);
    EXPECT_EQ(values.list.Count(), 0);
    EXPECT_EQ(values.recordCount, 0u);
    EXPECT_EQ(values.counted, 0);

    values.stop = false;
    values.import().LoadFromXMLFile(xml, 0, false);
    EXPECT_EQ(values.list.Count(), 3);
    EXPECT_EQ(values.recordCount, 3u);
    EXPECT_EQ(values.counted, 1);
}

TEST(RecordImport, AnUnreadableMarcXmlRecordReachesItsHook)
{
    RecordingMessageSink sink;
    RecordImportValues values;
    QStringList lines;
    EXPECT_TRUE(values.import().xmlToMarc(u"<record><leader>x</record>"_s, lines));
    EXPECT_EQ(lines, QStringList());
    EXPECT_EQ(values.failures, QStringList{u"XML transformation error"_s});
    EXPECT_EQ(sink.messages(), QStringList{u"XML transformation error"_s});
}
