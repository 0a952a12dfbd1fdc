/*
 * Keeps a table of heading rows, filled from the records of a result list and answers that an
 * authority site gives for the identifier in a line's $0. A THeadingsRun walks each record's
 * source lines. In Collect mode it adds a row for each rejected (4xx) form an answer gives;
 * otherwise it replaces the heading with the answer's accepted (1xx) form, follows a moved
 * authority, and records the pair. Answers are cached per identifier for the run's life, and
 * TLookup makes the site and its look-ups on a worker thread. ApplyStylesheet then sets the rows'
 * display forms, and AddZonesToRecords appends them as lines to the records they came from, found
 * by RecID or BibID.
 */
#include "search/HeadingsList.h"

#include "platform/MessageError.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"
#include "record/mirtXMLCursor.h"
#include "record/nubUtils.h"
#include "record/uVikNotice.h"
#include "search/uZ3950compo.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace headings {

namespace {

// Prefix of an identifier in an answer's $0; its length is cut from a moved authority's new
// identifier to give the row's AuthID.
const QString kDeGnd = u"(DE-588)"_s;

// Joins lines with CR LF and ends with CR LF only when the original text did, so a record written
// back keeps its final line end.
QString textOfLines(const QStringList &lines, const QString &original)
{
    QString text = lines.join(u"\r\n"_s);
    if (original.endsWith(u"\r\n"_s))
        text += u"\r\n"_s;
    return text;
}

// Removes the subfields of the given codes and trims the rest; one notice object serves every
// call.
QString withoutSubfields(const QString &text, const QString &codes)
{
    static const TCustomNotice notice;
    return rtl::Trim(notice.DeleteSubfieldSTR(codes, text));
}

} // namespace

// Forms hold up to 500 characters; besides the primary index on id, seven fields get an index
// each.
void DeclareTable(TClientDataSet &table)
{
    table.DeclareFields({{u"id"_s, TFieldType::AutoInc},
                         {u"RecID"_s, TFieldType::Integer},
                         {u"AcceptedForm"_s, TFieldType::WideString, 500},
                         {u"RejectedForm"_s, TFieldType::WideString, 500},
                         {u"DisplayForm"_s, TFieldType::WideString, 500},
                         {u"ToKeep"_s, TFieldType::String, 1},
                         {u"Tag"_s, TFieldType::String, 3},
                         {u"Source"_s, TFieldType::String, 20},
                         {u"BibID"_s, TFieldType::String, 20},
                         {u"AuthID"_s, TFieldType::String, 20}});
    table.ClearIndexDefs();
    table.AddIndex(u"idx_id"_s, u"id"_s, TClientDataSet::ixPrimary);
    for (const QString &field : {u"RejectedForm"_s, u"AcceptedForm"_s, u"RecID"_s, u"BibID"_s,
                                 u"AuthID"_s, u"Tag"_s, u"DisplayForm"_s})
        table.AddIndex(u"idx_"_s + field, field);
}

// The column order of the rows ViewRows gives.
const QStringList &Fields()
{
    static const QStringList fields{
        u"id"_s,     u"RecID"_s, u"AcceptedForm"_s, u"RejectedForm"_s, u"DisplayForm"_s,
        u"ToKeep"_s, u"Tag"_s,   u"Source"_s,       u"BibID"_s,        u"AuthID"_s};
    return fields;
}

// Every row as strings in Fields order; an inactive table gives no rows.
QList<QStringList> ViewRows(TClientDataSet &table)
{
    QList<QStringList> rows;
    if (!table.Active())
        return rows;
    const int current = table.RecNo();
    QList<TField> fields;
    for (const QString &name : Fields())
        fields.append(table.FieldByName(name));
    for (table.First(); !table.Eof(); table.Next()) {
        QStringList row;
        for (const TField &field : std::as_const(fields))
            row.append(field.AsString());
        rows.append(row);
    }
    // Walking the rows moves the cursor, so it goes back to the row it was on, unless RecNo gave
    // no positive number.
    if (current > 0)
        table.SetRecNo(current);
    return rows;
}

