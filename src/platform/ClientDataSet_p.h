#pragma once

// What the source files of TClientDataSet share: field types and their
// datapacket forms, values from and to text and their comparison
// (ClientDataSet_values.cpp), the rule for field names
// (ClientDataSet_packet.cpp).

#include "platform/ClientDataSet.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

namespace clientdataset {

// Each type with its name in messages and its datapacket form.
struct TypeInfo
{
    TFieldType type;
    QStringView name;
    QStringView fieldType;
    QStringView subType;
};

bool isText(TFieldType type);
// String and WideString: text of a fixed width.
bool isSizedText(TFieldType type);
const TypeInfo &typeInfo(TFieldType type);
// The type's name in messages.
QString typeName(TFieldType type);
// The type a datapacket declaration names: its subtype when one is listed
// for it (an "i4" "Autoinc"), else the plain type; nullptr for none.
const TypeInfo *typeOfDeclaration(const QString &fieldType, const QString &subType);
// A text as a value of the type, or null for an empty text. Throws
// EConvertError when the type cannot take it.
QVariant fromText(const TFieldDef &def, const QString &text);
// The value as the datapacket writes it.
QString packetText(const TFieldDef &def, const QVariant &value);
// The value as AsString gives it.
QString toText(const TFieldDef &def, const QVariant &value);
// Any value as a value of the type (null stays null). Throws EConvertError.
QVariant normalize(const TFieldDef &def, const QVariant &value);
// A text value cut to the field's width, as a fixed-size field holds it.
QVariant fitToWidth(const TFieldDef &def, QVariant value);
int compareValues(const TFieldDef &def, const QVariant &a, const QVariant &b, bool caseInsensitive);
// Throws EConvertError: text is not a valid what.
[[noreturn]] void notValid(const QString &text, const QString &what);

// Dates and times are wall-clock values: kept in UTC so that no daylight
// saving gap can move them.
QDateTime wallClock(const QDate &date, const QTime &time);
// The day the original's date-time values count from; a time alone is read
// as a time of that day.
inline const QDate kZeroDay{1899, 12, 30};
// Field names become attribute names of the ROW elements: each a valid,
// distinct name. Throws EDatabaseError.
void checkFieldNames(const QList<TFieldDef> &defs, const QString &where);

} // namespace clientdataset
