#pragma once

// The library network's JSON document service over HTTPS: the look-up of
// related records' titles that the record model's JSON conversion is given
// (TDocumentService::Title), and the values the JSON search reads of one
// record. The record model makes no network call itself.

#include "platform/HttpClient.h"
#include "record/uVikNotice_json.h"

#include <QString>

#include <optional>

namespace documentservice {

// How the service is asked.
struct THttpAccess
{
    http::Options Http;
    // Replaces the HTTPS GET when set.
    http::Fetcher Fetch;
};

// The title look-up for the record model, over HTTPS only, with access's
// options; a time budget shortens its time-outs.
TDocumentService::TitleLookup TitleLookup(THttpAccess access);

// "metadata.title[0]._text" of the record BibID of the service at
// ServiceURL (cut before its first "?q="), over HTTPS only; nullopt when the
// fetch fails or the answer is not JSON, with the reason in error.
std::optional<QString> FetchReviewName(const QString &ServiceURL, const QString &BibID,
                                       const THttpAccess &access, QString *error = nullptr);

// The value at path (made one line) of the record BibID of the service at
// ServiceURL (cut before its first "?q="), asked with access's options as
// they stand; nullopt when the fetch fails or the answer is not JSON.
std::optional<QString> FetchDocumentValue(const QString &ServiceURL, const QString &BibID,
                                          const QString &path, const THttpAccess &access,
                                          QString *error = nullptr);

} // namespace documentservice
