#pragma once

// A search request as one value: the terms of a query, the query a search
// component sends, and the request a search page shows and a request file
// keeps. The pages fill it and show it, the request file writes and reads
// it, the search component and the multi-site runner take it whole, and a
// web search builds its address from its terms.

#include "platform/ConvertError.h"

#include <QString>
#include <QStringList>

#include <optional>

enum class TQueryType : quint8 { pqf, rpn };

// Up to three terms, the index each is searched in and the operators
// between them: what a web search builds its query from.
struct TSearchTerms
{
    QString SearchString1, SearchString2, SearchString3;
    QString Index1, Index2, Index3;
    QString Operator1, Operator2;
    bool operator==(const TSearchTerms &) const = default;

    // Term n (1 to 3) and its index.
    QString &SearchString(int n);
    const QString &SearchString(int n) const;
    QString &Index(int n);
    const QString &Index(int n) const;

    // The terms alone, to be taken or replaced whole by a holder.
    TSearchTerms &Terms() { return *this; }
    const TSearchTerms &Terms() const { return *this; }
};

// What a search asks: up to three terms with their attributes, options and
// operators, or a ready query.
struct TSearchQuery
{
    TQueryType QueryType = TQueryType::pqf;
    QString QueryString;
    QString SearchString1;
    QString SearchString2;
    QString SearchString3;
    QString Attribute1;
    QString Attribute2;
    QString Attribute3;
    QString Option1;
    QString Option2;
    QString Option3;
    QString Operator1 = QStringLiteral("and");
    QString Operator2 = QStringLiteral("and");
    bool Scan = false;
    int MaxRec = 20;
    bool operator==(const TSearchQuery &) const = default;

    // The terms as a web search of the same sites takes them: each use
    // attribute stands for its index until the site's map gives the index.
    TSearchTerms WebTerms() const;
    // Takes the terms, their indexes as the attributes and the operators.
    void SetTerms(const TSearchTerms &terms);
};

// A saved search request: the sort window's order and filters, the search
// page's query, options and ticked sites, and the SRU page's query, in the
// order of the request file's lines (Lines).
class TSearchRecord
{
public:
    QString Format;
    QString FormatMarc;
    // The numbers are kept as read: a number no choice has chooses nothing.
    int SortBy = 0;
    QString SortField;
    QString SortSubfield;
    QString ConditionSubfield;
    QString ConditionValue;
    bool CallNumberSort = false;
    QString FilterField;
    QString FilterSubfield;
    QString FilterWord;
    bool aNot = false;
    QString FilterLocation;
    bool isFiltered = false;
    QString ConditionSubField2;
    QString ConditionValue2;
    QString MaxRec;
    QString Z_Site;
    QString Z_Index1;
    QString Z_Index2;
    QString Z_Index3;
    QString Z_SearchString1;
    QString Z_SearchString2;
    QString Z_SearchString3;
    // The three below are left out (an empty line) by a request that keeps
    // the page's choice; the page always gives them.
    std::optional<int> Z_Operator = 0;
    std::optional<int> Z_Operator2 = 0;
    QString Z_Relation;
    QString Z_Position;
    QString Z_Structure;
    QString Z_Truncation;
    QString Z_Completness;
    std::optional<int> Z_ApplyOptionsTo = 0;
    QString S_Site;
    QString S_Index1;
    QString S_Index2;
    QString S_Index3;
    QString S_SearchString1;
    QString S_SearchString2;
    QString S_SearchString3;
    int S_Operator = 0;
    int S_Operator2 = 0;
    QString S_URL;
    bool S_FullFormat = false;

    // Empties every text but ConditionSubField2 and ConditionValue2;
    // FormatMarc "usmarc", numbers 0, flags false, Z_ApplyOptionsTo -1,
    // S_FullFormat true.
    void Clear();

    // The search page's query: its terms, criteria and operators ("and",
    // "or", "not" by the page's choice; "and" where the request keeps the
    // page's).
    TSearchTerms Z3950Terms() const;
    // The SRU page's query: its terms, indexes and operators ("AND", "OR",
    // "NOT").
    TSearchTerms SRUTerms() const;

    // The request file's 42 lines, in their order: line 1 "Z39.50" when a
    // term of the search page is given, else "SRU"; yes/no as "-1"/"0"; a
    // line break in a value made a blank, so that no value moves another.
    // FormatMarc is not kept.
    QStringList Lines() const;
};

// A request read from a file's lines. The reading stops at a value that is
// no number or yes/no (lines 2, 7, 11, 22, 23, 29, 37, 38, and 13 and 40
// unless empty): Request holds the lines before it, and whoever shows the
// request shows those and stops there too, with the same error.
struct TRequestReading
{
    TSearchRecord Request;
    int FaultLine = 0; // 0 when every line was read
    std::optional<EConvertError> Fault;

    // Reads lines (as requestfile::Read gives them); a missing line reads
    // as empty.
    static TRequestReading FromLines(const QStringList &lines);
    // Showing the request reaches line: throws Fault when the reading
    // stopped there or before.
    void StopAt(int line) const;
};
