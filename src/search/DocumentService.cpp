/*
 * Fetches one JSON value of a record from the document service, and builds the title look-up the
 * record model is given. TitleLookup wraps FetchReviewName in a closure that caps its HTTP
 * time-outs by each call's budget. FetchReviewName forces HTTPS and asks FetchDocumentValue for
 * the title path. FetchDocumentValue builds the URL, fetches, parses the JSON and reads the path.
 * Failures give nullopt, with the reason written to error when it is given.
 */
#include "search/DocumentService.h"

#include "platform/JsonPathReader.h"

using namespace Qt::StringLiterals;

namespace documentservice {

TDocumentService::TitleLookup TitleLookup(THttpAccess access)
{
    return [access = std::move(access)](const QString &serviceUrl, const QString &id, int timeoutMs,
                                        QString *error) {
        THttpAccess bounded = access;
        if (timeoutMs > 0) {
            // A time-out of 0 would mean none at all.
            const auto within = [timeoutMs](int ms) {
                // An unset time-out takes the budget, and a set one is capped by it: 5000 with a
                // budget of 2000 gives 2000.
                return ms > 0 ? qMin(ms, timeoutMs) : timeoutMs;
            };
            bounded.Http.timeoutMs = within(access.Http.timeoutMs);
            bounded.Http.connectTimeoutMs = within(access.Http.connectTimeoutMs);
        }
        return FetchReviewName(serviceUrl, id, bounded, error);
    };
}

std::optional<QString> FetchReviewName(const QString &ServiceURL, const QString &BibID,
                                       const THttpAccess &access, QString *error)
{
    THttpAccess secure = access;
    secure.Http.httpsOnly = true;
    return FetchDocumentValue(ServiceURL, BibID, u"metadata.title[0]._text"_s, secure, error);
}

std::optional<QString> FetchDocumentValue(const QString &ServiceURL, const QString &BibID,
                                          const QString &path, const THttpAccess &access,
                                          QString *error)
{
    const qsizetype query = ServiceURL.indexOf(u"?q="_s);
    const QString url =
        (query >= 0 ? ServiceURL.left(query) : ServiceURL) + http::EncodePathSegment(BibID);
    // A set Fetch is called with the URL alone, so the Http options are not passed to it.
    const http::Response answer = access.Fetch ? access.Fetch(url) : http::Get(url, access.Http);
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

} // namespace documentservice
