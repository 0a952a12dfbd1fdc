// Field types and values of TClientDataSet: their names, their datapacket
// forms, values from and to text, conversions, comparison.

#include "platform/ClientDataSet.h"

#include "platform/ClientDataSet_p.h"
#include "platform/ConvertError.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

namespace clientdataset {

// --- Types ----------------------------------------------------------------

bool isText(TFieldType type)
{
    // True for the four types that hold characters (String, WideString, Memo, WideMemo); numbers,
    // booleans and dates are not text here.
    return type == TFieldType::String || type == TFieldType::WideString ||
           type == TFieldType::Memo || type == TFieldType::WideMemo;
}

// Only the two types that have a width; memos have none, so fitToWidth leaves memo values uncut.
bool isSizedText(TFieldType type)
{
    return type == TFieldType::String || type == TFieldType::WideString;
}

// Each row holds the type, its name for typeName, the datapacket's field type and a subtype; Memo
// and WideMemo share "bin.hex" and AutoInc shares "i4" with Integer, so only the subtype tells
// those rows apart in typeOfDeclaration.
constexpr TypeInfo kTypes[] = {
    {TFieldType::String, u"String", u"string", u""},
    {TFieldType::WideString, u"WideString", u"string.uni", u""},
    {TFieldType::Memo, u"Memo", u"bin.hex", u"Text"},
    {TFieldType::WideMemo, u"WideMemo", u"bin.hex", u"WideText"},
    {TFieldType::SmallInt, u"SmallInt", u"i2", u""},
    {TFieldType::Integer, u"Integer", u"i4", u""},
    {TFieldType::LargeInt, u"LargeInt", u"i8", u""},
    {TFieldType::AutoInc, u"AutoInc", u"i4", u"Autoinc"},
    {TFieldType::Boolean, u"Boolean", u"boolean", u""},
    {TFieldType::Float, u"Float", u"r8", u""},
    {TFieldType::BCD, u"BCD", u"fixed", u""},
    {TFieldType::Date, u"Date", u"date", u""},
    {TFieldType::Time, u"Time", u"time", u""},
    {TFieldType::DateTime, u"DateTime", u"dateTime", u""},
};

const TypeInfo &typeInfo(TFieldType type)
{
    // Precondition: the type has a row in kTypes, since the found row is dereferenced without a
    // check against the end of the table.
    return *std::find_if(std::begin(kTypes), std::end(kTypes),
                         [type](const TypeInfo &t) { return t.type == type; });
}

// The type a datapacket declaration names: its subtype when one is listed
// for it (an "i4" "Autoinc"), else the plain type; nullptr for none.
const TypeInfo *typeOfDeclaration(const QString &fieldType, const QString &subType)
{
    // Remembers the row for this field type that needs no subtype, as a fallback when no row's
    // subtype matches.
    const TypeInfo *plain = nullptr;
    for (const TypeInfo &t : kTypes) {
        if (t.fieldType != fieldType)
            continue;
        // A row with a subtype wins only on an exact match: "i4" with "Autoinc" returns AutoInc at
        // once, while "i4" with an empty subtype skips that row and falls back to Integer.
        if (!t.subType.isEmpty() && t.subType == subType)
            return &t;
        if (t.subType.isEmpty())
            plain = &t;
    }
    // nullptr when no row has this field type, or when every row for it needs a subtype the
    // declaration lacks, as "bin.hex" without "Text" or "WideText" does.
    return plain;
}

QString typeName(TFieldType type)
{
    return typeInfo(type).name.toString();
}

// Dates and times are wall-clock values: kept in UTC so that no daylight
// saving gap can move them.
QDateTime wallClock(const QDate &date, const QTime &time)
{
    // Because every stored value carries UTC, two equal wall-clock times compare equal whatever
    // zone they came from.
    return QDateTime(date, time, Qt::UTC);
}

// --- Values from and to text ------------------------------------------------

[[noreturn]] void notValid(const QString &text, const QString &what)
{
    // Marked noreturn, so callers such as the Boolean case of fromText need no return after it.
    throw EConvertError(u"'%1' is not a valid %2"_s.arg(MessageExcerpt(text), what));
}

QDate parseDate(const QString &text)
{
    // The compact form packetText writes is tried first, then the dashed form toText writes; an
    // invalid QDate when neither fits.
    for (const QString &format : {u"yyyyMMdd"_s, u"yyyy-MM-dd"_s}) {
        const QDate d = QDate::fromString(text, format);
        if (d.isValid())
            return d;
    }
    return QDate();
}

QTime parseTime(const QString &text)
{
    // Order: the packet form with milliseconds run on to the seconds, plain seconds, dotted
    // milliseconds, then hours and minutes only.
    for (const QString &format : {u"hh:mm:sszzz"_s, u"hh:mm:ss"_s, u"hh:mm:ss.zzz"_s, u"hh:mm"_s}) {
        const QTime t = QTime::fromString(text, format);
        if (t.isValid())
            return t;
    }
    return QTime();
}

QDateTime parseDateTime(const QString &text)
{
    // The datapacket writes yyyymmddThh:mm:sszzz; the readable form has a blank.
    qsizetype cut = text.indexOf(QLatin1Char('T'));
    // Without a 'T' the blank of the readable form marks the cut.
    if (cut < 0)
        cut = text.indexOf(QLatin1Char(' '));
    // No cut at all: a date alone, taken as midnight of that day.
    if (cut < 0) {
        const QDate d = parseDate(text);
        return d.isValid() ? wallClock(d, QTime(0, 0)) : QDateTime();
    }
    const QDate d = parseDate(text.left(cut));
    const QTime t = parseTime(text.mid(cut + 1));
    // Both halves must parse; otherwise an invalid QDateTime, which fromText turns into an
    // EConvertError.
    return d.isValid() && t.isValid() ? wallClock(d, t) : QDateTime();
}

// A text as a value of the type, or null for an empty text. Throws
// EConvertError when the type cannot take it.
QVariant fromText(const TFieldDef &def, const QString &text)
{
    // An empty text is null for every type, text types included, so no field holds an empty string
    // distinct from null.
    if (text.isEmpty())
        return QVariant();
    switch (def.type) {
    case TFieldType::String:
    case TFieldType::WideString:
    case TFieldType::Memo:
    case TFieldType::WideMemo:
        return text;
    case TFieldType::SmallInt:
    case TFieldType::Integer:
    case TFieldType::AutoInc: {
        // Only SmallInt gets a range check here; Integer and AutoInc take whatever rtl::StrToInt
        // returns.
        const int value = rtl::StrToInt(text);
        // Example: "40000" parses as 40000, above 32767, so it is rejected for SmallInt but kept
        // for Integer.
        if (def.type == TFieldType::SmallInt && (value < -32768 || value > 32767))
            notValid(text, u"integer value"_s);
        return value;
    }
    case TFieldType::LargeInt: {
        bool ok = false;
        // QString::toLongLong leaves ok false for anything that is not a whole number within 64
        // bits.
        const qlonglong value = rtl::Trim(text).toLongLong(&ok);
        if (!ok)
            notValid(text, u"integer value"_s);
        return value;
    }
    case TFieldType::Float: {
        bool ok = false;
        // The C locale makes '.' the decimal point whatever the user's locale, so "1,5" fails.
        const double value = QLocale::c().toDouble(rtl::Trim(text), &ok);
        if (!ok)
            notValid(text, u"floating point value"_s);
        return value;
    }
    case TFieldType::BCD: {
        // Optional sign, then digits with an optional fraction or a fraction alone: "12", "-3."
        // and ".5" pass; "1e3" and "." fail. The trimmed text itself is kept, not a double, so no
        // digits are lost.
        static const QRegularExpression decimal(u"^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"_s);
        const QString trimmed = rtl::Trim(text);
        if (!decimal.match(trimmed).hasMatch())
            notValid(text, u"decimal value"_s);
        return trimmed;
    }
    case TFieldType::Boolean:
        // Only the words true and false as rtl::SameText matches them are accepted; "1" or "yes"
        // fail.
        if (rtl::SameText(text, u"true"_s))
            return true;
        if (rtl::SameText(text, u"false"_s))
            return false;
        // notValid never returns, so control cannot fall through into the Date case.
        notValid(text, u"boolean value"_s);
    case TFieldType::Date: {
        const QDate d = parseDate(text);
        if (!d.isValid())
            notValid(text, u"date"_s);
        return d;
    }
    case TFieldType::Time: {
        const QTime t = parseTime(text);
        if (!t.isValid())
            notValid(text, u"time"_s);
        return t;
    }
    case TFieldType::DateTime: {
        const QDateTime dt = parseDateTime(text);
        if (!dt.isValid())
            notValid(text, u"date and time"_s);
        return dt;
    }
    }
    // Reached only for a type value outside the enumeration.
    return QVariant();
}

// The value as AsString gives it.
QString toText(const TFieldDef &def, const QVariant &value)
{
    // Null gives an empty string, which fromText reads back as null.
    if (value.isNull())
        return QString();
    switch (def.type) {
    case TFieldType::Boolean:
        return value.toBool() ? u"True"_s : u"False"_s;
    case TFieldType::Float:
        // The shortest text that reads back to the same double: 0.1 gives "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case TFieldType::Date:
        return value.toDate().toString(u"yyyy-MM-dd"_s);
    case TFieldType::Time:
        return value.toTime().toString(u"hh:mm:ss"_s);
    case TFieldType::DateTime:
        return value.toDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s);
    default:
        // String types, the integer types and BCD use QVariant's own text.
        return value.toString();
    }
}

