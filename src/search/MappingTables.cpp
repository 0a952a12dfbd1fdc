/*
 * Declares the fields and indexes of the conversion and check tables once, in a process-wide set
 * that each default-constructed set starts from. Open binds each table that has no file yet to its
 * settings' file and opens the four mapping tables, falling back to the program's XML form for
 * UNIMARC. Close walks five tables, leaving out Vericat, and ClearFilters walks all six.
 */
#include "search/MappingTables.h"

#include "platform/ProgramFolder.h"

using namespace Qt::StringLiterals;

namespace {

// A string field of the given size, with 0 as the last value.
TFieldDef text(const char16_t *name, int size)
{
    return {QString::fromUtf16(name), TFieldType::String, size, 0};
}

// A field of size 0; the type is Integer unless given, as SmallInt is for Position.
TFieldDef integer(const char16_t *name, TFieldType type = TFieldType::Integer)
{
    return {QString::fromUtf16(name), type, 0, 0};
}

// A table already bound keeps its file, so later file names passed to Open are ignored for it.
void bind(TClientDataSet &table, const QString &fileName)
{
    if (table.FileName().isEmpty())
        table.SetFileName(fileName);
}

} // namespace

// Declared once for the process: every component, a worker's included, has
// its own tables, and most never open them; a copy shares the declarations
// until it changes them.
TMappingTables::TMappingTables()
    : TMappingTables(declared())
{}

const TMappingTables &TMappingTables::declared()
{
    // A function-local static: built on the first call, with thread-safe initialisation guaranteed
    // by C++11.
    static const TMappingTables tables{Declare{}};
    return tables;
}

TMappingTables::TMappingTables(Declare)
{
    // The same fields as InterMarc's, but Token comes before I2 here and after it there.
    Unimarc.DeclareFields({text(u"OldZone", 3), text(u"NewZone", 3), text(u"OldSubField", 20),
                           text(u"NewSubField", 20), text(u"I1", 1), integer(u"Token"),
                           text(u"I2", 1)});
    Unimarc.AddIndex(u"INDEX1"_s, u"OldZone;NewZone;OldSubField"_s);
    InterMarc.DeclareFields({text(u"OldZone", 3), text(u"NewZone", 3), text(u"OldSubField", 20),
                             text(u"NewSubField", 20), text(u"I1", 1), text(u"I2", 1),
                             integer(u"Token")});
    InterMarc.AddIndex(u"INDEX1"_s, u"OldZone;NewZone;OldSubField"_s);
    Marc21.DeclareFields({text(u"Zone", 3), text(u"Subfield", 1), text(u"CharBefore", 3),
                          text(u"ReplaceByChar", 3)});
    Marc21.SetTrimTrailingBlanks(true);
    Marc21.AddIndex(u"MAIN_INDEX"_s, u"Zone;Subfield"_s);
    CountryCodes.DeclareFields(
        {text(u"City", 30), text(u"Country", 3), text(u"County", 3), text(u"Language", 3)});
    // Primary, unique and case-insensitive: two cities differing only in case cannot both be
    // stored.
    CountryCodes.AddIndex(u"CITY"_s, u"City"_s,
                          TClientDataSet::ixPrimary | TClientDataSet::ixUnique |
                              TClientDataSet::ixCaseInsensitive);
    Subfields.DeclareFields({text(u"OldZone", 3), text(u"NewZone", 3), text(u"OldSubfield", 1),
                             text(u"NewSubfield", 1), text(u"Datas", 100),
                             integer(u"Position", TFieldType::SmallInt)});
    Subfields.SetTrimTrailingBlanks(true);
    Subfields.AddIndex(u"SubfieldIndex"_s, u"OldZone"_s);
    // Only Subfields and Vericat are created in memory here, so they are open from the start; the
    // others wait for Open.
    Subfields.CreateDataSet();
    Vericat.DeclareFields({text(u"BibLevel", 1), text(u"DocType", 1), text(u"FileName", 150)});
    Vericat.CreateDataSet();
}

void TMappingTables::Open(const QString &uniMarcFile, const QString &interMarcFile,
                          const QString &countryCodesFile, const QString &marc21File)
{
    bind(Unimarc, uniMarcFile);
    bind(InterMarc, interMarcFile);
    bind(CountryCodes, countryCodesFile);
    bind(Marc21, marc21File);
    // These three opens are unguarded: a failure in any of them propagates before Unimarc is
    // tried.
    InterMarc.Open();
    Marc21.Open();
    CountryCodes.Open();
    try {
        Unimarc.Open();
    } catch (const EDatabaseError &) {
        // The table's XML form, kept beside the program.
        Unimarc.LoadFromFile(program::ResolveBareName(u"unimarc.xml"_s));
        Unimarc.SaveToFile(program::ResolveBareName(u"unimarc.cds"_s));
    }
}

void TMappingTables::Close(const std::function<void(const QString &)> &log)
{
    // Each table's error is logged and the loop goes on to the next.
    for (TClientDataSet *t : {&Unimarc, &InterMarc, &Marc21, &CountryCodes, &Subfields}) {
        try {
            t->Close();
        } catch (const EDatabaseError &e) {
            log(e.message());
        }
    }
}

void TMappingTables::ClearFilters()
{
    // An empty filter on every table, Vericat included.
    for (TClientDataSet *t : {&Unimarc, &InterMarc, &Marc21, &CountryCodes, &Subfields, &Vericat})
        t->SetFilter({});
}