// Takes the text after the first ')', else after the last '/' (the whole value when there is
// none), then keeps only digits, 'X' and '-'. Example: "$0 (DE-588)4001234-5" gives "4001234-5". A
// line without $0 gives an empty string.
QString IdentifierOf(const QString &line)
{
    if (!rtl::Contains(line, u"$0"_s))
        return {};
    QString value = rtl::Trim(GetSubfield(line, u"0"_s));
    const qsizetype close = value.indexOf(u')');
    if (close >= 0)
        value = value.mid(close + 1);
    else // an address ("https://d-nb.info/gnd/4001234-5") ends with the identifier
        value = value.mid(value.lastIndexOf(u'/') + 1);
    QString id;
    for (const QChar c : std::as_const(value))
        if (c.isDigit() || c == u'X' || c == u'-')
            id += c;
    return id;
}

// A prefix match, so a tag "7" takes every 7xx line that has a $0.
bool IsSourceLine(const QString &line, const QStringList &sourceTags)
{
    if (!rtl::Contains(line, u"$0"_s))
        return false;
    if (sourceTags.isEmpty())
        return true;
    for (const QString &tag : sourceTags)
        if (line.startsWith(tag))
            return true;
    return false;
}

// Blank parts are dropped, but the others are kept untrimmed: "100@700@" gives 100 and 700.
QStringList SourceTags(const QString &joined)
{
    QStringList tags;
    for (const QString &tag : joined.split(u'@'))
        if (!rtl::Trim(tag).isEmpty())
            tags.append(tag);
    return tags;
}

// Drops U+0098, U+009C and '|', and drops U+02DC together with the U+0153 that closes it, keeping
// the text between them. Example: "a˜Leœb" gives "aLeb". A U+0153 with no open U+02DC is kept.
QString WithoutNonFilingMarks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool open = false; // a U+02DC opened a non-filing part
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0x98:
        case 0x9C:
        case u'|':
            continue;
        case 0x2DC:
            open = true;
            continue;
        case 0x153:
            if (open) {
                open = false;
                continue;
            }
            break;
        default:
            break;
        }
        out += c;
    }
    return out;
}

// Posts only the rows whose forms change and counts them; the cursor ends on the first row.
int DeleteNonFilingMarks(TClientDataSet &table)
{
    int changed = 0;
    for (table.First(); !table.Eof(); table.Next()) {
        const QString rejected = table.FieldByName(u"RejectedForm"_s).AsString();
        const QString accepted = table.FieldByName(u"AcceptedForm"_s).AsString();
        const QString newRejected = WithoutNonFilingMarks(rejected);
        const QString newAccepted = WithoutNonFilingMarks(accepted);
        if (newRejected == rejected && newAccepted == accepted)
            continue;
        table.Edit();
        table.FieldByName(u"RejectedForm"_s).SetAsString(newRejected);
        table.FieldByName(u"AcceptedForm"_s).SetAsString(newAccepted);
        table.Post();
        ++changed;
    }
    table.First();
    return changed;
}

// The first line is a 1x0 heading, where x is the tag's second character, with the accepted form
// at column 7. A rejected form adds a line with the row's own tag. Example: tag "710" gives "110
// accepted" then "710    rejected".
QString DisplayMarc(const QString &tag, const QString &accepted, const QString &rejected)
{
    QString marc = u'1' + tag.mid(1, 1) + u"0    "_s + accepted;
    if (!rejected.isEmpty())
        marc += u"\r\n"_s + tag + u"    "_s + rejected;
    return marc;
}

// Output with fewer than two lines gives an empty form. Otherwise the second line's text from
// column 10 becomes $a and the first line's becomes $x.
QString DisplayFormOf(const QString &output)
{
    const QStringList lines = rtl::SplitListText(rtl::Trim(output));
    if (lines.size() < 2)
        return {};
    return u"$a "_s + lines.at(1).mid(10) + u" $x "_s + lines.at(0).mid(10);
}

