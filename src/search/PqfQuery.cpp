/*
 * Builds the Prefix Query Format texts that searches and scans send: PqfQuote quotes each term,
 * BuildPqfQuery puts up to three quoted terms behind prefix operators, PqfScanQuery gives a scan's
 * start term and TidyPqfQuery rewrites a typed query.
 */
#include "search/PqfQuery.h"

#include "platform/RtlText.h"

using namespace Qt::StringLiterals;

QString PqfQuote(const QString &term)
{
    QStringView text(term);
    // A term typed as "ab" is quoted once, not twice, and inner quotes are escaped, so a"b gives
    // "a\"b".
    if (text.size() > 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2);
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'"';
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

QString BuildPqfQuery(const std::array<TPqfTerm, 3> &terms, const QString &Operator1,
                      const QString &Operator2)
{
    const auto withOption = [](QString &q, const QString &option) {
        if (!option.isEmpty())
            q += u" @attr "_s + option;
    };
    QString q;
    if (const TPqfTerm &t = terms[0]; !t.Term.isEmpty()) {
        q = u"1="_s + t.Attribute;
        withOption(q, t.Option);
        q += u' ' + PqfQuote(t.Term) + u' ';
        q = u" @attr "_s + q;
    }
    if (const TPqfTerm &t = terms[1]; !t.Term.isEmpty()) {
        if (!q.isEmpty())
            q = u" @"_s + Operator1 + u' ' + q;
        q += u"@attr 1="_s + t.Attribute;
        withOption(q, t.Option);
        q += u' ' + PqfQuote(t.Term);
    }
    if (const TPqfTerm &t = terms[2]; !t.Term.isEmpty()) {
        if (!q.isEmpty())
            q = u" @"_s + Operator2 + u' ' + q;
        // The blank comes first here because the second term ends without one.
        q += u" @attr 1="_s + t.Attribute;
        withOption(q, t.Option);
        q += u' ' + PqfQuote(t.Term);
        q = rtl::Trim(q);
    }
    return q;
}

QString PqfScanQuery(const QString &attribute, const QString &term)
{
    return u"@attr 1="_s + attribute + u' ' + PqfQuote(term);
}

QString TidyPqfQuery(const QString &query)
{
    QString tidy;
    tidy.reserve(query.size());
    bool inTerm = false;
    for (qsizetype i = 0; i < query.size(); ++i) {
        const QChar c = query.at(i);
        tidy += c;
        // Copying the escaped character with its backslash keeps an escaped quote from opening or
        // closing a term.
        if (c == u'\\' && i + 1 < query.size()) {
            tidy += query.at(++i); // an escaped character stays as it is
            continue;
        }
        if (c != u'"')
            continue;
        // A doubled quote is copied once.
        if (i + 1 < query.size() && query.at(i + 1) == u'"')
            ++i;
        inTerm = !inTerm;
        // A typed query may close a term right before an operator or an
        // attribute: the two stay apart.
        if (!inTerm && i + 1 < query.size() && query.at(i + 1) == u'@')
            tidy += u' ';
    }
    return rtl::StringReplace(tidy, u" : "_s, u" "_s);
}
