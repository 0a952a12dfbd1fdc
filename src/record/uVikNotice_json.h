#pragma once

// JSON records of the library network's document service made into MARC
// text, for the record object (TVikNotice::JSONToMarc and GetReviewName).

#include "platform/HttpClient.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TCustomNotice;

// Where the titles of related records are fetched from, and how.
struct TDocumentService
{
    // An https address whose path is "/api/documents/"; empty when the
    // program has none, and related records then keep their identifiers.
    QString URL;
    http::Options Http;
    // Replaces the HTTPS GET when set.
    http::Fetcher Fetch;
};

namespace jsonrecord {

// Every path a conversion reads, with the text it gave.
using ReadTrace = std::function<void(const QString &path, const QString &value)>;

// Converts one JSON record into N; returns its MARC text without the 008
// line (CR LF between lines), "" when the JSON cannot be parsed.
QString JSONToMarc(TCustomNotice &N, const QStringList &JSON, const TDocumentService &service,
                   const ReadTrace &trace = {});

// "metadata.title[0]._text" of the record BibID of the service at
// ServiceURL (cut before its first "?q="); nullopt when the fetch fails or
// the answer is not JSON, with the reason in error.
std::optional<QString> FetchReviewName(const QString &ServiceURL, const QString &BibID,
                                       const TDocumentService &service, QString *error = nullptr);

// The value at path (made one line) of the record BibID of the service at
// ServiceURL (cut before its first "?q="), asked with service's options as
// they stand; nullopt when the fetch fails or the answer is not JSON.
std::optional<QString> FetchDocumentValue(const QString &ServiceURL, const QString &BibID,
                                          const QString &path, const TDocumentService &service,
                                          QString *error = nullptr);

} // namespace jsonrecord
