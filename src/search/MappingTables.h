#pragma once

// The tables the conversions and the record checks read: the mappings from
// UNIMARC and INTERMARC, the punctuation of MARC 21, the places and their
// country codes, the subfield moves, and the validator's files by kind of
// record. The main search's settings own them; Initialize loads them; the
// configuration window edits a copy and gives it back when it saves.

#include "platform/ClientDataSet.h"

#include <QString>

#include <functional>

struct TMappingTables
{
    // Every table with its fields and index declared; the subfield moves and
    // the validator's files start empty and open.
    TMappingTables();

    // Source indicators are often blank: these tables keep trailing blanks.
    TClientDataSet Unimarc;
    TClientDataSet InterMarc;
    TClientDataSet Marc21;
    TClientDataSet CountryCodes;
    TClientDataSet Subfields;
    // "vericat.xml" of the configuration folder.
    TClientDataSet Vericat;

    // The files of the settings: a table bound to no file yet gets its own,
    // then each is opened; a UNIMARC table that cannot be read is made from
    // "unimarc.xml" beside the program and saved as "unimarc.cds" there.
    // Throws EDatabaseError at the first table that cannot be read (the ones
    // after it stay shut).
    void Open(const QString &uniMarcFile, const QString &interMarcFile,
              const QString &countryCodesFile, const QString &marc21File);
    // Closes the mapping tables (a changed one is written); each error goes
    // to the log and the others are still closed.
    void Close(const std::function<void(const QString &)> &log);
    // Every table shows all its rows (a window's filter goes no further).
    void ClearFilters();

private:
    struct Declare
    {
    };
    explicit TMappingTables(Declare);
    // The empty tables every set starts as a copy of.
    static const TMappingTables &declared();
};
