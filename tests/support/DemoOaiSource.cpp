/*
 * Serves ISO 2709 records over OAI-PMH: start converts them to MARCXML with yaz-marcdump, cuts
 * that into record elements kept in m_records, and only then starts an HttpTestServer whose
 * handler is answer. answer checks the path, picks the verb, and for ListRecords pages through
 * m_records PacketSize records at a time. Each packet but the last ends in a resumption token
 * naming the index of the next record, which a later request hands back to continue.
 */
#include "DemoOaiSource.h"

#include "TestSupport.h"

#include <QTemporaryDir>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace testsupport {

namespace {

// A token is this prefix followed by the index of the next record: with 120 records the first
// packet holds 0 to 49 and its token names 50.
const QByteArray kTokenPrefix = "demo-";

QByteArray envelope(const QByteArray &verb, const QByteArray &body)
{
    // Every answer has the same fixed response date and request URL, with only the verb echoed.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<OAI-PMH xmlns=\"http://www.openarchives.org/OAI/2.0/\">"
           "<responseDate>2026-01-01T00:00:00Z</responseDate>"
           "<request verb=\"" +
           verb + "\">http://127.0.0.1/oai</request>" + body + "</OAI-PMH>\n";
}

QByteArray error(const QByteArray &verb, const QByteArray &code, const QByteArray &text)
{
    return envelope(verb, "<error code=\"" + code + "\">" + text + "</error>");
}

// The record elements of a MARCXML collection, each declaring the MARC 21
// namespace itself, as OAI metadata must.
QList<QByteArray> recordElements(const QByteArray &collection)
{
    QList<QByteArray> records;
    qsizetype from = 0;
    // The value 9 is the length of "</record>"; an opening tag with no closing tag ends the scan.
    while ((from = collection.indexOf("<record", from)) >= 0) {
        const qsizetype end = collection.indexOf("</record>", from);
        if (end < 0)
            break;
        QByteArray record = collection.mid(from, end + 9 - from);
        if (!record.startsWith("<record xmlns="))
            record.replace(0, 7, "<record xmlns=\"http://www.loc.gov/MARC21/slim\"");
        records.append(record);
        from = end + 9;
    }
    return records;
}

QByteArray controlField001(const QByteArray &record)
{
    const qsizetype at = record.indexOf("tag=\"001\">");
    if (at < 0)
        return {};
    // The value 10 is the length of tag="001">; the value runs to the next '<', and a record with
    // no 001 gives an empty one.
    const qsizetype start = at + 10;
    return record.mid(start, record.indexOf('<', start) - start);
}

} // namespace

DemoOaiSource::DemoOaiSource() = default;
DemoOaiSource::~DemoOaiSource() = default;

bool DemoOaiSource::start(const QByteArray &iso2709, QString *why)
{
    // The folder and the file go when start returns; only yaz-marcdump reads the file.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"records.mrc"_s);
    writeFile(file, iso2709);
    const ProgramResult made = runProgram(
        u"yaz-marcdump"_s, {u"-f"_s, u"utf8"_s, u"-t"_s, u"utf8"_s, u"-o"_s, u"marcxml"_s, file});
    m_records = recordElements(made.out);
    // A failed conversion and output with no record element are both refused.
    if (made.exitCode != 0 || m_records.isEmpty()) {
        if (why)
            *why = u"yaz-marcdump could not read the records: "_s + QString::fromUtf8(made.err);
        return false;
    }
    // The handler holds this; m_server is declared after m_records, so it is destroyed first.
    m_server = std::make_unique<HttpTestServer>(
        [this](const HttpRequest &request) { return answer(request); });
    return m_server->start(why);
}

int DemoOaiSource::port() const
{
    return m_server ? m_server->port() : 0;
}

QString DemoOaiSource::baseUrl() const
{
    return m_server ? m_server->baseUrl() + u"oai"_s : QString();
}