// Each row becomes a MARC record in a fresh collection document and goes through the stylesheet.
// Rows that get no display form keep theirs. Returns how many were set and leaves the cursor on
// the first row.
int ApplyStylesheet(TClientDataSet &table, IXSLProc &stylesheet)
{
    TCustomNotice notice;
    int set = 0;
    for (table.First(); !table.Eof(); table.Next()) {
        const QString marc = DisplayMarc(table.FieldByName(u"Tag"_s).AsString(),
                                         table.FieldByName(u"AcceptedForm"_s).AsString(),
                                         table.FieldByName(u"RejectedForm"_s).AsString());
        TXMLCursor cursor;
        cursor.LoadXML(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<collection/>"_s);
        notice.MarcToXML(marc, QString(), cursor, false);
        const QString display = DisplayFormOf(stylesheet.Process(cursor));
        if (display.isEmpty())
            continue;
        table.Edit();
        table.FieldByName(u"DisplayForm"_s).SetAsString(display);
        table.Post();
        ++set;
    }
    table.First();
    return set;
}

THeadingsRun::THeadingsRun(TClientDataSet &table, TRecordList &results)
    : m_table(table)
    , m_results(results)
{
    // Look-ups of rows already there see every row.
    m_table.SetFilter({});
}

// A fetched answer is cached without its empty lines and in SortLines order. A failed look-up goes
// to OnError, gives no lines and is not cached, so the site is asked again next time.
QStringList THeadingsRun::answerLines(const QString &identifier)
{
    const auto known = m_answers.constFind(identifier);
    if (known != m_answers.cend())
        return *known;
    QStringList lines;
    try {
        lines = rtl::SplitListText(Search(identifier));
    } catch (const EMessageError &e) {
        if (OnError)
            OnError(e.message());
        return {};
    }
    lines.removeAll(QString());
    SortLines(lines, true);
    m_answers.insert(identifier, lines);
    return lines;
}

// Source is the run's Site; the row is posted at once.
void THeadingsRun::addRow(const QString &accepted, const QString &rejected, const QString &tag,
                          const QString &authId, int n, const QString &bibId,
                          const QString &display, const QString &toKeep)
{
    m_table.Append();
    m_table.FieldByName(u"AcceptedForm"_s).SetAsString(accepted);
    m_table.FieldByName(u"RejectedForm"_s).SetAsString(rejected);
    m_table.FieldByName(u"DisplayForm"_s).SetAsString(display);
    m_table.FieldByName(u"Tag"_s).SetAsString(tag);
    m_table.FieldByName(u"Source"_s).SetAsString(Site);
    m_table.FieldByName(u"AuthID"_s).SetAsString(authId);
    m_table.FieldByName(u"RecID"_s).SetAsInteger(n);
    m_table.FieldByName(u"BibID"_s).SetAsString(bibId);
    m_table.FieldByName(u"ToKeep"_s).SetAsString(toKeep);
    m_table.Post();
}

// Pairs each 4xx line with the latest 1xx line before it, both read from column 7, and adds a row
// marked N for each pair the table lacks.
void THeadingsRun::collect(const QStringList &answer, const QString &identifier, int n,
                           const QString &bibId)
{
    // Only an answer with rejected forms gives rows.
    if (answer.size() < 2 || !std::any_of(answer.cbegin() + 1, answer.cend(),
                                          [](const QString &l) { return l.startsWith(u'4'); }))
        return;
    QString accepted;
    for (const QString &line : answer) {
        if (line.startsWith(u'1')) {
            accepted = line.mid(7);
        } else if (line.startsWith(u'4')) {
            const QString rejected = line.mid(7);
            if (!m_table.Locate(u"RejectedForm;AcceptedForm"_s, {rejected, accepted}))
                addRow(accepted, rejected, line.left(3), identifier, n, bibId, QString(), u"N"_s);
        }
    }
}

// Returns whether any of the record's lines changed, including lines rewritten for a moved
// authority.
bool THeadingsRun::replace(QStringList &lines, qsizetype i, const QString &identifier, int n,
                           const QString &bibId)
{
    QStringList answer = answerLines(identifier);
    const auto accepted = [](const QString &l) { return l.startsWith(u'1'); };
    bool changed = false;
    bool moved = false;
    QString authId = identifier;
    if (!answer.isEmpty() && std::none_of(answer.cbegin(), answer.cend(), accepted)) {
        // The authority moved: its answer names the new one in a 682 (else
        // its first line) "$0 (DE-588)...".
        moved = true;
        const auto note = std::find_if(answer.cbegin(), answer.cend(),
                                       [](const QString &l) { return l.startsWith(u"682"_s); });
        const QString line = note == answer.cend() ? answer.first() : *note;
        const qsizetype at = line.indexOf(u"$0 "_s + kDeGnd);
        // from points past "$0 ", so the new identifier keeps its prefix and runs to the next '$'.
        // When no '$' follows, it is empty and nothing moves.
        const qsizetype from = at < 0 ? -1 : at + 3;
        const qsizetype end = from < 0 ? -1 : line.indexOf(u'$', from);
        const QString newId = end < 0 ? QString() : rtl::Trim(line.mid(from, end - from));
        if (!newId.isEmpty()) {
            const QString oldId = rtl::Trim(GetSubfield(lines.at(i), u"0"_s));
            // The old identifier as a whole subfield value, never inside another.
            const QRegularExpression old(u"(\\$0 )"_s + QRegularExpression::escape(oldId) +
                                         u"(?= *(\\$|$))"_s);
            // Every line carrying the old identifier gets the new one, not only line i.
            for (QString &l : lines) {
                const QString before = l;
                l.replace(old, u"\\1"_s + newId);
                changed = changed || l != before;
            }
            // The new identifier, without its prefix, is looked up again, and only that answer's
            // accepted lines are kept.
            authId = newId.mid(kDeGnd.size());
            answer = answerLines(authId);
            answer.removeIf([&](const QString &l) { return !accepted(l); });
        }
    }
    const auto first = std::find_if(answer.cbegin(), answer.cend(), accepted);
    // Without an accepted form, nothing to compare: no row, the heading stays.
    if (first == answer.cend())
        return changed;
    // The first accepted line's text from column 7 is the form.
    QString form = rtl::Trim(first->mid(7));
    form.remove(QChar(0x98));
    form.remove(QChar(0x9C));
    // The service's own identifier is not part of the form: the line keeps its own.
    form = withoutSubfields(form, u"0"_s);
    QString &line = lines[i];
    // The relator, identifier and subdivisions of the record's heading are
    // not part of its form: a replaced heading keeps them.
    const QString beside = authority::CodesBesideTheForm(line.left(3), form);
    const QString heading = withoutSubfields(line.mid(7), beside);
    const bool different = heading != form;
    if (different) {
        line = line.left(7) + form + authority::SubfieldsOf(line.mid(7), beside);
        changed = true;
    }
    // A pair already in the table gives no second row. The display notes a changed heading, a
    // moved authority, or both, and ToKeep is Y only for a changed heading.
    if (!m_table.Locate(u"RejectedForm;AcceptedForm"_s, {heading, form})) {
        QString display = different ? u"DIFFERENT HEADING"_s : QString();
        if (moved)
            display += u" / DIFFERENT AUTHID"_s;
        addRow(form, heading, line.left(3), authId, n, bibId, display,
               different ? u"Y"_s : QString());
    }
    return changed;
}

// A missing entry or an empty text gives false. The record is written back only when its text
// changed.
bool THeadingsRun::Record(int n)
{
    TRecord *entry = m_results.Objects(n);
    if (!entry)
        return false;
    const QString original = entry->MARC();
    QString text = original;
    // Combining grapheme joiners say nothing to the authority service.
    text.remove(QChar(0x34F));
    QStringList lines = rtl::SplitListText(text);
    if (lines.isEmpty())
        return false;
    // Read the same way AddZonesToRecords reads it, so a row's BibID finds its record again.
    const QString bibId = rtl::Trim(lines.first().mid(3));
    // Removing joiners alone counts as a change, so even in Collect mode the record is written
    // back without them.
    bool changed = text != original;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!IsSourceLine(lines.at(i), SourceTags))
            continue;
        const QString identifier = IdentifierOf(lines.at(i));
        if (identifier.isEmpty())
            continue;
        if (Collect) {
            // An authority already in the table was collected from an earlier record.
            if (!m_table.Locate(u"AuthID"_s, identifier))
                collect(answerLines(identifier), identifier, n, bibId);
        } else if (replace(lines, i, identifier, n, bibId)) {
            changed = true;
        }
    }
    if (changed)
        entry->setMARC(textOfLines(lines, original));
    return changed;
}

