// The query of a web search, built from the up to three terms, their indexes
// and operators, in the form the site's request template takes.

#include "uZ3950compo_sru.h"

#include "platform/RtlText.h"
#include "record/nubUtils.h"
#include "uZ3950compo.h"

using namespace Qt::StringLiterals;

namespace {

// A term as it goes into the address: trimmed, quoted as a phrase outside a
// JSON site unless the cataloguer quoted it, percent-encoded as UTF-8. A
// JSON service's query reads "-" as "not", so a hyphen goes there as an en
// dash; CQL takes a hyphen inside a term as a hyphen.
QString encodeTerm(const QString &term, bool json)
{
    QString t = rtl::Trim(term);
    if (t.isEmpty())
        return t;
    if (!json && !t.startsWith(u'"'))
        t = u'"' + t + u'"';
    t = QString::fromLatin1(URLEncodeUTF8(t));
    t = rtl::StringReplace(t, u"%253D"_s, u"%3D"_s);
    return json ? rtl::StringReplace(t, u"-"_s, u"%e2%80%93"_s) : t;
}

// An index as typed ("Title : dc.title") or as mapped ("dc.title"), made the
// prefix of its term.
QString normaliseIndex(const QString &index, bool json)
{
    if (index.isEmpty())
        return index;
    QString i = index;
    const qsizetype colon = i.indexOf(u':');
    if (colon >= 0)
        i = rtl::Trim(i.mid(colon + 1));
    if (i != u"*"_s && !i.contains(u"%3D"_s))
        i += json ? u":"_s : u"%3D"_s;
    return i;
}

QString withoutQuotesUnlessPhrase(const QString &term)
{
    return term.contains(u' ') ? term : rtl::StringReplace(term, u"\""_s, QString());
}

} // namespace

void TSRU::MapSRUIndex(TZ3950 *Z)
{
    if (!Z)
        return;
    const TSearchTerms asked = Z->WebTerms();
    for (int n = 1; n <= 3; ++n)
        if (!asked.SearchString(n).isEmpty())
            Index(n) = MappedIndex(Z->SRUMapping, asked.Index(n));
}

QString TSRU::MappedIndex(const QStringList &mapping, const QString &attribute)
{
    const QString key = attribute + u'=';
    for (const QString &line : mapping)
        if (line.startsWith(key))
            return line.mid(key.size());
    return {};
}

QString TSRU::BuildQueryString()
{
    QString result;
    if (!isJSON && PacketSize == 0)
        PacketSize = 50;

    if (rtl::UpperCase(SearchString1).startsWith(u"SRU:"_s)) {
        // A query in the service's own syntax.
        result = u"&q:"_s + encodeTerm(SearchString1.mid(4), isJSON);
        if (!SearchString2.isEmpty())
            result = u'(' + result + u") "_s;
    } else {
        if (SearchString2.isEmpty())
            Index2.clear();
        if (SearchString3.isEmpty())
            Index3.clear();
        QString index1 = normaliseIndex(Index1, isJSON);
        const QString index2 = normaliseIndex(Index2, isJSON);
        const QString index3 = normaliseIndex(Index3, isJSON);

        if (rtl::UpperCase(URL).contains(u"@QUERY@"_s) && !SearchString1.isEmpty()) {
            const QString term1 = withoutQuotesUnlessPhrase(SearchString1);
            const QString term2 = withoutQuotesUnlessPhrase(SearchString2);
            const QString term3 = withoutQuotesUnlessPhrase(SearchString3);
            ExactMatch = term1.startsWith(u'"');
            if (index1 == u"*"_s)
                index1.clear();
            result = index1 + encodeTerm(term1, isJSON);
            // A further term goes only with an index of its own.
            if (!index2.isEmpty())
                result += u"%20"_s + rtl::UpperCase(Operator1) + u"%20"_s + u"%20"_s + index2 +
                          encodeTerm(term2, isJSON);
            if (!index3.isEmpty())
                result += u"%20"_s + rtl::UpperCase(Operator2) + u"%20"_s + u"%20"_s + index3 +
                          encodeTerm(term3, isJSON);
        } else {
            if (!SearchString1.isEmpty())
                result = index1 + encodeTerm(SearchString1, isJSON);
            if (!SearchString2.isEmpty()) {
                result += u" %20"_s + Operator1;
                if (!index2.isEmpty())
                    result += u"%20"_s + index2;
                result += encodeTerm(SearchString2, isJSON);
            }
            if (!SearchString3.isEmpty()) {
                result += u"%20"_s + Operator2;
                if (!index3.isEmpty())
                    result += u"%20"_s + index3;
                result += encodeTerm(SearchString3, isJSON);
            }
        }
    }

    result = rtl::StringReplace(result, u"%22%22"_s, u"%22"_s);
    result = rtl::StringReplace(result, u"%25%22"_s, u"%22"_s);
    if (result.startsWith(u"*%22"_s))
        result.remove(0, 1);
    // The component's events take the component as sender.
    if (Z3950 && Z3950->OnBeginSearch)
        Z3950->OnBeginSearch(Z3950);
    return result;
}