HttpReply DemoOaiSource::answer(const HttpRequest &request) const
{
    if (request.path() != "/oai")
        return HttpReply::error(404, "Not Found");
    const QUrlQuery query = request.query();
    const QByteArray verb = query.queryItemValue(u"verb"_s, QUrl::FullyDecoded).toUtf8();
    if (verb == "Identify")
        return HttpReply::text(envelope(
            verb, "<Identify><repositoryName>Halvik demonstration catalogue</repositoryName>"
                  "<baseURL>http://127.0.0.1/oai</baseURL><protocolVersion>2.0</protocolVersion>"
                  "<earliestDatestamp>2026-01-01</earliestDatestamp><deletedRecord>no"
                  "</deletedRecord><granularity>YYYY-MM-DD</granularity></Identify>"));
    if (verb == "ListMetadataFormats")
        return HttpReply::text(envelope(
            verb, "<ListMetadataFormats><metadataFormat><metadataPrefix>marcxml</metadataPrefix>"
                  "<schema>http://www.loc.gov/standards/marcxml/schema/MARC21slim.xsd</schema>"
                  "<metadataNamespace>http://www.loc.gov/MARC21/slim</metadataNamespace>"
                  "</metadataFormat></ListMetadataFormats>"));
    // A missing verb is empty and so also gets badVerb.
    if (verb != "ListRecords")
        return HttpReply::text(error(verb, "badVerb",
                                     "Identify, ListMetadataFormats or "
                                     "ListRecords"));

    int from = 0;
    const QString token = query.queryItemValue(u"resumptionToken"_s, QUrl::FullyDecoded);
    if (!token.isEmpty()) {
        bool ok = false;
        // With a token the metadata prefix and set are not checked. A token without the prefix, or
        // naming 0 (the first packet never gets a token) or an index past the end, is refused:
        // with 120 records "demo-50" gives 50 and "demo-120" is refused.
        from = token.startsWith(QString::fromLatin1(kTokenPrefix))
                   ? token.mid(kTokenPrefix.size()).toInt(&ok)
                   : 0;
        if (!ok || from <= 0 || from >= m_records.size())
            return HttpReply::text(error(verb, "badResumptionToken", "unknown token"));
    } else {
        const QString prefix = query.queryItemValue(u"metadataPrefix"_s, QUrl::FullyDecoded);
        // A missing prefix is empty and so gets cannotDisseminateFormat.
        if (prefix.compare(u"marcxml"_s, Qt::CaseInsensitive) != 0 &&
            prefix.compare(u"marc21"_s, Qt::CaseInsensitive) != 0 &&
            prefix.compare(u"MARC21-xml"_s, Qt::CaseInsensitive) != 0)
            return HttpReply::text(error(verb, "cannotDisseminateFormat", "marcxml only"));
        if (!query.queryItemValue(u"set"_s).isEmpty())
            return HttpReply::text(error(verb, "noRecordsMatch", "the catalogue has no sets"));
    }
    // With 120 records and a start of 100 the packet holds records 100 to 119, and being the last
    // it gets an empty token.
    const int to = std::min<int>(from + PacketSize, int(m_records.size()));
    QByteArray body = "<ListRecords>";
    for (int i = from; i < to; ++i)
        body += "<record><header><identifier>oai:halvik-demo:" + controlField001(m_records.at(i)) +
                "</identifier><datestamp>2026-01-01</datestamp></header><metadata>" +
                m_records.at(i) + "</metadata></record>";
    // The last packet carries an empty token: the list is complete.
    body += "<resumptionToken completeListSize=\"" + QByteArray::number(m_records.size()) +
            "\" cursor=\"" + QByteArray::number(from) + "\">" +
            (to < m_records.size() ? kTokenPrefix + QByteArray::number(to) : QByteArray()) +
            "</resumptionToken></ListRecords>";
    return HttpReply::text(envelope(verb, body));
}

} // namespace testsupport
