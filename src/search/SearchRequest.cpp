/*
 * Turns search requests into query terms and into the request file's lines, and reads those lines
 * back. TSearchTerms picks term n by number, TSearchQuery hands its terms to a web search and
 * takes them back, and TSearchRecord gives the terms of its Z39.50 and SRU parts. Lines writes
 * every value on its own line, and FromLines reads them back in the same order. A value that fails
 * to convert stops the reading, and StopAt lets the code that shows the request stop at the same
 * line with the same error.
 */
#include "search/SearchRequest.h"

#include "platform/RtlText.h"

using namespace Qt::StringLiterals;

// Any n other than 1 or 2 gives term 3, so 0 or 7 both reach SearchString3; Index below does the
// same.
QString &TSearchTerms::SearchString(int n)
{
    return n == 1 ? SearchString1 : n == 2 ? SearchString2 : SearchString3;
}

const QString &TSearchTerms::SearchString(int n) const
{
    return n == 1 ? SearchString1 : n == 2 ? SearchString2 : SearchString3;
}

QString &TSearchTerms::Index(int n)
{
    return n == 1 ? Index1 : n == 2 ? Index2 : Index3;
}

const QString &TSearchTerms::Index(int n) const
{
    return n == 1 ? Index1 : n == 2 ? Index2 : Index3;
}

// The attributes stand as the indexes; QueryType, QueryString, the options, Scan and MaxRec are
// not carried.
TSearchTerms TSearchQuery::WebTerms() const
{
    return {SearchString1, SearchString2, SearchString3, Attribute1,
            Attribute2,    Attribute3,    Operator1,     Operator2};
}

// Only the terms, attributes and operators change; the other fields of the query keep their
// values.
void TSearchQuery::SetTerms(const TSearchTerms &terms)
{
    SearchString1 = terms.SearchString1;
    SearchString2 = terms.SearchString2;
    SearchString3 = terms.SearchString3;
    Attribute1 = terms.Index1;
    Attribute2 = terms.Index2;
    Attribute3 = terms.Index3;
    Operator1 = terms.Operator1;
    Operator2 = terms.Operator2;
}

void TSearchRecord::Clear()
{
    // These two are saved because assigning a fresh record below would reset them too.
    const QString condition2 = ConditionSubField2;
    const QString value2 = ConditionValue2;
    *this = TSearchRecord();
    ConditionSubField2 = condition2;
    ConditionValue2 = value2;
    FormatMarc = u"usmarc"_s;
    Z_ApplyOptionsTo = -1;
    S_FullFormat = true;
}

