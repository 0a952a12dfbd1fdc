#pragma once

// The parts of ClientDataSet.cpp that its datapacket reading and writing
// (ClientDataSet_packet.cpp) share: field types and their datapacket forms,
// values from and to their datapacket text, the rule for field names.

#include "platform/ClientDataSet.h"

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

const TypeInfo &typeInfo(TFieldType type);
// The type a datapacket declaration names: its subtype when one is listed
// for it (an "i4" "Autoinc"), else the plain type; nullptr for none.
const TypeInfo *typeOfDeclaration(const QString &fieldType, const QString &subType);
// A text as a value of the type, or null for an empty text. Throws
// EConvertError when the type cannot take it.
QVariant fromText(const TFieldDef &def, const QString &text);
// The value as the datapacket writes it.
QString packetText(const TFieldDef &def, const QVariant &value);
// Field names become attribute names of the ROW elements: each a valid,
// distinct name. Throws EDatabaseError.
void checkFieldNames(const QList<TFieldDef> &defs, const QString &where);

} // namespace clientdataset
