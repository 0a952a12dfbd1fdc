#pragma once

// The enumerations of a search and of its result list, and the set of
// display zones. They keep their values for ever: they are saved as numbers.

#include <QtGlobal>

// Character set of a site's records.
enum class TCharset : quint8 {
    UTF8,
    MARC8,
    MARC8s,
    UTF8_NEGCHARSET,
    NO_HYPHEN_UTF8,
    ISO646,
    ISO88591,
    ISO5426,
    UTF16,
    ANSI_UTF8,
    ANSI_MARC8,
    UTF8_MARC8,
    ANSI,
    ADVANCEGREEK,
    JSON,
};

// Zones of the short display of an entry.
enum class TZones : quint8 {
    oAdr,
    oAuthor,
    oCallNumber,
    oCollation,
    oCollection,
    oEd,
    oISBN,
    oItems,
    oNotes,
    oResponsability,
    oReview,
    oTitle,
};

// A set of TZones.
class TDisplayOptions
{
public:
    bool contains(TZones zone) const { return m_bits & bit(zone); }
    void insert(TZones zone) { m_bits |= bit(zone); }
    void remove(TZones zone) { m_bits &= ~bit(zone); }
    void clear() { m_bits = 0; }
    bool isEmpty() const { return m_bits == 0; }
    // Bit n stands for the zone of value n.
    quint32 bits() const { return m_bits; }
    void setBits(quint32 bits) { m_bits = bits; }
    bool operator==(const TDisplayOptions &) const = default;

private:
    static quint32 bit(TZones zone) { return quint32(1) << quint32(zone); }
    quint32 m_bits = 0;
};

// Order of the result list.
enum class TSortType : quint8 {
    byAuthor,
    byAuthorTitle,
    byTitle,
    ByZone,
    BySite,
    ByHits,
    ByYear,
    ByDocument,
};