namespace {

// The operator of a page's choice (0 "et", 1 "ou", 2 "sauf").
QString z3950Operator(int index)
{
    // Any index other than 1 or 2 gives "and", so 0, -1 or 5 all mean "and".
    return index == 1 ? u"or"_s : index == 2 ? u"not"_s : u"and"_s;
}

QString sruOperator(int index)
{
    return z3950Operator(index).toUpper();
}

// A value on its line: a line break in it would move every value after it.
QString oneLine(const QString &value)
{
    QString text = value;
    // CR LF is replaced first, so "a\r\nb" becomes "a b" with a single space rather than two.
    text.replace(u"\r\n"_s, u" "_s);
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

QString yesNo(bool value)
{
    // True is written as "-1", false as "0".
    return value ? u"-1"_s : u"0"_s;
}

template <typename T>
QString optionalNumber(const std::optional<T> &value)
{
    // An empty optional writes an empty line, which FromLines reads back as an empty optional.
    return value ? QString::number(*value) : QString();
}

} // namespace

TSearchTerms TSearchRecord::Z3950Terms() const
{
    // An operator left out (empty optional) counts as 0, which is "and".
    return {Z_SearchString1,
            Z_SearchString2,
            Z_SearchString3,
            Z_Index1,
            Z_Index2,
            Z_Index3,
            z3950Operator(Z_Operator.value_or(0)),
            z3950Operator(Z_Operator2.value_or(0))};
}

TSearchTerms TSearchRecord::SRUTerms() const
{
    return {S_SearchString1, S_SearchString2, S_SearchString3,         S_Index1,
            S_Index2,        S_Index3,        sruOperator(S_Operator), sruOperator(S_Operator2)};
}

QStringList TSearchRecord::Lines() const
{
    // The first line names the mode only; FromLines reads it back into Format.
    const bool z3950 =
        !Z_SearchString1.isEmpty() || !Z_SearchString2.isEmpty() || !Z_SearchString3.isEmpty();
    return {z3950 ? u"Z39.50"_s : u"SRU"_s,
            QString::number(SortBy),
            oneLine(SortField),
            oneLine(SortSubfield),
            oneLine(ConditionSubfield),
            oneLine(ConditionValue),
            yesNo(CallNumberSort),
            oneLine(FilterField),
            oneLine(FilterSubfield),
            oneLine(FilterWord),
            yesNo(aNot),
            oneLine(FilterLocation),
            yesNo(isFiltered),
            oneLine(MaxRec),
            oneLine(Z_Site),
            oneLine(Z_Index1),
            oneLine(Z_Index2),
            oneLine(Z_Index3),
            oneLine(Z_SearchString1),
            oneLine(Z_SearchString2),
            oneLine(Z_SearchString3),
            optionalNumber(Z_Operator),
            optionalNumber(Z_Operator2),
            oneLine(Z_Relation),
            oneLine(Z_Position),
            oneLine(Z_Structure),
            oneLine(Z_Truncation),
            oneLine(Z_Completness),
            optionalNumber(Z_ApplyOptionsTo),
            oneLine(S_Site),
            oneLine(S_Index1),
            oneLine(S_Index2),
            oneLine(S_Index3),
            oneLine(S_SearchString1),
            oneLine(S_SearchString2),
            oneLine(S_SearchString3),
            QString::number(S_Operator),
            QString::number(S_Operator2),
            oneLine(S_URL),
            yesNo(S_FullFormat),
            oneLine(ConditionSubField2),
            oneLine(ConditionValue2)};
}

TRequestReading TRequestReading::FromLines(const QStringList &lines)
{
    TRequestReading reading;
    TSearchRecord &r = reading.Request;
    int n = 0;
    // The line read last, and the next.
    const auto next = [&] { return lines.value(n++); };
    // An empty line is left out, or counts as 0 or "no", as each line says.
    const auto optionalNumber = [&]() -> std::optional<int> {
        const QString value = next();
        // StrToInt throws EConvertError on a value that is no number, which ends the reading at
        // the catch below.
        return value.isEmpty() ? std::nullopt : std::optional<int>(rtl::StrToInt(value));
    };
    const auto number = [&] { return optionalNumber().value_or(0); };
    const auto emptyIsNo = [&] {
        const QString value = next();
        return !value.isEmpty() && rtl::StrToBool(value);
    };
    try {
        r.Format = next();
        // A plain conversion: an empty line here fails, unlike the lines read through emptyIsNo or
        // number.
        r.SortBy = rtl::StrToInt(next());
        r.SortField = next();
        r.SortSubfield = next();
        r.ConditionSubfield = next();
        r.ConditionValue = next();
        r.CallNumberSort = rtl::StrToBool(next());
        r.FilterField = next();
        r.FilterSubfield = next();
        r.FilterWord = next();
        r.aNot = rtl::StrToBool(next());
        r.FilterLocation = next();
        // An empty line reads as false; any other text must convert or it stops the reading.
        r.isFiltered = emptyIsNo();
        r.MaxRec = next();
        r.Z_Site = next();
        r.Z_Index1 = next();
        r.Z_Index2 = next();
        r.Z_Index3 = next();
        r.Z_SearchString1 = next();
        r.Z_SearchString2 = next();
        r.Z_SearchString3 = next();
        r.Z_Operator = optionalNumber();
        r.Z_Operator2 = optionalNumber();
        r.Z_Relation = next();
        r.Z_Position = next();
        r.Z_Structure = next();
        r.Z_Truncation = next();
        r.Z_Completness = next();
        r.Z_ApplyOptionsTo = optionalNumber();
        r.S_Site = next();
        r.S_Index1 = next();
        r.S_Index2 = next();
        r.S_Index3 = next();
        r.S_SearchString1 = next();
        r.S_SearchString2 = next();
        r.S_SearchString3 = next();
        // An empty line reads as 0 for the SRU operators.
        r.S_Operator = number();
        r.S_Operator2 = number();
        r.S_URL = next();
        r.S_FullFormat = emptyIsNo();
        r.ConditionSubField2 = next();
        r.ConditionValue2 = next();
    } catch (const EConvertError &e) {
        reading.FaultLine = n;
        reading.Fault = e;
    }
    return reading;
}

void TRequestReading::StopAt(int line) const
{
    // With no fault, FaultLine is 0 and nothing is thrown, whatever the line.
    if (Fault && FaultLine <= line)
        throw *Fault;
}
