#pragma once

// The program's one builder of Prefix Query Format (PQF) texts, the query
// form that Z39.50 searches and scans send. Every search term goes between
// double quotes with its own double quotes and backslashes escaped, so that
// whatever a cataloguer types stays one term: it can neither end the query
// early nor add operators or attributes to it.
//
// Use attributes and "@attr" options are program-made query fragments (the
// criteria lists and option boxes) and are written as given.

#include <QString>

#include <array>

// One term of a query: the text searched, its Bib-1 use attribute and the
// further "@attr" options ("2=3 @attr 5=1"), both without the leading
// "@attr".
struct TPqfTerm
{
    QString Term;
    QString Attribute;
    QString Option;
};

// The term between double quotes, '"' and '\' escaped by a backslash. A
// term that the cataloguer put between double quotes (an exact phrase) is
// taken without those outer quotes; two quotes alone stay a term.
QString PqfQuote(const QString &term);

// The query of up to three terms: (term 1 Operator1 term 2) Operator2 term 3,
// the operators being the words "and", "or" or "not". Empty terms are left
// out. The layout is the one searches have always sent: a first term alone
// gives " @attr 1=A "t" " with its outer blanks, and the text is trimmed only
// when there is a third term.
QString BuildPqfQuery(const std::array<TPqfTerm, 3> &terms, const QString &Operator1,
                      const QString &Operator2);

// The start term of an index scan: "@attr 1=" attribute, a blank and the
// quoted term.
QString PqfScanQuery(const QString &attribute, const QString &term);

// The query as a search sends it: each pair of double quotes typed by the
// cataloguer becomes one (a quote escaped by a backslash stays as it is,
// with the quote that closes its term), a quote that closes a term right
// before "@" gets a blank after it, and each " : " becomes one blank.
QString TidyPqfQuery(const QString &query);
