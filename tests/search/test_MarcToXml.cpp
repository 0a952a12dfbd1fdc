// MARCXML of a record on values of its own, without a search component: the
// index definitions it is given and the log it writes to.

#include "search/MarcToXml.h"

#include "record/MarcXmlWriter.h"
#include "support/PrintQt.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MarcToXml, TakesItsIndexDefinitionsAndLogsWhatARecordLost)
{
    const QStringList indexFields = {u"A_100_a"_s};
    QStringList log;
    TMarcToXml toXml(indexFields, [&log](const QString &line) { log.append(line); });
    MarcXmlWriter writer({});
    toXml.MarcToXMLList(writer, u"001 b\x01\r\n100 1  $a Dupont, Jean\r\n245 10 $a Titre"_s,
                        QString(), 0, false, true);
    const QString xml = QString::fromUtf8(writer.text().data(), qsizetype(writer.text().size()));
    EXPECT_TRUE(xml.contains(u"<controlfield tag=\"001\">b</controlfield>"_s)) << xml.toStdString();
    // The definitions given take the place of the 245's sort key.
    EXPECT_TRUE(xml.contains(u"<subfield code=\"8\">DUPONT_JEAN</subfield>"_s))
        << xml.toStdString();
    EXPECT_FALSE(xml.contains(u"indexsort"_s)) << xml.toStdString();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(u"MARCXML of the record \"001 b\x01\": 1 character(s)"_s))
        << log[0].toStdString();
}
