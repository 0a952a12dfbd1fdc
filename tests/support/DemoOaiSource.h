#pragma once

// The OAI-PMH source of the demonstration catalogue: the same records as its
// Zebra server, as MARCXML made by yaz-marcdump, served over plain HTTP on
// 127.0.0.1 and a free port at "/oai". It answers Identify,
// ListMetadataFormats and ListRecords (metadata prefixes "marcxml", "marc21"
// and "MARC21-xml"), in packets of PacketSize records that a resumption
// token continues; anything else gets the protocol's error answer.

#include "HttpTestServer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace testsupport {

class DemoOaiSource
{
public:
    static constexpr int PacketSize = 50;

    DemoOaiSource();
    ~DemoOaiSource();
    DemoOaiSource(const DemoOaiSource &) = delete;
    DemoOaiSource &operator=(const DemoOaiSource &) = delete;

    // Serves the ISO 2709 records (UTF-8 MARC 21); false, with the reason,
    // when yaz-marcdump cannot read them or no port can be had.
    bool start(const QByteArray &iso2709, QString *why = nullptr);
    int port() const;
    // "http://127.0.0.1:<port>/oai"
    QString baseUrl() const;
    int recordCount() const { return int(m_records.size()); }
    // The answer to a request, as the server gives it.
    HttpReply answer(const HttpRequest &request) const;

private:
    QList<QByteArray> m_records;
    std::unique_ptr<HttpTestServer> m_server;
};

} // namespace testsupport
