#pragma once

// One entry of a result list: a received record's texts in a compact block,
// its sort key and the name it keeps for its whole life.

#include "platform/PackedTexts.h"

#include <QString>
#include <QStringList>

#include <array>

// The values of the ByZone order's sort field, at most MaxSortValues; empty
// in the other orders.
using TSortValues = QStringList;

// The name of one entry for its whole life, which no other entry of the run
// is ever given: what refers to an entry from outside its list (a node of
// the result tree, the basket) keeps it, never a position, which another
// entry takes when the list changes. A copy of an entry is another entry.
class TEntrySerial
{
public:
    TEntrySerial()
        : m_value(next())
    {}
    TEntrySerial(const TEntrySerial &)
        : m_value(next())
    {}
    TEntrySerial &operator=(const TEntrySerial &) { return *this; }
    quint64 value() const { return m_value; }

private:
    // From 1: 0 names no entry. Entries are made on every worker thread.
    static quint64 next();
    quint64 m_value;
};

// One entry of a result list, held by its line (and the basket's). A list
// holds hundreds of thousands: an entry's texts are kept in one compact block
// (read and written through the accessors named after them), its sort key as
// the text the list line shares, and the sort values only in the order that
// uses them.
class TRecord
{
public:
    static constexpr qsizetype MaxSortValues = 100;

    // An entry lives as long as its texts: both are cut from the same slabs.
    static void *operator new(size_t bytes) { return packedtexts::allocateObject(bytes); }
    static void operator delete(void *entry) { packedtexts::releaseObject(entry); }

    // The texts of an entry, in the order of the block.
    enum class Text : quint8 {
        BibID,    // field 001
        ISBD,     // short display
        MARC,     // MARC text, lines joined by CR LF
        JSON,     // the JSON text the record came from
        Server,   // the component's Host
        HostName, // the site
        CallNumber,
        CallNumberSort, // kept empty; copied by Assign
        CDU,            // kept empty; copied by Assign
        Author,         // the heading the list groups under
        Leader,
        Lang,
        Country,
        Year,
        Authors, // main-entry headings, one a line
        EditionPlace,
        Serie,
        ISBN,    // first 020 $a
        NbZones, // number of fields, at least 3 digits
    };
    static constexpr int TextCount = int(Text::NbZones) + 1;
    // Views of the texts to pack: they need live only until setTexts.
    using Texts = std::array<packedtexts::Source, TextCount>;

    int Index = 0;           // set by the web searches and imports
    quint8 NbDoc = 0;        // ByZone order: values found in the sort field
    quint8 PosTitleSort = 0; // nonfiling characters of the sort title
    quint8 Format = 0;       // the record object's FormatMarc
    bool Modified = false;
    bool visible = true;
    TSortValues SortValues; // ByZone order: the values of the sort field

    QString text(Text which) const { return m_texts.at(int(which)); }
    // A text asked about without decoding it whole (a field of a record of
    // megabytes); valid until the entry's texts change.
    packedtexts::StoredText stored(Text which) const { return m_texts.stored(int(which)); }
    void setText(Text which, QStringView value) { m_texts.set(int(which), value); }
    // Every text at once, indexed by Text: one allocation.
    void setTexts(const Texts &texts);
    // Memory the texts take, in bytes.
    qsizetype textBytes() const { return m_texts.byteSize(); }

    QString BibID() const { return text(Text::BibID); }
    QString ISBD() const { return text(Text::ISBD); }
    QString MARC() const { return text(Text::MARC); }
    QString JSON() const { return text(Text::JSON); }
    QString Server() const { return text(Text::Server); }
    QString HostName() const { return text(Text::HostName); }
    QString CallNumber() const { return text(Text::CallNumber); }
    QString CallNumberSort() const { return text(Text::CallNumberSort); }
    QString CDU() const { return text(Text::CDU); }
    QString Author() const { return text(Text::Author); }
    QString Leader() const { return text(Text::Leader); }
    QString Lang() const { return text(Text::Lang); }
    QString Country() const { return text(Text::Country); }
    QString Year() const { return text(Text::Year); }
    QString Authors() const { return text(Text::Authors); }
    QString EditionPlace() const { return text(Text::EditionPlace); }
    QString Serie() const { return text(Text::Serie); }
    QString ISBN() const { return text(Text::ISBN); }
    QString NbZones() const { return text(Text::NbZones); }
    // The sort key, also the list line.
    const QString &Sort() const { return m_sort; }
    quint64 Serial() const { return m_serial.value(); }
    // The record's fields, one a line (split as rtl::SplitListText splits
    // MARC()): each decoded from the compact form on its own, the whole
    // text never made. Views read the record so, not by splitting MARC().
    QStringList Lines() const { return stored(Text::MARC).lines(); }

    void setBibID(QStringView v) { setText(Text::BibID, v); }
    void setISBD(QStringView v) { setText(Text::ISBD, v); }
    void setMARC(QStringView v) { setText(Text::MARC, v); }
    // The lines become the record, each ended by CR LF (rtl::ListText's
    // text), packed without their join being made.
    void setLines(const QStringList &lines)
    {
        m_texts.set(int(Text::MARC), packedtexts::Source(lines, true));
    }
    void setJSON(QStringView v) { setText(Text::JSON, v); }
    void setServer(QStringView v) { setText(Text::Server, v); }
    void setHostName(QStringView v) { setText(Text::HostName, v); }
    void setCallNumber(QStringView v) { setText(Text::CallNumber, v); }
    void setAuthor(QStringView v) { setText(Text::Author, v); }
    void setLeader(QStringView v) { setText(Text::Leader, v); }
    void setLang(QStringView v) { setText(Text::Lang, v); }
    void setCountry(QStringView v) { setText(Text::Country, v); }
    void setYear(QStringView v) { setText(Text::Year, v); }
    void setAuthors(QStringView v) { setText(Text::Authors, v); }
    void setEditionPlace(QStringView v) { setText(Text::EditionPlace, v); }
    void setSerie(QStringView v) { setText(Text::Serie, v); }
    void setISBN(QStringView v) { setText(Text::ISBN, v); }
    void setNbZones(QStringView v) { setText(Text::NbZones, v); }
    void setSort(const QString &v) { m_sort = v; }

    // Copies every field but NbDoc and Modified.
    void Assign(const TRecord &OldRec);

private:
    PackedTexts<TextCount> m_texts;
    QString m_sort;
    TEntrySerial m_serial;
};
static_assert(alignof(TRecord) <= alignof(void *), "entries are cut aligned as a pointer");