TLookup::TLookup(const authority::TSettings &settings, const QString &site, const QString &index)
    : m_settings(settings)
    , m_siteName(site)
    , m_index(index)
{}

TLookup::~TLookup()
{
    // The site's handles go on the thread that made them.
    m_worker.Run([this](const std::atomic<bool> *) { m_site.reset(); });
}

// The site is made on first use, on the worker thread, and reused afterwards.
bool TLookup::SiteLoaded()
{
    bool loaded = false;
    m_worker.Run([&](const std::atomic<bool> *) {
        if (!m_site)
            m_site = std::make_unique<authority::TWebSite>(m_settings, m_siteName);
        loaded = m_site->Loaded();
    });
    return loaded;
}

// A site that is not loaded gives an empty answer rather than an error.
QString TLookup::Search(const QString &identifier)
{
    if (!SiteLoaded())
        return {};
    QString answer;
    QString failure;
    bool failed = false;
    // No exception crosses the thread: the message does.
    m_worker.Run([&](const std::atomic<bool> *) {
        try {
            answer = m_site->Search(m_index, identifier).Lines.join(u"\r\n"_s);
        } catch (const EMessageError &e) {
            failure = e.message();
            failed = true;
        }
    });
    if (failed)
        throw EMessageError(failure);
    return answer;
}

