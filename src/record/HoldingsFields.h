#pragma once

#include <QString>

// The holdings field of the records and its subfields, which the location
// filter and the item lists read.
struct THoldingsFields
{
    QString ItemZone;
    QString ItemBarcodeSubfield;
    QString ItemLocationSubfield;
    bool operator==(const THoldingsFields &) const = default;
};