// The value as the datapacket writes it.
QString packetText(const TFieldDef &def, const QVariant &value)
{
    // Booleans in capitals and dates without separators; the time keeps its milliseconds run on to
    // the seconds, which parseTime's first format reads back.
    switch (def.type) {
    case TFieldType::Boolean:
        return value.toBool() ? u"TRUE"_s : u"FALSE"_s;
    case TFieldType::Date:
        return value.toDate().toString(u"yyyyMMdd"_s);
    case TFieldType::Time:
        return value.toTime().toString(u"hh:mm:sszzz"_s);
    case TFieldType::DateTime:
        // The quoted 'T' is written literally; parseDateTime cuts the text at it.
        return value.toDateTime().toString(u"yyyyMMdd'T'hh:mm:sszzz"_s);
    default:
        return toText(def, value);
    }
}

// Any value as a value of the type (null stays null). Throws EConvertError.
QVariant normalize(const TFieldDef &def, const QVariant &value)
{
    // Both an invalid QVariant and a null one become null.
    if (!value.isValid() || value.isNull())
        return QVariant();
    const int source = value.typeId();
    // Strings go through fromText and so get the same checks and forms as typed input.
    if (source == QMetaType::QString)
        return fromText(def, value.toString());
    // Declared to return QVariant so that each case can write "return fail();", though notValid
    // never returns.
    const auto fail = [&]() -> QVariant { notValid(value.toString(), typeName(def.type)); };
    const bool isNumber = source == QMetaType::Int || source == QMetaType::UInt ||
                          source == QMetaType::LongLong || source == QMetaType::ULongLong ||
                          source == QMetaType::Double || source == QMetaType::Float;
    switch (def.type) {
    case TFieldType::String:
    case TFieldType::WideString:
    case TFieldType::Memo:
    case TFieldType::WideMemo:
        // Other sources become text as toText shows them for their own type: true gives "True",
        // 2.5 gives "2.5"; the rest use QVariant::toString and then fromText.
        if (source == QMetaType::Bool)
            return value.toBool() ? u"True"_s : u"False"_s;
        if (source == QMetaType::QDateTime)
            return toText(TFieldDef{QString(), TFieldType::DateTime}, value);
        if (source == QMetaType::QDate)
            return toText(TFieldDef{QString(), TFieldType::Date}, value);
        if (source == QMetaType::Double || source == QMetaType::Float)
            return toText(TFieldDef{QString(), TFieldType::Float}, value);
        return fromText(def, value.toString());
    case TFieldType::SmallInt:
    case TFieldType::Integer:
    case TFieldType::AutoInc:
    case TFieldType::LargeInt: {
        // A bool is accepted as a number: true is 1, false is 0.
        if (!isNumber && source != QMetaType::Bool)
            return fail();
        // A double is rounded to the nearest whole number before the range check: 2.4 becomes 2
        // and 2.6 becomes 3.
        const qlonglong n = (source == QMetaType::Double || source == QMetaType::Float)
                                ? qRound64(value.toDouble())
                                : value.toLongLong();
        if (def.type == TFieldType::LargeInt)
            return n;
        // SmallInt takes -32768 to 32767 and Integer or AutoInc the int range; 40000 passes for
        // Integer and fails for SmallInt, and the message shows the rounded number.
        const qlonglong low = def.type == TFieldType::SmallInt ? -32768 : INT_MIN;
        const qlonglong high = def.type == TFieldType::SmallInt ? 32767 : INT_MAX;
        if (n < low || n > high)
            notValid(QString::number(n), u"integer value"_s);
        return int(n);
    }
    case TFieldType::Float:
        if (!isNumber)
            return fail();
        return value.toDouble();
    case TFieldType::BCD:
        // A double becomes fixed text with def.size decimals (2.5 with size 2 gives "2.50"); an
        // integer becomes its digits with no decimals.
        if (source == QMetaType::Double || source == QMetaType::Float)
            return QString::number(value.toDouble(), 'f', def.size);
        if (!isNumber)
            return fail();
        return QString::number(value.toLongLong());
    case TFieldType::Boolean:
        // Any number counts: zero is false, anything else true.
        if (source == QMetaType::Bool || isNumber)
            return value.toBool();
        return fail();
    case TFieldType::Date:
        // A QDateTime gives its date; its time is dropped.
        if (source == QMetaType::QDate || source == QMetaType::QDateTime)
            return value.toDate();
        return fail();
    case TFieldType::Time:
        if (source == QMetaType::QTime || source == QMetaType::QDateTime)
            return value.toTime();
        return fail();
    case TFieldType::DateTime:
        // Rebuilt from its own date and time in UTC, so the source's zone is dropped and the value
        // compares as wall-clock time.
        if (source == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            return wallClock(dt.date(), dt.time());
        }
        if (source == QMetaType::QDate)
            return wallClock(value.toDate(), QTime(0, 0));
        return fail();
    }
    return QVariant();
}

