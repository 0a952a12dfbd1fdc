#pragma once

// How a received record becomes an entry of the result list: leader, clean-up,
// conversion and short display, the entry's fields, the record filter and the
// sort keys of the orders.
//
// A builder is made for a few calls on values its caller owns and keeps for
// the builder's life (the search component makes one per operation on its
// own). It reads the record into the record object, reads the settings live
// (a profile loaded on the way changes them) and fills the list.

#include "platform/PackedTexts.h"
#include "search/SearchSettings.h"
#include "search/uZ3950compo_recordlist.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

class TVikNotice;

class TEntryBuilder
{
public:
    struct Context
    {
        // The record object: each record is read into it, and it converts.
        TVikNotice &notice;
        // The list the entries go to.
        TRecordList &list;
        // HostName, Host and PreferredSyntax of the site the records come
        // from; SortListAgain sets HostName to each entry's while it keys it.
        TSiteConnection &site;
        // The orders, filters and display; an order by document falls back
        // to the order by author for a record without a leader.
        TListSettings &order;
        // The configuration folder the record object converts in.
        const QString &cfgFilePath;
        // Characters removed from sort keys.
        const QString &indexCharToDelete;
        // code=name of the locations, for the items of a short display.
        const QStringList &locationCodes;
        // No short display is made when records go to a file.
        const bool &saveRecordsToFile;
        // The most fields an entry had, raised as entries are added.
        int &maxFields;
        // Before each record is shown.
        std::function<void()> displaying;
        // Makes the profile of site.HostName current when it is not; called
        // only when there is a profile table to load it from.
        std::function<void()> loadProfile;
    };

    explicit TEntryBuilder(Context context);

    // Adds one received record (MARC text, optionally led by a leader line).
    void AddRecordToDisplayList(const QString &raw_record, const QString &JSON,
                                const QString &aLeader, int p);
    // The same for the lines of a record's text whose line ends were LFs, as
    // a search decodes them; with crLf, of a text whose line ends were CR LFs
    // (an empty line is one of the record's).
    void AddRecordToDisplayList(QStringList lines, const QString &aLeader, int p, bool crLf = false,
                                const QString &JSON = QString());
    // Cleans, converts and shows one MARC text and adds its entry.
    void DisplayRecord(int Index, const QString &res, bool KeepOriginal, bool Transform);
    // The same for a record's lines (which hold no line end), as a reader
    // that builds lines has them.
    void DisplayRecord(int Index, QStringList lines, bool KeepOriginal);
    // Builds an entry from a display line and a MARC text (the record object
    // holds the record already) and inserts it.
    void AddRecordToList(const QString &aISBD, const QString &aMarc, const QString &aLeader,
                         bool update);
    // The entry's sort key.
    void SetSort(TRecord &rec);
    // The record object holds an entry's record: its leader, JSON text and
    // MARC lines, its descriptive fields loaded.
    void LoadEntryRecord(const TRecord &rec);
    // The entry's group heading and sort key under the current order, as the
    // entry would get them if it were added now (in the zone order, those of
    // its first value). The record object is left holding the entry's record.
    void SetEntryKey(TRecord &rec);
    // Every entry keyed again (SetEntryKey, each with its own site) and the
    // list put in the new order; entries of equal keys keep their order.
    void SortListAgain();

    // True when the record passes the filter filterZone ("tag$code%word§digit").
    static bool RecordFiltered(const QString &filterZone, const QString &aMarc);
    // The entry's values of the sort field of the zone order.
    static void GetSortZoneValues(const TListSettings &order, const QString &aMarc, TRecord &rec);
    // Location codes of an entry's display replaced by their names.
    static void ReplaceLocationNumber(const QStringList &locationCodes, TRecord &rec);

private:
    // DisplayRecord of the lines of a text whose double LFs are single
    // already; `empty` tells that the text was empty. `clean`: the lines need
    // no clean-up, split from a text found to hold neither a thorn nor a
    // character from U+0300 on.
    void displayLines(int Index, QStringList lines, bool empty, bool KeepOriginal, bool clean);
    // The record object cleared for a received record, given its JSON text
    // and its leader (an empty one keeps the leader it has).
    void receiveRecord(const QString &JSON, const QString &aLeader);
    // AddRecordToList with the record's lines after the UNIMARC or INTERMARC
    // conversion, which the entry's fields and keys are read from, and the
    // record's JSON text at hand. The entry's MARC text is given in its form
    // already (CR LF line ends, see crLfText); the texts may be lines, packed
    // without their join.
    void addEntry(const QString &aISBD, const packedtexts::Source &aMarc, const QStringList &marc,
                  const QString &aLeader, const packedtexts::Source &json);
    // Sets rec's sort key (SetSort) from the entry's lines, its author (in
    // and out) and field count, and returns the sort title it was made of:
    // a view of marc's lines, or of changedTitle when it had to be changed.
    // The key takes no more memory than its text: the entry keeps it.
    QStringView sortKeyOf(TRecord &rec, QString &author, QStringView nbZones,
                          const QStringList &marc, QString &changedTitle);
    // The record object's main-entry headings (100, 110, 111, 130), without
    // subfield codes, $0 and a final full stop: one a line (CR LF), written
    // once, and the size of the first.
    struct Headings
    {
        QString lines;
        qsizetype firstSize = 0;
        QStringView first() const { return QStringView(lines).first(firstSize); }
    };
    Headings mainHeadings() const;
    // The heading an entry is grouped under: the site in the site order, else
    // the record object's first main-entry author, else firstHeading.
    QString groupHeading(QStringView firstHeading) const;
    // The heading and key of an entry for one value of the zone order's field.
    void setZoneKey(TRecord &target, const QString &value, const QString &author,
                    QStringView title) const;
    static void sortZoneValues(const TListSettings &order, const QStringList &marc, TRecord &rec);
    static bool recordFiltered(const QString &filterZone, const QStringList &marc);

    Context m;
};