// Returns the rows that could not be placed, whether a RecID ran past the list, and how many
// records changed.
TAddZones AddZonesToRecords(TClientDataSet &table, TRecordList &results)
{
    TAddZones result;
    const int count = results.Count();
    // A record's BibID is its first line up to the LF, from column 3, trimmed; a missing entry
    // gives an empty one.
    const auto bibIdOf = [&](int index) {
        const TRecord *entry = results.Objects(index);
        const QString marc = entry ? entry->MARC() : QString();
        const QStringView first = QStringView(marc).left(marc.indexOf(u'\n')).mid(3);
        return rtl::TrimView(first).toString();
    };
    // Filled only when a RecID fails, walking from the last record so that the lowest index wins.
    QHash<QString, int> byBibId; // the first record of each BibID
    // Lines to add, by record.
    QMap<int, QStringList> added;
    for (table.First(); !table.Eof(); table.Next()) {
        const int recId = table.FieldByName(u"RecID"_s).AsInteger();
        const QString bibId = table.FieldByName(u"BibID"_s).AsString();
        const QString tag = table.FieldByName(u"Tag"_s).AsString();
        const QString display = table.FieldByName(u"DisplayForm"_s).AsString();
        // The walk stops here: later rows are not read, but lines already gathered are still
        // added.
        if (recId >= count) {
            result.Beyond = true;
            break;
        }
        // RecID is used only when that record still has the row's BibID.
        int target = recId >= 0 && bibIdOf(recId) == bibId ? recId : -1;
        if (target < 0) {
            // The list may have changed since the search: the record by its BibID.
            if (byBibId.isEmpty())
                for (int i = count - 1; i >= 0; --i)
                    byBibId.insert(bibIdOf(i), i);
            target = byBibId.value(bibId, -1);
        }
        if (target < 0) {
            result.NotFound.append(u"Not found or Wrong BibID : "_s + tag + u'\t' + display +
                                   u'\t' + bibId + u"\tRec. no: "_s + QString::number(recId));
            continue;
        }
        // Example: tag "700" and display "$a X $x Y" add the line "700    $a X $x Y".
        added[target].append(tag + u"    "_s + display);
    }
    // Records are changed in index order, once each however many lines they get, and their lines
    // are sorted again.
    for (auto it = added.cbegin(); it != added.cend(); ++it) {
        TRecord *entry = results.Objects(it.key());
        const QString original = entry->MARC();
        QStringList lines = rtl::SplitListText(original);
        lines.append(it.value());
        SortLines(lines, true);
        entry->setMARC(textOfLines(lines, original));
        ++result.RecordsChanged;
    }
    table.First();
    return result;
}

} // namespace headings
