#pragma once

// The one table of the defaults of the user's settings. A new user's key
// receives them, a key that lacks a value gets its default, a fresh settings
// value starts with them and the configuration window falls back on them: each
// default is written here and nowhere else.

#include <QString>

#include <string_view>

namespace settingsdefaults {

enum class Kind : quint8 { Text, Boolean, Integer };

struct Entry
{
    // The registry value's name, as the key holds it.
    std::u16string_view name;
    Kind kind;
    // The text, "0"/"1" for a boolean, the number as text for an integer.
    std::u16string_view value;
    // Written into a new user's key; the others are only read with their
    // default when they are missing.
    bool newKey = true;
};

// "FopDirectory" and "VericatDirectory" depend on the machine and are written
// apart; "SiteName" has no default.
inline constexpr Entry kTable[] = {
    {u"AlignHeadingString", Kind::Text, u""},
    {u"F2", Kind::Text, u""},
    {u"F3", Kind::Text, u""},
    {u"F4", Kind::Text, u""},
    {u"F5", Kind::Text, u""},
    {u"F6", Kind::Text, u""},
    {u"F7", Kind::Text, u""},
    {u"F8", Kind::Text, u""},
    {u"F9", Kind::Text, u""},
    {u"F10", Kind::Text, u""},
    {u"Sites", Kind::Text, u"Alexandria;BN;BNE;DNB;HEBIS;LOC;NLM;Renouvaud;OVRA;SLSP;SUDOC"},
    {u"LastSRUSite", Kind::Text, u""},
    {u"Author", Kind::Boolean, u"1"},
    {u"Title", Kind::Boolean, u"1"},
    {u"Responsability", Kind::Boolean, u"1"},
    {u"Edition", Kind::Boolean, u"1"},
    {u"AdrBibl", Kind::Boolean, u"1"},
    {u"In", Kind::Boolean, u"1"},
    {u"Collation", Kind::Boolean, u"1"},
    {u"Collection", Kind::Boolean, u"1"},
    {u"Notes", Kind::Boolean, u"1"},
    {u"ISBN", Kind::Boolean, u"0"},
    {u"CallNumber", Kind::Boolean, u"0"},
    {u"ShowItems", Kind::Boolean, u"1"},
    {u"DoubleLigature", Kind::Boolean, u"0"},
    {u"Language", Kind::Integer, u"1"},
    {u"ValidateOnCopy", Kind::Boolean, u"0"},
    {u"CheckGoogle", Kind::Boolean, u"1"},
    {u"CheckNewCfgFiles", Kind::Boolean, u"1"},
    {u"CheckISBN", Kind::Boolean, u"0"},
    {u"Font", Kind::Text, u"Arial Unicode MS"},
    {u"FontSize", Kind::Integer, u"8"},
    {u"CharSet", Kind::Text, u"0"},
    {u"VirtuaWndName", Kind::Text, u""},
    {u"VirtuaLocalWndName", Kind::Text, u""},
    {u"VirtuaLanguage", Kind::Text, u""},
    {u"VirtuaDirectory", Kind::Text, u""},
    {u"VericatFilesDirectory", Kind::Text, u""},
    {u"VirtuaEditionWndName", Kind::Text, u"MARC Editor"},
    {u"VirtuaKeyCodes", Kind::Text, u"FOE"},
    {u"VirtuaKeyCodesImport", Kind::Text, u"FS"},
    {u"SystemNumberIndex", Kind::Text, u"6003"},
    {u"BibIDIndex", Kind::Text, u"12101"},
    {u"BibIDAuthIndex", Kind::Text, u"2022"},
    {u"CheckAuthority", Kind::Boolean, u"0"},
    {u"AuthorityScanSite", Kind::Text, u"IDREF"},
    {u"LocalSite", Kind::Text, u"OVRA"},
    {u"ExeName", Kind::Text, u"INVENIO"},
    {u"DefaultSearchFile", Kind::Text, u""},
    {u"SiteCode", Kind::Text, u""},
    {u"ItemZone", Kind::Text, u"949"},
    {u"ItemLocationSubfield", Kind::Text, u"D"},
    {u"ItemBarcodeSubfield", Kind::Text, u"6"},
    // Milliseconds between the steps of a hand-over to the cataloguing client.
    {u"CopyDelay", Kind::Integer, u"300"},
    {u"HeadingsStylesheet", Kind::Text, u""},
    // The characters removed from sort keys.
    {u"IndexCharToDelete", Kind::Text, u"-:][$\";.()?=|/><\u00BF\u00BB\u00AB,\u02B9\u00A1"},
    {u"ApplyFilterAfter", Kind::Boolean, u"0"},
    {u"FopThroughPowershell", Kind::Boolean, u"0"},
    {u"ApiGET", Kind::Text, u""},
    {u"ApiPUT", Kind::Text, u""},
    {u"ApiPOST", Kind::Text, u""},
    {u"ApiKey", Kind::Text, u""},
    {u"FopProgram", Kind::Text, u"/usr/bin/fop", false},
    // Seconds a validator may run before it is ended as hanging.
    {u"VericatTimeout", Kind::Integer, u"120", false},
    // Seconds without a byte from a catalogue, and seconds one exchange with
    // it may take in all, before it is given up.
    {u"NetworkTimeout", Kind::Integer, u"30", false},
    {u"NetworkDeadline", Kind::Integer, u"120", false},
};

// The entry of a name, compared without regard to case; nullptr when the
// table lacks it.
const Entry *Find(QStringView name);
// The entry of a name written in the code: a name the table lacks does not
// compile where a constant is needed.
constexpr const Entry &OfConstant(std::u16string_view name)
{
    for (const Entry &e : kTable)
        if (e.name == name)
            return e;
    throw "no default for this setting";
}

constexpr int Integer(std::u16string_view name)
{
    int n = 0;
    for (const char16_t c : OfConstant(name).value)
        n = n * 10 + (c - u'0');
    return n;
}

constexpr bool Boolean(std::u16string_view name)
{
    return OfConstant(name).value != u"0";
}

inline QString Text(std::u16string_view name)
{
    const std::u16string_view v = OfConstant(name).value;
    return QString::fromUtf16(v.data(), qsizetype(v.size()));
}

} // namespace settingsdefaults
