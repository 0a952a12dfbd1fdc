/*
 * Converts one JSON record of the document service into a TCustomNotice and its MARC text.
 * JSONToMarc keeps the lines in TextJSON and parses them into a Reader, which is queried by dotted
 * paths with numeric indices. It then runs the read helpers in a fixed order: each sets fields of
 * the notice or adds finished MARC lines to OtherZones through Zones. finish sorts those lines,
 * builds TextMARC from the notice, adds 001 and returns the text; 008 is added to TextMARC only
 * after that, so the returned text never holds it. Titles of related records come from the
 * TDocumentService within a budget of look-ups and time.
 */
#include "uVikNotice_json.h"

#include "platform/PlainFile.h"
#include "uVikNotice.h"

#include "SortedLines.h"
#include "UCustomNotice.h"
#include "nubUtils.h"
#include "platform/JsonPathReader.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

// Every warning of this file goes to this category, so logging rules can silence or show them
// together.
Q_LOGGING_CATEGORY(lcJsonRecord, "halvik.record.json")

namespace jsonrecord {

namespace {

// Puts the index in place of the pattern's "[n]": "metadata.credits[n]" with 2 gives
// "metadata.credits[2]".
QString withIndex(const QString &pattern, int n)
{
    return rtl::StringReplace(pattern, u"[n]"_s, u"["_s + QString::number(n) + u']');
}

// The record's JSON as the conversion reads it.
class Reader
{
public:
    // The trace becomes the reader's onRead hook, so the path reads of one conversion can be
    // reported.
    explicit Reader(const ReadTrace &trace) { m_json.onRead = trace; }
    bool parse(const QString &text) { return m_json.parse(text); }
    QString parseError() const { return m_json.parseError(); }
    // The raw text at path.
    QString raw(const QString &path) const { return m_json.text(path); }
    // The text as one line.
    QString value(const QString &path) const { return JsonPathReader::OneLine(raw(path)); }
    // The text through TidyJSONValue, as one line.
    QString tidied(const QString &path) const
    {
        return JsonPathReader::OneLine(TidyJSONValue(raw(path)));
    }
    // The raw text of the first of the paths that gives one.
    QString firstOf(std::initializer_list<QString> paths) const
    {
        for (const QString &p : paths) {
            const QString v = raw(p);
            if (!v.isEmpty())
                return v;
        }
        return {};
    }
    int arraySize(const QString &path) const { return m_json.arraySize(path); }

private:
    JsonPathReader m_json;
};

// OtherZones: appended to until the subject passes, then kept sorted without
// lines that differ only in case.
class Zones
{
public:
    // Holds a reference to the list (N.OtherZones in JSONToMarc), so a Zones must not outlive it.
    explicit Zones(QStringList &lines)
        : m_lines(lines)
    {}
    // Before keepSorted, lines go to the end in the order the helpers produce them; after it, each
    // line goes to its sorted place.
    void add(const QString &line)
    {
        if (m_sorted)
            AddSortedLine(m_lines, line);
        else
            m_lines.append(line);
    }
    // Sorts the lines gathered so far once, and from then on add keeps the order. Every helper
    // that runs after readSubjects therefore adds in sorted order.
    void keepSorted()
    {
        SortLines(m_lines, false);
        m_sorted = true;
    }

private:
    QStringList &m_lines;
    bool m_sorted = false;
};

// Only an article needs an exact match; the other kinds match on part of the text. An empty or
// unknown type gives LIV.
TDocType docTypeOf(const QString &mainType)
{
    if (mainType == u"docmaintype_article")
        return TDocType::ART;
    if (rtl::Contains(mainType, u"docmaintype_movie"_s))
        return TDocType::VID;
    if (rtl::Contains(mainType, u"docmaintype_audio"_s))
        return TDocType::CD;
    if (rtl::Contains(mainType, u"docmaintype_image"_s))
        return TDocType::IMA;
    return TDocType::LIV;
}

// The do-while reads index 0 even when the record has no identifiedBy array; its empty values then
// add nothing. The loop ends when the next element has no raw text.
void readIdentifiers(TCustomNotice &N, const Reader &J, Zones &zones)
{
    int n = 0;
    do {
        N.BibID = J.value(u"pid"_s);
        N.DocType = docTypeOf(J.value(u"metadata.type[0].main_type"_s));
        N.Lang = J.value(u"metadata.language[0].value"_s);
        const QString at = u"metadata.identifiedBy["_s + QString::number(n) + u"]."_s;
        const QString source = J.value(at + u"source"_s);
        const QString type = J.value(at + u"type"_s);
        const QString qualifier = J.value(at + u"qualifier"_s);
        const QString value = J.value(at + u"value"_s);
        // An OVRA identifier only sets OvraNumber and never gives a 024 or 035 line.
        const bool ovra = source == u"OVRA";
        if (!ovra && type == u"uri")
            zones.add(u"024 7  $a "_s + value + u" $2 uri"_s);
        // A uri identifier gets both 024 and 035. ISBN and EAN values never go to 035. Source
        // "RERO", type "bf:Local" and value "123" give "035    $a (RERO)123".
        if (!ovra && !type.isEmpty() && type != u"bf:Isbn" && type != u"bf:Ean" && !value.isEmpty())
            zones.add(source.isEmpty() ? u"035    $a "_s + value
                                       : u"035    $a ("_s + source + u')' + value);
        if (ovra)
            N.OvraNumber = value;
        // The qualifier follows as $q: "978..." with qualifier "br." becomes "978... $q br.".
        if (type == u"bf:Isbn")
            N.ISBN.append(qualifier.isEmpty() ? value : value + u" $q "_s + qualifier);
        ++n;
    } while (!J.raw(u"metadata.identifiedBy["_s + QString::number(n) + u']').isEmpty());
}

// The statements are an array of arrays; a row whose first entry is empty ends the walk. All
// values are joined in order, so [[A,B],[C]] gives "A ; B ; C".
void readResponsibility(TCustomNotice &N, const Reader &J)
{
    for (int r = 0;; ++r) {
        const QString row = u"metadata.responsibilityStatement["_s + QString::number(r) + u"]["_s;
        if (J.tidied(row + u"0].value"_s).isEmpty())
            break;
        for (int i = 0;; ++i) {
            const QString v = J.tidied(row + QString::number(i) + u"].value"_s);
            if (v.isEmpty())
                break;
            N.Responsability = N.Responsability.isEmpty() ? v : N.Responsability + u" ; "_s + v;
        }
    }
}

// The walk stops at the first host that carries a "$ref" or has no pid. Each host overwrites the
// InReview fields, so the last host read decides them.
void readHosts(TCustomNotice &N, const Reader &J, Zones &zones)
{
    for (int r = 0;; ++r) {
        const QString at = u"metadata.partOf["_s + QString::number(r) + u"]."_s;
        const QString pid = J.value(at + u"document.pid"_s);
        if (!J.raw(at + u"document.$ref"_s).isEmpty() || pid.isEmpty())
            break;
        N.InReview = u'@' + pid + u'@';
        N.DocumentType = u's';
        N.CDU = J.value(u"metadata.classification"_s);
        const QString preceded = J.value(u"metadata.preceededby"_s);
        if (!preceded.isEmpty())
            zones.add(u"780    $a Précédé de: "_s + preceded);
        const QString succeeded = J.value(u"metadata.succeededby"_s);
        if (!succeeded.isEmpty())
            zones.add(u"785    $a Suivi de: "_s + succeeded);
        N.InReviewNumber = J.value(at + u"numbering[0].issue"_s);
        N.InReviewPagination = J.value(at + u"numbering[0].pages"_s);
        // The year of the same numbering entry as the issue and the pages.
        N.Year = J.value(at + u"numbering[0].year"_s);
        // With pid 42, year 2001, issue 3 and pages 10-12, InReview becomes "@42@ $g
        // 2001/3/10-12". Without any of the three it is "@42@" once the bare " $g " is chopped.
        N.InReview += u" $g "_s;
        if (!N.Year.isEmpty())
            N.InReview += N.Year;
        if (!N.InReviewNumber.isEmpty())
            N.InReview += u'/' + N.InReviewNumber;
        if (!N.InReviewPagination.isEmpty())
            N.InReview += u'/' + N.InReviewPagination;
        if (N.InReview.endsWith(u" $g "_s))
            N.InReview.chop(4);
        N.InReview = rtl::Trim(N.InReview);
        // An article links to its host with a 773 line. Any other document appends the volume and
        // takes the host as its series only when it has none yet.
        if (N.DocType == TDocType::ART) {
            zones.add(u"773 1  $t "_s + N.InReview);
        } else {
            const QString volume = J.value(u"metadata.partOf[0].numbering[0].volume"_s);
            if (!volume.isEmpty())
                N.InReview += u" ; "_s + volume;
            if (N.Series.isEmpty())
                N.AddSerie(N.InReview, {}, {}, {}, {}, {}, false);
        }
    }
}

// The walk ends at the first contribution that gives no heading. The French access point is
// preferred to the plain one, and that one to the preferred name.
void readContributions(TCustomNotice &N, const Reader &J)
{
    for (int n = 0;; ++n) {
        const QString at = u"metadata.contribution["_s + QString::number(n) + u"]."_s;
        QString heading =
            J.firstOf({at + u"entity.authorized_access_point_fr"_s,
                       at + u"entity.authorized_access_point"_s, at + u"entity.preferred_name"_s});
        if (heading.isEmpty())
            break;
        const QString type = J.value(at + u"entity.type"_s);
        const QString role = J.value(at + u"role[0]"_s);
        heading = JsonPathReader::OneLine(TidyJSONValue(heading));
        const QString idref = J.value(at + u"entity.pids.idref"_s);
        if (!idref.isEmpty())
            heading += u" $0 (IDREF)"_s + idref;
        const QString gnd = J.value(at + u"entity.pids.gnd"_s);
        if (!gnd.isEmpty())
            heading += u" $0 (GND)"_s + gnd;
        const QString idValue = J.value(at + u"entity.identifiedBy.value"_s);
        if (!idValue.isEmpty()) {
            // The identifier type is accent-folded before it is compared, and only GND and IDREF
            // give a $0.
            const QString idType = FoldAccents(J.value(at + u"entity.identifiedBy.type"_s));
            if (idType == u"GND")
                heading += u" $0 (DE-588)"_s + idValue;
            else if (idType == u"IDREF")
                heading += u" $0 (IdRef)"_s + idValue;
        }
        // The role is checked first, so an organisation that is the creator still gets 100.
        // AddAuthor takes N.title, which JSONToMarc sets before this runs.
        QString tag;
        if (role == u"cre")
            tag = u"100"_s;
        else if (type == u"bf:Organisation")
            tag = u"710"_s;
        else
            tag = u"700"_s;
        N.AddAuthor(heading, role, {}, tag, N.title, {}, {});
    }
}

void readDescription(TCustomNotice &N, const Reader &J, Zones &zones)
{
    N.Edition = J.tidied(u"metadata.provisionActivity[0]._text[0].value"_s);
    N.EdNew = J.tidied(u"metadata.editionStatement[0]._text[0].value"_s);
    N.Country = J.value(u"metadata.provisionActivity[0].place[0].country"_s);
    N.Collation = J.tidied(u"metadata.extent"_s);
    // An article without extent keeps an empty collation. Other documents get "[n.pag.]", so
    // illustrations "ill." and dimensions "24 cm" give "[n.pag.] : ill. ; 24 cm".
    if (N.Collation.isEmpty() && N.DocType != TDocType::ART)
        N.Collation = u"[n.pag.]"_s;
    const QString duration = J.tidied(u"metadata.duration"_s);
    if (!duration.isEmpty())
        zones.add(u"300    $a "_s + duration);
    const QString illustrations = J.tidied(u"metadata.illustrativeContent[0]"_s);
    if (!illustrations.isEmpty())
        N.Collation =
            N.Collation.isEmpty() ? illustrations : N.Collation + u" : "_s + illustrations;
    const QString dimensions = J.value(u"metadata.dimensions[0]"_s);
    if (!dimensions.isEmpty())
        N.Collation += u" ; "_s + dimensions;

    const int originals = J.arraySize(u"metadata.originalTitle"_s);
    for (int r = 0; r < originals; ++r) {
        const QString v = J.value(u"metadata.originalTitle["_s + QString::number(r) + u']');
        if (v.isEmpty())
            continue;
        // A value that already calls itself a translation or an original title stays as it is; any
        // other gets the prefix "Traduit de: ".
        const QString upper = rtl::UpperCase(v);
        if (rtl::Contains(upper, u"TRAD"_s) || rtl::Contains(upper, u"TITRE ORIGINAL"_s))
            N.Notes.append(v);
        else
            N.Notes.append(u"Traduit de: "_s + v);
    }
}

void readNotesFields(const Reader &J, Zones &zones)
{
    // addIf adds one line for a single value. walk adds one line for each index of a list until
    // the first empty value.
    auto addIf = [&](const QString &prefix, const QString &value) {
        if (!value.isEmpty())
            zones.add(prefix + value);
    };
    auto walk = [&](const QString &pattern, const QString &prefix) {
        for (int n = 0;; ++n) {
            const QString v = J.tidied(withIndex(pattern, n));
            if (v.isEmpty())
                break;
            zones.add(prefix + v);
        }
    };
    walk(u"metadata.credits[n]"_s, u"508    $a "_s);
    addIf(u"504    $a "_s, J.tidied(u"metadata.abstracts[0]"_s));
    addIf(u"504    $a "_s, J.tidied(u"supplementaryContent"_s));
    addIf(u"787    $a "_s, J.tidied(u"relatedTo"_s));
    addIf(u"502    $a "_s, J.tidied(u"dissertation"_s));
    addIf(u"520    $a "_s, J.tidied(u"metadata.summary[0].label[0].value"_s));
    walk(u"metadata.intendedAudience[n].value"_s, u"521    $a "_s);
    addIf(u"534    $a "_s, J.tidied(u"reproductionOf"_s));
    addIf(u"533    $a "_s, J.tidied(u"hasReproduction"_s));
}

// The field of a subject of a type; the two subject passes spell the
// organisation type differently.
QString subjectPrefix(const QString &type, const QString &organisationType)
{
    // Unknown or empty types fall to 919. Only the organisation type's spelling differs between
    // the two subject passes.
    if (type == u"bf:Topic")
        return u"650    $a "_s;
    if (type == u"bf:Temporal")
        return u"650  7 $a "_s;
    if (type == u"bf:Place")
        return u"651    $a "_s;
    if (type == u"bf:Person")
        return u"600    $a "_s;
    if (type == organisationType)
        return u"610    $a "_s;
    return u"919    $a "_s;
}

void readSubjects(const Reader &J, Zones &zones)
{
    // This pass skips a subject without a heading instead of stopping, so later subjects are still
    // read. Its lines are appended unsorted.
    const int subjects = J.arraySize(u"metadata.subjects"_s);
    for (int r = 0; r < subjects; ++r) {
        const QString at = u"metadata.subjects["_s + QString::number(r) + u"]."_s;
        const QString found =
            J.firstOf({at + u"entity.term"_s, at + u"entity.authorized_access_point"_s,
                       at + u"entity.preferred_name"_s, at + u"entity.preferred_name_fr"_s});
        if (found.isEmpty())
            continue;
        const QString v = JsonPathReader::OneLine(TidyJSONValue(found));
        const QString type = J.value(at + u"type"_s);
        zones.add(subjectPrefix(type, u"bf:Organization"_s) + v);
    }

    // Genre and form entries are read until the first one without a French access point; the
    // identifier type, when present, becomes $2.
    for (int n = 0;; ++n) {
        const QString at = u"metadata.genreForm["_s + QString::number(n) + u"].entity."_s;
        const QString v = J.value(at + u"authorized_access_point_fr"_s);
        if (v.isEmpty())
            break;
        const QString source = J.value(at + u"identifiedBy.type"_s);
        zones.add(u"655    $a "_s + v + (source.isEmpty() ? QString() : u" $2 "_s + source));
    }

    // From here OtherZones stays sorted. The lines of this pass and of all helpers called after
    // readSubjects go to their sorted place.
    zones.keepSorted();
    for (const QString &key : {u"ovra"_s, u"idref"_s, u"gnd"_s}) {
        // For each key, this pass walks the subjects until the first that gives none of the three
        // paths.
        for (int n = 0;; ++n) {
            const QString at = u"metadata.subjects["_s + QString::number(n) + u"]."_s;
            const QString found =
                J.firstOf({at + key + u".authorized_access_point"_s,
                           at + u"entity.authorized_access_point_fr"_s, at + u"preferred_name"_s});
            if (found.isEmpty())
                break;
            const QString v = JsonPathReader::OneLine(TidyJSONValue(found));
            const QString type = J.value(at + u"entity.type"_s);
            zones.add(subjectPrefix(type, u"bf:Organisation"_s) + v);
        }
    }
}

void readNotes(TCustomNotice &N, const Reader &J, Zones &zones)
{
    // The walk stops at the first note without a label. Notes of type otherPhysicalDetails are
    // skipped, but the walk goes on past them.
    for (int n = 0;; ++n) {
        const QString at = u"metadata.note["_s + QString::number(n) + u"]."_s;
        const QString raw = J.raw(at + u"label"_s);
        if (raw.isEmpty())
            break;
        const QString type = J.value(at + u"noteType"_s);
        if (type == u"otherPhysicalDetails")
            continue;
        const QString note = JsonPathReader::OneLine(TidyJSONValue(raw));
        const QString upper = rtl::UpperCase(note);
        // The "IN:" test runs on the upper-cased text before the type test, so a cited_by note
        // that reads "in: ..." still becomes a 580 line.
        if (rtl::Contains(upper, u"IN:"_s) || rtl::Contains(upper, u"IN :"_s))
            zones.add(u"580    $a "_s + note);
        else if (type == u"cited_by")
            N.Notes.append(note);
        else
            zones.add(u"510 4   $a "_s + note);
    }

    // Every administrative note that is not empty becomes its own 019 line.
    const int adminNotes = J.arraySize(u"metadata.adminMetadata.note"_s);
    for (int i = 0; i < adminNotes; ++i) {
        const QString v = J.tidied(u"metadata.adminMetadata.note["_s + QString::number(i) + u']');
        if (!v.isEmpty())
            zones.add(u"019    $a "_s + v);
    }
}

// The local fields may hold several fields in one value, "|" between them;
// the CR LF put in here splits them when OtherZones is split again.
void readLocalFields(const Reader &J, Zones &zones)
{
    // Each field_1 to field_3 list of every local_fields entry is read until its first empty
    // value. The CR LF inserted here is split into separate lines by finish.
    const QString crlf = u"\r\n"_s;
    const int count = J.arraySize(u"metadata.local_fields"_s);
    for (int r = 0; r < count; ++r) {
        const QString at = u"metadata.local_fields["_s + QString::number(r) + u"].fields."_s;
        for (int i = 0;; ++i) {
            QString v = J.tidied(at + u"field_2["_s + QString::number(i) + u']');
            if (v.isEmpty())
                break;
            // "$a A | $2 src" becomes "$a A  \r\n986    $2 src", which finish splits into a 986 $a
            // line and a 986 $2 line.
            if (rtl::Contains(v, u"| $2"_s)) {
                v = rtl::StringReplace(v, u" $2"_s, crlf + u"986    $2"_s);
                v = rtl::Trim(rtl::StringReplace(v, u"|"_s, u" "_s));
            }
            if (rtl::Contains(v, u"|"_s))
                v = rtl::Trim(rtl::StringReplace(v, u"|"_s, crlf + u"986    $2"_s));
            zones.add(u"986    "_s + v);
        }
        for (int i = 0;; ++i) {
            QString v = J.tidied(at + u"field_1["_s + QString::number(i) + u']');
            if (v.isEmpty())
                break;
            // "$a X| $a Y" becomes "$a X\r\n906    $a Y", giving the lines "906    $a X" and "906
            // $a Y".
            if (rtl::Contains(v, u"| $a"_s))
                v = rtl::StringReplace(v, u"|"_s, crlf + u"906   "_s);
            zones.add(u"906    "_s + rtl::Trim(v));
        }
        for (int i = 0;; ++i) {
            QString v = J.tidied(at + u"field_3["_s + QString::number(i) + u']');
            if (v.isEmpty())
                break;
            if (rtl::Contains(v, u"| $a"_s))
                v = rtl::StringReplace(v, u"|"_s, crlf + u"996    "_s);
            // Replacing "|" with a prefix that ends in a blank before " $a" leaves five blanks;
            // this brings the line back to the four-blank layout.
            v = rtl::StringReplace(v, u"996     $a"_s, u"996    $a"_s);
            zones.add(u"996    "_s + rtl::Trim(v));
        }
    }
}

// Walks items of holdings[r] by index. An item with a barcode moves on to the next item, and an
// item without one moves to item 0 of the next holding.
void readHoldings(const Reader &J, Zones &zones)
{
    int r = 0;
    int i = 0;
    bool nextHolding = false; // item 0 of a holding reached after an item without barcode
    for (;;) {
        const QString holding = u"metadata.holdings["_s + QString::number(r) + u"]."_s;
        const QString item = holding + u"items["_s + QString::number(i) + u"]."_s;
        const QString callNumber = J.value(item + u"call_number"_s);
        const QString barcode = J.value(item + u"barcode"_s);
        // Only items with both a call number and a barcode give a 949 line. The location pid is
        // used, else the library pid.
        if (!callNumber.isEmpty() && !barcode.isEmpty()) {
            QString place = J.value(holding + u"organisation.location_pid"_s);
            if (place.isEmpty())
                place = J.value(holding + u"organisation.library_pid"_s);
            zones.add(u"949    $A INVENIOITEM $D "_s + place + u" $6 "_s + barcode + u" $a "_s +
                      callNumber);
        }
        if (!barcode.isEmpty()) {
            ++i;
            nextHolding = false;
            continue;
        }
        // If item 0 of a holding has no barcode, the walk ends, even when later holdings have
        // items. For holdings [0] with items 0 and 1 barcoded, the walk is: [0].items[2] missing,
        // then [1].items[0], and so on.
        if (nextHolding)
            break;
        ++r;
        i = 0;
        nextHolding = true;
    }
}

void readLocators(const Reader &J, Zones &zones)
{
    QString url;
    int r = 0;
    // The walk ends after the first locator without a URL. Each URL gives one 856 4 line, with $3
    // when the locator names its content.
    do {
        const QString at = u"metadata.electronicLocator["_s + QString::number(r) + u"]."_s;
        url = J.value(at + u"url"_s);
        if (!url.isEmpty()) {
            QString content = J.value(at + u"content"_s);
            if (!content.isEmpty()) {
                // Only the first occurrence of each English content name is replaced by its French
                // label.
                content = rtl::StringReplace(content, u"fullText"_s, u"Texte intégral"_s,
                                             rtl::ReplaceFirst);
                content = rtl::StringReplace(content, u"tableOfContents"_s, u"Table des matières"_s,
                                             rtl::ReplaceFirst);
                zones.add(u"856 4  $3 "_s + content + u" $u "_s + url);
            } else {
                zones.add(u"856 4  $u "_s + url);
            }
        }
        ++r;
    } while (!url.isEmpty());

    const int contents = J.arraySize(u"metadata.tableOfContents"_s);
    for (int i = 0; i < contents; ++i) {
        const QString v = J.tidied(u"metadata.tableOfContents["_s + QString::number(i) + u']');
        if (!v.isEmpty())
            zones.add(u"505    $a "_s + v);
    }
    const QString source = J.tidied(u"metadata.adminMetadata.source"_s);
    if (!source.isEmpty())
        zones.add(u"040    $a "_s + source);
}

// A related record whose title cannot be had keeps its identifier, so that
// the record is never lost for one failed request. Look-ups are bounded in
// number and in time, since a record may list hundreds of related records.
void readRelated(const Reader &J, Zones &zones, const TDocumentService &service)
{
    // Each list is walked until its first empty pid. Each prefix gives one linking field, whose $t
    // holds the title or, failing that, the pid.
    const std::pair<QString, QString> lists[] = {
        {u"metadata.supplement[n].pid"_s, u"770 1  $t "_s},
        {u"metadata.supplementTo[n].pid"_s, u"772 1  $t "_s},
        {u"metadata.precededBy[n].pid"_s, u"780 10 $t "_s},
    };
    // One clock and one look-up count serve all three lists, from the moment this function starts.
    QElapsedTimer clock;
    clock.start();
    int lookups = 0;
    int notLookedUp = 0;
    for (const auto &[pattern, prefix] : lists) {
        for (int n = 0;; ++n) {
            const QString pid = J.tidied(withIndex(pattern, n));
            if (pid.isEmpty())
                break;
            const qint64 remainingMs = service.RelatedLookupsTimeMs - clock.elapsed();
            // With a service address, once MaxRelatedLookups look-ups are done or the time is
            // spent, the remaining pids are kept unlooked and only counted. With a maximum of 50
            // and 60 pids, 10 are kept by pid, with one warning at the end.
            if (!service.URL.isEmpty() &&
                (lookups >= service.MaxRelatedLookups || remainingMs <= 0)) {
                ++notLookedUp;
                zones.add(prefix + pid);
                continue;
            }
            QString error;
            std::optional<QString> title;
            // Without an address or Title function, nothing is looked up or counted; each pid is
            // kept with its own warning.
            if (service.URL.isEmpty() || !service.Title) {
                error = u"no address for the document service"_s;
            } else {
                ++lookups;
                // The time left is passed to Title, so one request cannot run past the budget of
                // the whole record.
                title = service.Title(service.URL, pid, int(remainingMs), &error);
            }
            // An empty title counts as a failure, so the field never has an empty $t.
            if (title && title->isEmpty()) {
                title.reset();
                error = u"the record has no title"_s;
            }
            if (!title)
                qCWarning(lcJsonRecord).noquote()
                    << u"related record %1 kept without its title: %2"_s.arg(pid, error);
            zones.add(prefix + title.value_or(pid));
        }
    }
    if (notLookedUp > 0)
        qCWarning(lcJsonRecord).noquote()
            << u"%1 related records kept without their titles: a record looks up at most %2 "
               u"in %3 ms"_s.arg(notLookedUp)
                   .arg(service.MaxRelatedLookups)
                   .arg(service.RelatedLookupsTimeMs);
}

void setLeaderFor(TCustomNotice &N)
{
    // The leader is padded to the 24 positions of a MARC leader, so positions 6 and 7 exist before
    // they are written.
    QString leader = N.Leader();
    while (leader.size() < 24)
        leader += u' ';
    // Articles and the default set position 7; video, audio and image set position 6.
    switch (N.DocType) {
    case TDocType::ART:
        leader[7] = u'a';
        break;
    case TDocType::VID:
    case TDocType::CD:
        leader[6] = u'j';
        break;
    case TDocType::IMA:
        leader[6] = u'k';
        break;
    default:
        leader[7] = u'm';
        break;
    }
    N.SetLeader(leader);
}

QString finish(TCustomNotice &N, const QString &id)
{
    // The record's "id" replaces the pid that readIdentifiers put in BibID.
    N.BibID = id;
    setLeaderFor(N);

    // Joining and splitting again turns the CR LF inside local-field values into separate lines
    // before the sort.
    QStringList zones = rtl::SplitListText(rtl::ListText(N.OtherZones));
    SortLines(zones, true);
    N.OtherZones = zones;

    // TextMARC is rebuilt from the notice, so 001 is appended to it afterwards and the list is
    // sorted again.
    N.LoadMarcFromNotice();
    QStringList &marc = N.TextMARC();
    marc.append(u"001 "_s + N.BibID);
    SortLines(marc, false);
    // The scan starts at the second line. Without an 830, every "490 1  $a" is changed to first
    // indicator 0, marking the series as not traced.
    bool has830 = false;
    for (qsizetype i = 1; i < marc.size(); ++i)
        if (marc[i].startsWith(u"830 "_s))
            has830 = true;
    if (!has830)
        for (QString &line : marc)
            line = rtl::StringReplace(line, u"490 1  $a"_s, u"490 0  $a"_s);
    // Trimmed in place: a copy of a record of megabytes would cost its size
    // again.
    QString text = rtl::ListText(marc);
    const QStringView trimmed = rtl::TrimView(text);
    // When blanks were trimmed at the front, the view starts later and has to be copied. When only
    // trailing blanks went, truncating keeps the same buffer.
    if (trimmed.data() != text.constData())
        return trimmed.toString();
    text.truncate(trimmed.size());
    return text;
}

// Keeps the text that could not be parsed as "error.json" in the program
// folder: the latest failure only, so that bad answers never pile up. The
// file is replaced whole, also when two conversions fail at once.
void saveErrorFile(const QStringList &text)
{
    // SaveFile writes to the final name only on commit. A failure to open, write or commit is only
    // logged, and the conversion goes on.
    plainfile::SaveFile file(QDir(program::Folder()).filePath(u"error.json"_s));
    const QByteArray bytes = rtl::ListText(text).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        qCWarning(lcJsonRecord).noquote() << u"error.json not written:"_s << file.errorString();
}

} // namespace

QString JSONToMarc(TCustomNotice &N, const QStringList &JSON, const TDocumentService &service,
                   const ReadTrace &trace)
{
    QString result;
    try {
        // The notice is cleared first, so nothing of a previous record survives, also when parsing
        // fails.
        N.Clear();
        N.TextJSON.clear();
        // TextJSON keeps the lines with each U+009C replaced by "oe"; the parser reads the lines
        // as given.
        for (const QString &line : JSON)
            N.TextJSON.append(rtl::StringReplace(line, QString(QChar(0x9C)), u"oe"_s));
        // The parsed document goes before the MARC text is made: a record
        // of megabytes is not held three times.
        auto reader = std::make_unique<Reader>(trace);
        Reader &J = *reader;
        // One line is parsed as it stands: the line ends ListText adds are
        // blanks to JSON, and a copy of a long record costs its size again.
        if (!J.parse(JSON.size() == 1 ? JSON.first() : rtl::ListText(JSON))) {
            saveErrorFile(N.TextJSON);
            qCWarning(lcJsonRecord).noquote() << u"JSON record not parsed:"_s << J.parseError();
            ShowMessage(u"Parsing error. File save under error.json"_s);
        } else {
            Zones zones(N.OtherZones);
            // Order matters here. The identifiers and title come before readContributions, which
            // passes N.title to AddAuthor. The hosts come before the Year fallbacks, and the
            // subjects switch Zones to sorted insertion for all later helpers.
            readIdentifiers(N, J, zones);
            N.title = J.value(u"metadata.title[0]._text"_s);
            readResponsibility(N, J);
            const QString classification = J.tidied(u"Classification"_s);
            if (!classification.isEmpty())
                zones.add(u"080    $a "_s + classification);
            // A series with a number passes true to AddSerie; one without a number passes false.
            const QString series = J.tidied(u"metadata.seriesStatement[0].seriesTitle[0].value"_s);
            if (!series.isEmpty()) {
                const QString number =
                    J.value(u"metadata.seriesStatement[0].seriesEnumeration[0].value"_s);
                if (!number.isEmpty())
                    N.AddSerie(series + u" ; "_s + number, {}, {}, {}, {}, {}, true);
                else
                    N.AddSerie(series, {}, {}, {}, {}, {}, false);
            }
            readHosts(N, J, zones);
            // The year of a host's numbering wins. Otherwise the first of these three paths that
            // gives a value sets Year.
            for (const QString &path : {u"metadata.provisionActivity[0].startDate"_s,
                                        u"metadata.provisionActivity._text"_s, u"sort_date_old"_s})
                if (N.Year.isEmpty())
                    N.Year = J.value(path);
            N.LangO = J.value(u"metadata.originalLanguage[0]"_s);
            readContributions(N, J);
            readDescription(N, J, zones);
            readNotesFields(J, zones);
            readSubjects(J, zones);
            readNotes(N, J, zones);
            readLocalFields(J, zones);
            readHoldings(J, zones);
            readLocators(J, zones);
            readRelated(J, zones, service);
            // The id is read before the reader is released, since finish needs it and the reader
            // is gone by then.
            const QString id = J.value(u"id"_s);
            reader.reset();
            result = finish(N, id);
        }
    } catch (const std::exception &e) {
        qCWarning(lcJsonRecord).noquote() << u"JSON record not converted:"_s << e.what();
        result.clear();
    }

    // 008 is added after the result text was made, which is why the returned text lacks it. This
    // runs also after a parse failure.
    N.Tag008 = N.SetTag008FromNotice();
    QStringList &marc = N.TextMARC();
    marc.append(u"008 "_s + N.Tag008);
    SortLines(marc, true);
    // This replacement acts on TextMARC only, not on the text already returned.
    for (QString &line : marc)
        line = rtl::StringReplace(line, u"In : In: "_s, u"In: "_s);
    return result;
}

} // namespace jsonrecord

QString TVikNotice::JSONToMarc(TCustomNotice &N, const QStringList &JSON, bool StandAloneRec)
{
    // The record's document service is used, and no trace is given.
    Q_UNUSED(StandAloneRec);
    return jsonrecord::JSONToMarc(N, JSON, DocumentService());
}

QString TVikNotice::GetReviewName(const QString &ServiceURL, const QString &BibID)
{
    // The preset message stays as the logged reason when the service has no Title function.
    QString error = u"no look-up for the document service"_s;
    const TDocumentService &service = DocumentService();
    const std::optional<QString> title =
        service.Title ? service.Title(ServiceURL, BibID, 0, &error) : std::nullopt;
    if (!title)
        qCWarning(lcJsonRecord).noquote() << u"no title for record %1: %2"_s.arg(BibID, error);
    return title.value_or(QString());
}
