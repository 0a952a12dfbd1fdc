/*
 * Fetches one value from a JSON document service. The record identifier is appended to the service
 * address, the answer is parsed, and the value at a JSON path is returned on a single line. The
 * review-name lookup does the same on a copy of the service settings with HTTPS forced.
 */
#include "uVikNotice_json.h"

#include "platform/JsonPathReader.h"

using namespace Qt::StringLiterals;

namespace jsonrecord {

std::optional<QString> FetchReviewName(const QString &ServiceURL, const QString &BibID,
                                       const TDocumentService &service, QString *error)
{
    TDocumentService secure = service;
    secure.Http.httpsOnly = true;
    return FetchDocumentValue(ServiceURL, BibID, u"metadata.title[0]._text"_s, secure, error);
}

std::optional<QString> FetchDocumentValue(const QString &ServiceURL, const QString &BibID,
                                          const QString &path, const TDocumentService &service,
                                          QString *error)
{
    // Any "?q=" query part is cut off, so the encoded identifier follows the address directly.
    const qsizetype query = ServiceURL.indexOf(u"?q="_s);
    const QString url =
        (query >= 0 ? ServiceURL.left(query) : ServiceURL) + http::EncodePathSegment(BibID);
    // A Fetch callback, when set, takes the place of the HTTP request.
    const http::Response answer = service.Fetch ? service.Fetch(url) : http::Get(url, service.Http);
    if (!answer.ok) {
        if (error)
            *error = answer.error.isEmpty() ? u"request failed"_s : answer.error;
        return std::nullopt;
    }
    JsonPathReader reader;
    if (!reader.parse(answer.body)) {
        if (error)
            *error = u"the answer is not JSON: "_s + reader.parseError();
        return std::nullopt;
    }
    return JsonPathReader::OneLine(reader.text(path));
}

} // namespace jsonrecord
