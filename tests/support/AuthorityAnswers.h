#pragma once

// Answers of the web authority services for tests served by HttpTestServer:
// GND (SRU with MARCXML authority records) and IdRef (its Solr answer).

#include "platform/ClientDataSet.h"
#include "platform/ProgramFolder.h"
#include "support/HttpTestServer.h"
#include "support/LookupCatalogue.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

namespace testsupport {

// A GND authority record: its identifier in 001 and in 035 "(DE-588)", the
// heading in a field of tag (1XX) with more subfields after $a, and one
// rejected form in a 400.
inline QByteArray gndRecord(const QByteArray &id, const QByteArray &tag, const QByteArray &name,
                            const QByteArray &more = {}, const QByteArray &rejected = "Autre forme")
{
    return "<record xmlns=\"http://www.loc.gov/MARC21/slim\"><leader>00000nz  a2200000nc "
           "4500</leader><controlfield tag=\"001\">" +
           id +
           "</controlfield><datafield tag=\"035\" ind1=\" \" ind2=\" \"><subfield "
           "code=\"a\">(DE-588)" +
           id + "</subfield></datafield><datafield tag=\"" + tag +
           "\" ind1=\"1\" ind2=\" \"><subfield code=\"a\">" + name + "</subfield>" + more +
           "</datafield><datafield tag=\"400\" ind1=\"1\" ind2=\" \"><subfield code=\"a\">" +
           rejected + "</subfield></datafield></record>";
}

// An SRU searchRetrieve answer holding the records.
inline QByteArray sruAnswer(const QList<QByteArray> &records)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zs:searchRetrieveResponse "
                     "xmlns:zs=\"http://www.loc.gov/zing/srw/\"><zs:version>1.1</zs:version>"
                     "<zs:numberOfRecords>" +
                     QByteArray::number(records.size()) + "</zs:numberOfRecords><zs:records>";
    for (int i = 0; i < records.size(); ++i)
        out += "<zs:record><zs:recordSchema>marcxml</zs:recordSchema><zs:recordPacking>xml</"
               "zs:recordPacking><zs:recordData>" +
               records[i] + "</zs:recordData><zs:recordPosition>" + QByteArray::number(i + 1) +
               "</zs:recordPosition></zs:record>";
    return out + "</zs:records></zs:searchRetrieveResponse>";
}

// An IdRef Solr answer of one document: its number and its short heading.
inline QByteArray idrefAnswer(const QByteArray &ppn, const QByteArray &heading)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><response><result name=\"response\" "
           "numFound=\"1\" start=\"0\"><doc><str name=\"ppn_z\">" +
           ppn + "</str><str name=\"affcourt_z\">" + heading + "</str></doc></result></response>";
}

// The profile rows of "GND" (SRU) and "IDREF" (Solr) served by server.
inline TClientDataSet authoritySiteTable(const HttpTestServer &server)
{
    return lookupSiteTable(
        {LookupSite::sru(QStringLiteral("GND"),
                         server.baseUrl() +
                             QStringLiteral("authorities?query=@QUERY@&maximumRecords=@MAXREC@"),
                         QString()),
         LookupSite::sru(QStringLiteral("IDREF"),
                         server.baseUrl() + QStringLiteral("solr?q=@QUERY@&rows=@MAXREC@"),
                         QString())});
}

// The program's style sheet of IdRef answers, in the program folder where the
// IdRef search reads it; false when it could not be copied there.
inline bool installIdRefStylesheet()
{
    const QString sheet =
        QDir(program::Folder()).filePath(QStringLiteral("format_headings_idref.xsl"));
    QFile::remove(sheet);
    return QFile::copy(
        QStringLiteral(HALVIK_SOURCE_DIR "/resources/config/format_headings_idref.xsl"), sheet);
}

} // namespace testsupport
