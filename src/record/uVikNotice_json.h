#pragma once

// JSON records of the library network's document service made into MARC
// text, for the record object (TVikNotice::JSONToMarc and GetReviewName).
// The record model makes no network call: the titles of related records come
// through the look-up it is given (the search layer's, over HTTPS:
// search/DocumentService.h).

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TCustomNotice;

// Where the titles of related records are fetched from, and how.
struct TDocumentService
{
    // The title of the record id of the service at serviceUrl, asked within
    // timeoutMs (0: the look-up's own time-outs); nullopt when it cannot be
    // had, with the reason in error.
    using TitleLookup = std::function<std::optional<QString>(
        const QString &serviceUrl, const QString &id, int timeoutMs, QString *error)>;

    // An https address whose path is "/api/documents/"; empty when the
    // program has none, and related records then keep their identifiers.
    QString URL;
    // None: related records keep their identifiers.
    TitleLookup Title;
    // Each request blocks the conversion: a record looks up at most this many
    // related records, within this time in all; the others keep their
    // identifiers.
    int MaxRelatedLookups = 20;
    int RelatedLookupsTimeMs = 30000;
};

namespace jsonrecord {

// Every path a conversion reads, with the text it gave.
using ReadTrace = std::function<void(const QString &path, const QString &value)>;

// Converts one JSON record into N; returns its MARC text without the 008
// line (CR LF between lines), "" when the JSON cannot be parsed.
QString JSONToMarc(TCustomNotice &N, const QStringList &JSON, const TDocumentService &service,
                   const ReadTrace &trace = {});

} // namespace jsonrecord