// A text value cut to the field's width, as a fixed-size field holds it.
QVariant fitToWidth(const TFieldDef &def, QVariant value)
{
    // Only String and WideString with a positive width and a non-null value are cut; every other
    // value comes back as it was.
    if (!isSizedText(def.type) || def.size <= 0 || value.isNull())
        return value;
    QString text = value.toString();
    // def.size counts UTF-16 units, not characters.
    if (text.size() <= def.size)
        return value;
    text.truncate(def.size);
    // When the cut splits a surrogate pair the high half goes too: "ab" plus one emoji is four
    // units, cut to 3 gives "ab".
    if (text.back().isHighSurrogate())
        text.chop(1);
    return text;
}

int compareValues(const TFieldDef &def, const QVariant &a, const QVariant &b, bool caseInsensitive)
{
    // Null sorts before any value and two nulls are equal: null against 5 gives 0 - 1 = -1.
    if (a.isNull() || b.isNull())
        return int(!a.isNull()) - int(!b.isNull());
    // Gives -1, 0 or 1 using only operator<, for any comparable type.
    const auto order = [](const auto &x, const auto &y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (def.type) {
    case TFieldType::String:
    case TFieldType::WideString:
    case TFieldType::Memo:
    case TFieldType::WideMemo:
        return caseInsensitive ? rtl::CompareText(a.toString(), b.toString())
                               : rtl::CompareStr(a.toString(), b.toString());
    case TFieldType::SmallInt:
    case TFieldType::Integer:
    case TFieldType::AutoInc:
    case TFieldType::LargeInt:
        // All integer types compare as 64-bit values.
        return order(a.toLongLong(), b.toLongLong());
    case TFieldType::Float:
    case TFieldType::BCD:
        // BCD text is compared as a double, so "10.5" sorts after "9.75" but digits beyond a
        // double's precision do not count.
        return order(a.toDouble(), b.toDouble());
    case TFieldType::Boolean:
        // false sorts before true.
        return order(a.toBool(), b.toBool());
    case TFieldType::Date:
        return order(a.toDate(), b.toDate());
    case TFieldType::Time:
        return order(a.toTime(), b.toTime());
    case TFieldType::DateTime:
        return order(a.toDateTime(), b.toDateTime());
    }
    // Reached only for a type value outside the enumeration.
    return 0;
}

} // namespace clientdataset
