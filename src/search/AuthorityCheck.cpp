/*
 * Checks a record's name and title headings against authority sites. CheckHeadings walks the
 * record lines and classes each one with KindOfLine. From each heading line it derives the heading
 * and the search text, scans names or searches titles on the Z39.50 authority site, and compares
 * the candidates with the form that an alignment site gives, opened lazily. SearchAuthorities does
 * the same for SRU sites through TWebSite, returning one row for each searched line and one for
 * each candidate, with identifiers given by TIdentifierGiver. ReplacedLine and CandidateLine build
 * the new record line from a chosen heading. TAuthorityWorker runs one lookup at a time on a
 * runner and shares its cancel flag with it.
 */
#include "search/AuthorityCheck.h"

#include "platform/Ansi.h"
#include "platform/InputFreeWait.h"
#include "platform/LatestRequestRunner.h"
#include "platform/RtlText.h"
#include "record/UCustomNotice_codecs.h"
#include "record/nubUtils.h"
#include "search/PqfQuery.h"
#include "search/uZ3950compo.h"
#include "search/uZ3950compo_sru.h"
#include "search/zoom.h"

#include <QRegularExpression>

#include <functional>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace authority {

namespace {

// The tags of the linking entries, which are title headings too.
const QStringList kLinkTags{u"770"_s, u"772"_s, u"773"_s, u"775"_s, u"776"_s,
                            u"777"_s, u"780"_s, u"785"_s, u"787"_s};

bool startsWithAny(const QString &tag, std::initializer_list<QStringView> prefixes)
{
    for (QStringView prefix : prefixes)
        if (tag.startsWith(prefix))
            return true;
    return false;
}

// Whether an authority line can hold a heading's authorized form.
bool isAuthorityHeadingTag(const QString &tag, bool withTitleTags)
{
    // Name headings (10X, 11X, 70X, 71X) and 24X lines always count. With withTitleTags only 130,
    // 830, 880 and the linking tags are added; without it every 13X counts.
    if (startsWithAny(tag, {u"10", u"11", u"70", u"71", u"24"}))
        return true;
    if (withTitleTags)
        return tag == u"130"_s || tag == u"830"_s || tag == u"880"_s || kLinkTags.contains(tag);
    return tag.startsWith(u"13"_s) || tag == u"880"_s || kLinkTags.contains(tag);
}

// Only the first occurrence is replaced; text without it comes back unchanged.
QString replaceFirst(QString text, const QString &what, const QString &by)
{
    const qsizetype at = text.indexOf(what);
    if (at >= 0)
        text.replace(at, what.size(), by);
    return text;
}

// A null flag means the run cannot be cancelled.
bool cancelled(const std::atomic<bool> *cancel)
{
    return cancel && cancel->load();
}

// A site searched by one run: a component of its own with the site's
// profile, and one connection kept for its searches.
class TLookupSite
{
public:
    // The settings' profile table is copied into the component's record object before the site
    // profile is loaded. A blank site name leaves the site unloaded without trying any profile.
    TLookupSite(const TSettings &settings, const QString &site, const std::atomic<bool> *cancel)
        : m_cancel(cancel)
    {
        m_z.CfgFilePath = settings.CfgFilePath;
        // The path gets a trailing slash before the configuration file names are set from it.
        if (!m_z.CfgFilePath.isEmpty() && !m_z.CfgFilePath.endsWith(u'/'))
            m_z.CfgFilePath += u'/';
        m_z.SetConfigurationFileNames();
        *m_z.Notice->CfgTable() = settings.Profiles;
        m_z.Clear();
        m_loaded = !rtl::Trim(site).isEmpty() && m_z.LoadFromProfile(site);
    }

    bool Loaded() const { return m_loaded; }
    bool IsWeb() const { return m_z.isSRU; }
    const TCustomNotice &Notice() const { return *m_z.Notice; }

    // The lines of an index scan, "term (hits)".
    QStringList Scan(const QString &query, int count, QString &error)
    {
        // count is both the piggyback value of a new connection and the number of terms asked for.
        // The component is cleared before the scan and after it, so no query or record list stays
        // behind.
        error.clear();
        if (!connect(count, error))
            return {};
        m_z.Clear();
        m_z.MaxRec = count;
        m_z.QueryString = query;
        m_z.ErrorMsg.clear();
        m_z.ScanIndexOn(*m_connection);
        error = m_z.ErrorMsg;
        // A lost connection is made again for the next scan or search.
        if (!error.isEmpty())
            m_connection.reset();
        // The lines are taken before the component is cleared again.
        QStringList lines = m_z.RecordList.Lines();
        m_z.Clear();
        return lines;
    }

    // The records found, in the server's order, each as its sorted lines.
    QList<QStringList> Search(const QString &query, int max, QString &error)
    {
        // At most max records are read, fewer when the server finds fewer. A cancel stops the
        // fetch loop, and the records read so far are returned.
        QList<QStringList> records;
        error.clear();
        if (!connect(max, error))
            return records;
        TZoom::Connection &c = *m_connection;
        c.SetOption("count", QByteArray::number(max));
        const auto set = c.SearchPqf(query.toUtf8());
        // A cancelled search returns no records and no error.
        if (c.Cancelled())
            return records;
        if (const TZoom::Error e = c.LastError()) {
            error = e.Text();
            // A lost connection is made again for the next search.
            m_connection.reset();
            return records;
        }
        const QByteArray form = m_z.RecordForm();
        const size_t wanted = std::min(set->Size(), size_t(max));
        for (size_t r = 0; r < wanted && !cancelled(m_cancel); ++r) {
            QByteArray bytes;
            TZoom::Error e;
            // A record that is not fetched is skipped, and the loop goes on to the next one.
            if (!set->Record(r, form.constData(), bytes, e, wanted - r))
                continue;
            QString leader;
            try {
                QStringList lines = m_z.DecodeFetchedRecord(bytes, leader);
                // Empty lines go, and the rest are sorted as text, which puts each record's lines
                // in tag order.
                lines.removeAll(QString());
                lines.sort();
                records.append(lines);
            } catch (const ERecordCodecError &) {
                // A record that cannot be read holds no heading to compare.
            }
        }
        return records;
    }

private:
    // The run's one connection to the site, made at its first scan or search.
    bool connect(int piggyback, QString &error)
    {
        // On failure the half-made connection is dropped, so the next call tries to connect again.
        if (m_connection)
            return true;
        m_connection = std::make_unique<TZoom::Connection>();
        m_connection->SetCancelFlag(m_cancel);
        m_z.SetConnectionOptions(*m_connection, piggyback);
        if (!m_connection->Connect(ansi::encode(m_z.Host), m_z.Port)) {
            error = m_connection->LastError().Text();
            m_connection.reset();
            return false;
        }
        return true;
    }

    TZ3950 m_z;
    const std::atomic<bool> *m_cancel = nullptr;
    std::unique_ptr<TZoom::Connection> m_connection;
    bool m_loaded = false;
};

// The alignment site, else the authority site.
std::unique_ptr<TLookupSite> openAlignSite(const TSettings &settings,
                                           const std::atomic<bool> *cancel)
{
    // Falls back to the authority site when no alignment site is set or when its profile does not
    // load. The site returned may itself be unloaded.
    if (!rtl::Trim(settings.AlignSite).isEmpty()) {
        auto site = std::make_unique<TLookupSite>(settings, settings.AlignSite, cancel);
        if (site->Loaded())
            return site;
    }
    return std::make_unique<TLookupSite>(settings, settings.AuthoritySite, cancel);
}

// Searches for a single record matching the heading without its $g and $v. Returns the subfields
// of the first authority heading line whose normalized form equals the heading's, or empty when no
// line matches.
QString alignedHeading(TLookupSite &site, QString heading, bool isTitle, const QString &tag,
                       const QString &indexChars, QString &error)
{
    const TCustomNotice &notice = site.Notice();
    QString text = notice.DeleteSubfieldSTR(u"gv"_s, heading);
    QString query;
    if (isTitle) {
        // For titles, "?" goes and " : " becomes a blank before the title query is built.
        text.remove(u'?');
        text.replace(u" : "_s, u" "_s);
        query = TitleQuery(StripSubfieldCodes(text));
    } else {
        query = AuthorQuery(StripSubfieldCodes(text), true);
    }
    const QList<QStringList> records = site.Search(query, 1, error);
    for (const QStringList &lines : records) {
        for (const QString &line : lines) {
            const QString lineTag = line.left(3);
            if (!isAuthorityHeadingTag(lineTag, true))
                continue;
            // The line's text after its tag and indicators, without $6.
            QString subfields = notice.DeleteSubfieldSTR(u"6"_s, rtl::CopyFrom(line, 8));
            // A $v, $g or $w that the heading holds is removed from both sides before comparing.
            // heading keeps the removal, so later lines are compared with the shortened heading.
            for (const QString &code : {u"v"_s, u"g"_s, u"w"_s}) {
                if (rtl::Contains(heading, u'$' + code)) {
                    subfields = notice.DeleteSubfieldSTR(code, subfields);
                    heading = notice.DeleteSubfieldSTR(code, heading);
                }
            }
            if (NormalizeForComparison(subfields, indexChars) !=
                NormalizeForComparison(heading, indexChars))
                continue;
            subfields = rtl::Trim(subfields);
            // A series entry's leading $t becomes $a and its first " $p " is joined to the text
            // before it; for example "$t Annals $p Series B" gives "$a Annals Series B". For 773
            // the first " $g " is joined in the same way.
            if (tag == u"830"_s) {
                if (subfields.startsWith(u"$t"_s))
                    subfields.replace(0, 2, u"$a"_s);
                subfields = replaceFirst(subfields, u" $p "_s, u" "_s);
            } else if (tag == u"773"_s) {
                subfields = replaceFirst(subfields, u" $g "_s, u" "_s);
            }
            return subfields;
        }
    }
    return QString();
}

// The heading of a record line as it is looked up: its subfields without
// $v, $0, $4, $g, $2 and $6.
QString headingOf(const QString &line, const QString &tag, const TCustomNotice &notice)
{
    QString e = rtl::CopyFrom(line, 8);
    e = notice.DeleteSubfieldSTR(u"v04g2"_s, e);
    // The first " $p " is joined to the text before it, and a linking entry's leading $t is read
    // as $a; for example "$t Journal $p Part 2" gives "$a Journal Part 2".
    e = replaceFirst(e, u" $p "_s, u" "_s);
    if (tag.startsWith(u"77"_s) && e.startsWith(u"$t"_s))
        e.replace(0, 2, u"$a"_s);
    return rtl::Trim(notice.DeleteSubfieldSTR(u"6"_s, e));
}

// What is searched for a heading.
QString searchTextOf(const QString &line, const QString &e, THeadingKind kind,
                     const TCustomNotice &notice)
{
    // A name is searched with its whole heading. A title with $g is searched by subfields t and h,
    // one with $v by a and p, and otherwise by a, f, g, h and p, falling back to t alone.
    QString g;
    if (kind == THeadingKind::Name) {
        g = e;
    } else {
        if (rtl::Contains(line, u"$g"_s))
            g = notice.ExtractValueFromZone(e, u"th"_s, 0);
        else if (rtl::Contains(line, u"$v"_s))
            g = notice.ExtractValueFromZone(e, u"ap"_s, 0);
        if (g.isEmpty())
            g = notice.ExtractValueFromZone(e, u"agfhp"_s, 0);
        if (g.isEmpty())
            g = notice.ExtractValueFromZone(e, u"t"_s, 0);
    }
    // The right-to-left mark is removed before the subfield codes are stripped.
    g.remove(QChar(0x200F));
    return StripSubfieldCodes(g);
}

// Scans the name index for five terms. A term counts as a candidate only when it contains the
// heading's $a value and does not contain ". -". Only candidates that are not rejected go on to
// alignment. When the aligned heading contains e, the section is matched; when it equals e, the
// candidate's index is kept as Identical. The first match ends the scan.
void checkName(TSection &section, TLookupSite &za, const std::function<TLookupSite &()> &align,
               const QString &e, const QString &g, const TSettings &settings, TCheckResult &result,
               const std::atomic<bool> *cancel)
{
    QString error;
    const QStringList scan = za.Scan(NameScanQuery(g), 5, error);
    // A scan error is reported, and the section stays unsearched.
    if (!error.isEmpty()) {
        result.Message = u"Z39.50 : "_s + error;
        result.Error = true;
        return;
    }
    section.Searched = true;
    const QString h = za.Notice().ExtractValueFromZone(e, u"a"_s, 0);
    const QString at = u'@' + QString::number(section.LineIndex);
    for (const QString &line : scan) {
        if (cancelled(cancel))
            return;
        const TScanTerm term = ParseScanLine(line);
        if (!rtl::Contains(term.Term, h) || term.Term.contains(u". -"_s))
            continue;
        section.Candidates.append((term.Rejected ? u"--> "_s : QString()) + term.Term + at);
        if (term.Rejected)
            continue;
        QString alignError;
        // ", $d" becomes " $d" before comparing; for example "$a Smith, John, $d 1900-" gives "$a
        // Smith, John $d 1900-".
        const QString aligned = replaceFirst(
            alignedHeading(align(), e, false, section.Tag, settings.IndexCharToDelete, alignError),
            u", $d"_s, u" $d"_s);
        // An alignment error is reported, but the scan goes on to the next term.
        if (!alignError.isEmpty()) {
            result.Message = u"Z39.50 : "_s + alignError;
            result.Error = true;
        }
        if (!e.isEmpty() && rtl::Contains(aligned, e)) {
            section.Matched = true;
            if (aligned == e)
                section.Identical = int(section.Candidates.size()) - 1;
            return;
        }
    }
}

// Searches titles for up to five records. For each record found, the heading is aligned, and the
// aligned form and e are compared without subfield codes. The first aligned form that contains e
// becomes the section's only candidate, and equality marks it Identical.
void checkTitle(TSection &section, TLookupSite &za, const std::function<TLookupSite &()> &align,
                QString e, const QString &g, const TSettings &settings, TCheckResult &result,
                const std::atomic<bool> *cancel)
{
    QString error;
    const QList<QStringList> records = za.Search(TitleQuery(g), 5, error);
    if (!error.isEmpty()) {
        result.Message = u"Z39.50 : "_s + error;
        result.Error = true;
        return;
    }
    section.Searched = true;
    for (qsizetype r = 0; r < records.size() && !cancelled(cancel); ++r) {
        QString alignError;
        QString aligned =
            alignedHeading(align(), e, true, section.Tag, settings.IndexCharToDelete, alignError);
        if (!alignError.isEmpty()) {
            result.Message = u"Z39.50 : "_s + alignError;
            result.Error = true;
        }
        // For linking entries the first " $f " is joined to the text before it.
        if (section.Tag.startsWith(u"77"_s))
            aligned = replaceFirst(aligned, u" $f "_s, u" "_s);
        aligned = StripSubfieldCodes(aligned);
        e = StripSubfieldCodes(e);
        if (!e.isEmpty() && rtl::Contains(aligned, e)) {
            section.Candidates.append(aligned + u'@' + QString::number(section.LineIndex));
            section.Matched = true;
            if (aligned == e)
                section.Identical = int(section.Candidates.size()) - 1;
            return;
        }
    }
}

} // namespace

// Any 83X line counts here, although KindOfLine gives a kind only to 800 and 830.
bool HasHeadings(const QStringList &lines)
{
    for (const QString &line : lines) {
        const QString tag = line.left(3);
        if (startsWithAny(tag, {u"10", u"11", u"13", u"70", u"71", u"83"}) || tag == u"880"_s ||
            kLinkTags.contains(tag))
            return true;
    }
    return false;
}

// An 880 line is a name when its $6 value begins with 1, 7 or 8. Other 880 lines, and 24X lines,
// are None.
THeadingKind KindOfLine(const QString &line)
{
    const QString tag = line.left(3);
    if (startsWithAny(tag, {u"10", u"11", u"70", u"71"}) || tag == u"800"_s)
        return THeadingKind::Name;
    if (tag == u"880"_s &&
        (line.contains(u"$6 1"_s) || line.contains(u"$6 7"_s) || line.contains(u"$6 8"_s)))
        return THeadingKind::Name;
    if (tag == u"130"_s || tag == u"830"_s || kLinkTags.contains(tag))
        return THeadingKind::Title;
    return THeadingKind::None;
}

// Unlike KindOfLine, 786 and every 83X count as titles here.
bool IsTitleTag(const QString &tag)
{
    return tag.startsWith(u"83"_s) || tag == u"130"_s || tag == u"786"_s || kLinkTags.contains(tag);
}

// A line holding "(0)" is rejected. The term is the text before the last "(" without the blank in
// front of it, so "Smith, John (12)" gives "Smith, John". A line without "(" loses its last two
// characters.
TScanTerm ParseScanLine(const QString &line)
{
    TScanTerm term;
    term.Rejected = line.contains(u"(0)"_s);
    const qsizetype open = line.lastIndexOf(u'(');
    // The blank before the hit count goes with it.
    term.Term = rtl::Trim(open >= 0 ? line.left(std::max<qsizetype>(0, open - 1))
                                    : line.chopped(std::min<qsizetype>(2, line.size())));
    return term;
}

QString NameScanQuery(const QString &name)
{
    return PqfScanQuery(u"1002"_s, name);
}

// "?" and the double quote are removed before quoting. The query ANDs the title under attribute
// 1=4 with "s" under 1=1021.
QString TitleQuery(QString title)
{
    title.remove(u'?');
    title.remove(u'"');
    return u"@and @attr 1=4 "_s + PqfQuote(title) + u" @attr 1=1021 "_s + PqfQuote(u"s"_s);
}

// complete adds the 6=3 attribute to the name search under 1=1003.
QString AuthorQuery(const QString &name, bool complete)
{
    return (complete ? u"@attr 1=1003 @attr 6=3 "_s : u"@attr 1=1003 "_s) + PqfQuote(name);
}

// A missing profile, or an SRU profile, ends the check with a message before any line is read.
// Each heading line adds one section, whether or not it was searched. An error leaves a message in
// the result, and the other lines are still checked.
TCheckResult CheckHeadings(const QStringList &lines, const TSettings &settings,
                           const std::atomic<bool> *cancel)
{
    TCheckResult result;
    TLookupSite za(settings, settings.AuthoritySite, cancel);
    if (!za.Loaded()) {
        result.Message = QString::fromUtf16(NoProfile);
        return result;
    }
    if (za.IsWeb()) {
        result.Message = QString::fromUtf16(NotZ3950);
        return result;
    }
    // Opened at the first alignment lookup.
    std::unique_ptr<TLookupSite> alignSite;
    // The alignment site is opened at the first call and then reused by every later section.
    const std::function<TLookupSite &()> align = [&]() -> TLookupSite & {
        if (!alignSite)
            alignSite = openAlignSite(settings, cancel);
        return *alignSite;
    };
    // A cancel stops the walk between lines, and the sections made so far are returned.
    for (qsizetype i = 0; i < lines.size() && !cancelled(cancel); ++i) {
        const QString &line = lines.at(i);
        const THeadingKind kind = KindOfLine(line);
        if (kind == THeadingKind::None)
            continue;
        TSection section;
        section.Tag = line.left(3);
        section.LineIndex = int(i);
        const QString e = headingOf(line, section.Tag, za.Notice());
        const QString g = searchTextOf(line, e, kind, za.Notice());
        section.Caption = section.Tag + u' ' + g;
        if (kind == THeadingKind::Name)
            checkName(section, za, align, e, g, settings, result, cancel);
        else
            checkTitle(section, za, align, e, g, settings, result, cancel);
        result.Sections.append(section);
    }
    return result;
}

// An unloaded site gives an empty heading with no error. error, when given, receives the lookup's
// failure text, which is empty on success.
QString FindAlignedHeading(const QString &heading, bool isTitle, const QString &tag,
                           const TSettings &settings, QString *error,
                           const std::atomic<bool> *cancel)
{
    const std::unique_ptr<TLookupSite> site = openAlignSite(settings, cancel);
    QString failure;
    const QString aligned = site->Loaded() ? alignedHeading(*site, heading, isTitle, tag,
                                                            settings.IndexCharToDelete, failure)
                                           : QString();
    if (error)
        *error = failure;
    return aligned;
}

// The candidate is first aligned as a $a heading. Only an aligned candidate is then searched, in
// up to ten authority records, for a heading line whose text without codes or $6 equals the
// candidate exactly.
TCandidateLookup LookUpCandidate(const QString &candidate, bool isTitle, const QString &tag,
                                 const TSettings &settings, const std::atomic<bool> *cancel)
{
    TCandidateLookup lookup;
    lookup.Aligned =
        FindAlignedHeading(u"$a "_s + candidate, isTitle, tag, settings, &lookup.Error, cancel);
    if (lookup.Aligned.isEmpty() || cancelled(cancel))
        return lookup;
    TLookupSite za(settings, settings.AuthoritySite, cancel);
    if (!za.Loaded() || za.IsWeb())
        return lookup;
    const QList<QStringList> records = za.Search(
        isTitle ? TitleQuery(candidate) : AuthorQuery(candidate, false), 10, lookup.Error);
    // AnyRecord tells whether the search found anything, whether or not a line matched.
    lookup.AnyRecord = !records.isEmpty();
    // Every record is read: a match in a later record wins over an earlier one.
    for (const QStringList &lines : records) {
        for (const QString &line : lines) {
            if (!isAuthorityHeadingTag(line.left(3), false))
                continue;
            const QString text =
                StripSubfieldCodes(za.Notice().DeleteSubfieldSTR(u"6"_s, rtl::CopyFrom(line, 8)));
            if (text == candidate) {
                lookup.AuthorityLine = line;
                // The break leaves only the record in hand; the next record is still read.
                break;
            }
        }
    }
    return lookup;
}

// The codes 0, 2, 4, 9, v, x, y, z and e (j for an X11 tag) that the form does not already hold.
// For example, tag 100 with form "$a Smith $4 aut" gives "029vxyze".
QString CodesBesideTheForm(const QString &tag, const QString &form)
{
    // In a meeting's heading $e is a subordinate unit, part of the form.
    QString codes = u"0249vxyz"_s + (tag.mid(1, 2) == u"11"_s ? u'j' : u'e');
    codes.removeIf([&](QChar code) { return form.contains(u'$' + code); });
    return codes;
}

// Keeps the listed subfields in text order, each as " $code value" with the value trimmed. For
// example, "$a Smith $4 aut" with codes "4" gives " $4 aut". A code must be followed by a blank to
// match.
QString SubfieldsOf(const QString &text, const QString &codes)
{
    static const QRegularExpression subfield(u"\\$(.) ([^$]*)"_s);
    QString kept;
    for (auto it = subfield.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (codes.contains(m.captured(1)))
            kept += u" $"_s + m.captured(1) + u' ' + rtl::Trim(m.captured(2));
    }
    return kept;
}

// The record line keeps everything before its $a (or $t). The authority's heading comes next, then
// the record's subfields chosen by CodesBesideTheForm, then, for titles, the tail from $g or $v. A
// line with neither $a nor $t, or an empty heading, comes back unchanged.
QString ReplacedLine(const QString &recordLine, const QString &authorityLine, bool isTitle)
{
    QString heading = TextFromSubfieldA(authorityLine);
    QString tail;
    if (isTitle) {
        qsizetype at = recordLine.indexOf(u"$g"_s);
        if (at < 0)
            at = recordLine.indexOf(u"$v"_s);
        // The tail starts one character early, so it includes the blank before $g or $v.
        if (at > 0)
            tail = recordLine.mid(at - 1);
        // A title heading is cut at $c and loses a trailing "/"; for example "$a Annals / $c ed."
        // gives "$a Annals".
        const qsizetype c = heading.indexOf(u"$c"_s);
        if (c >= 0)
            heading = heading.left(c);
        heading = rtl::Trim(heading);
        if (heading.endsWith(u'/'))
            heading = rtl::Trim(heading.chopped(1));
    }
    qsizetype start = recordLine.indexOf(u"$a"_s);
    if (start < 0)
        start = recordLine.indexOf(u"$t"_s);
    if (start < 0 || heading.isEmpty())
        return recordLine;
    // The relator, the identifier and the subdivisions are the record's own:
    // the authority only gives the form of the heading.
    const QString replaced = recordLine.mid(start, recordLine.size() - tail.size() - start);
    QString line = recordLine.left(start) + heading +
                   SubfieldsOf(replaced, CodesBesideTheForm(recordLine.left(3), heading)) + tail;
    // The character at index 8 is copied back from the record line.
    if (line.size() > 8 && recordLine.size() > 8)
        line[8] = recordLine.at(8);
    return line;
}

namespace {

// The values of some subfields of a line, joined by blanks.
QString subfieldValues(const QString &line, const QString &codes)
{
    // Codes missing from the line, or with blank values, are skipped. The values follow the order
    // of codes, not the order of the line.
    QStringList values;
    for (const QChar code : codes) {
        if (!rtl::Contains(line, u'$' + code))
            continue;
        const QString value = rtl::Trim(GetSubfield(line, QString(code)));
        if (!value.isEmpty())
            values.append(value);
    }
    return values.join(u' ');
}

QString comparisonForm(const QString &text)
{
    // Composed and decomposed accents compare equal after NFC.
    return NormalizeForComparison(text.normalized(QString::NormalizationForm_C));
}

} // namespace

TSettings SettingsOf(const TZ3950 &z)
{
    return SettingsOf(z.Settings(), *z.Notice->CfgTable());
}

// The sites, the index characters to delete and the configuration path come from the program
// settings; the profile table is the one handed in.
TSettings SettingsOf(const TProgramSettings &program, const TClientDataSet &profiles)
{
    TSettings settings;
    settings.Profiles = profiles;
    settings.AuthoritySite = program.AuthorityScanSite;
    settings.AlignSite = program.AlignHeading.Site;
    settings.IndexCharToDelete = program.IndexCharToDelete;
    settings.CfgFilePath = program.CfgFilePath;
    return settings;
}

// The site counts as loaded only when its profile loads and is an SRU profile. IdRef mode depends
// on the site name compared with accents folded. The SRU searcher works through this component and
// asks for up to fifty records, exact match only.
TWebSite::TWebSite(const TSettings &settings, const QString &site)
    : m_z(std::make_unique<TZ3950>())
    , m_sru(std::make_unique<TSRU>())
{
    TZ3950 &z = *m_z;
    z.CfgFilePath = settings.CfgFilePath;
    if (!z.CfgFilePath.isEmpty() && !z.CfgFilePath.endsWith(u'/'))
        z.CfgFilePath += u'/';
    z.SetConfigurationFileNames();
    *z.Notice->CfgTable() = settings.Profiles;
    z.Clear();
    z.AuthorityScanSite = site;
    m_loaded = z.LoadFromProfile(site) && z.isSRU;
    m_idref = FoldAccents(site) == u"IDREF"_s;
    TSRU &sru = *m_sru;
    sru.Z3950 = &z;
    sru.HostName = z.HostName;
    sru.URL = z.SRUURL;
    sru.MaximumRecords = 50;
    sru.ExactMatch = true;
}

TWebSite::~TWebSite() = default;

namespace {

// An SRU answer that says it has no hit ("<numberOfRecords>0", with or
// without the namespace prefix).
const QRegularExpression kNoRecord(u"<(?:[\\w.-]+:)?numberOfRecords>\\s*0\\s*<"_s);

} // namespace

// Each search starts from the first record, in headings mode. Any answer that is not XML is split
// into candidate lines at CRLF, with empty parts dropped.
TWebSite::TAnswer TWebSite::Search(const QString &index, const QString &term)
{
    TSRU &sru = *m_sru;
    sru.SearchString1 = term;
    sru.Index1 = index;
    sru.isHeading = true;
    sru.NextRecordPosition = 0;
    const QString answer = sru.SearchSRUMain(m_z->SRUURL, false);
    TAnswer result;
    // A plain SRU site answers in XML, which the search has read: in headings
    // mode its MARC is the last authority record with references.
    if (rtl::Trim(answer).startsWith(u'<')) {
        result.FromRecord = true;
        if (!kNoRecord.match(answer).hasMatch())
            result.Lines = rtl::SplitListText(sru.MARC);
        result.Lines.removeAll(QString());
        return result;
    }
    result.Lines = answer.split(u"\r\n"_s, Qt::SkipEmptyParts);
    return result;
}

namespace {

// The identifier of an answer: the $0 of its first line, or its 001.
QString answerIdentifier(const QStringList &lines)
{
    const QString first = lines.value(0);
    if (first.startsWith(u"001 "_s))
        return rtl::Trim(first.mid(4));
    return rtl::Contains(first, u"$0"_s) ? rtl::Trim(GetSubfield(first, u"0"_s)) : QString();
}

// Gives the answer's identifier to the candidate that lacks one: only the
// first heading (1XX without a title) gets it, whether it is kept or not;
// a later heading without "$0" gets the source alone.
class TIdentifierGiver
{
public:
    explicit TIdentifierGiver(const QStringList &answer)
        : m_identifier(answerIdentifier(answer))
    {}

    static bool IsHeading(const QString &line)
    {
        return line.startsWith(u'1') && !rtl::Contains(line, u"$t"_s);
    }

    QString Give(const QString &line)
    {
        if (!IsHeading(line))
            return line;
        // std::exchange empties the identifier at the first heading, even when that heading has
        // its own $0.
        const QString identifier = std::exchange(m_identifier, QString());
        return rtl::Contains(line, u"$0"_s) ? line : line + u" $0 (DE-588)"_s + identifier;
    }

private:
    QString m_identifier;
};

} // namespace

// Only lines without $0 are searched. Names (1XX, 70X and 71X without $t) are searched by $a, $b
// and $c with brackets removed. 71X and 11X lines with a title are searched by $a to $d, with
// hyphens turned to blanks. Each searched line adds its own row, marked true, followed by one row
// per candidate with the line's relator appended.
TWebCheck SearchAuthorities(const QStringList &lines, const QString &site, bool filter,
                            const TSettings &settings, const std::atomic<bool> *cancel)
{
    TWebCheck check;
    TWebSite web(settings, site);
    if (!web.Loaded()) {
        check.NoSite = true;
        return check;
    }
    const bool idref = web.IsIdRef();
    QString index;
    for (qsizetype i = 0; i < lines.size() && !cancelled(cancel); ++i) {
        const QString &line = lines.at(i);
        const QString tag = line.left(3);
        const bool hasTitle = rtl::Contains(line, u"$t"_s);
        if (rtl::Contains(line, u"$0"_s))
            continue;
        const bool name = startsWithAny(tag, {u"1", u"70", u"71"}) && !hasTitle;
        const bool nameTitle = startsWithAny(tag, {u"71", u"11"}) && hasTitle;
        if (!name && !nameTitle)
            continue;
        QString term;
        if (name) {
            term = subfieldValues(line, u"abc"_s);
            term.remove(u'[');
            term.remove(u']');
            // On a site other than IdRef, a name whose tag is neither 10X, 70X nor 71X keeps the
            // index of the previous line, which is empty at first.
            if (idref)
                index = tag == u"710"_s || tag == u"711"_s ? u"corpname_t"_s : u"persname_t"_s;
            else if (startsWithAny(tag, {u"10", u"70"}))
                index = u"dnb.per"_s;
            else if (tag.startsWith(u"71"_s))
                index = u"dnb.koe"_s;
        } else {
            term = subfieldValues(line, u"abcd"_s).replace(u'-', u' ');
            index = u"Institution : corpname_t"_s;
        }
        term = rtl::Trim(term);
        if (term.isEmpty())
            continue;
        const QString relator =
            rtl::Contains(line, u"$4"_s) ? rtl::Trim(GetSubfield(line, u"4"_s)) : QString();
        check.Rows.append({line, int(i), true});
        TWebSite::TAnswer answer;
        // A failed search records its message and goes on to the next line; the line's row stays,
        // with no candidates.
        try {
            answer = web.Search(index, term);
        } catch (const EMessageError &e) {
            check.Errors.append(e.message());
            continue;
        }
        TIdentifierGiver identifiers(answer.Lines);
        const QString wanted = comparisonForm(term);
        for (const QString &found : std::as_const(answer.Lines)) {
            QString candidate = found;
            if (name) {
                if (!TIdentifierGiver::IsHeading(found))
                    continue;
                candidate = identifiers.Give(found);
                // With filter, a candidate is kept only when its a, b and c values, in comparison
                // form, contain the searched term.
                if (filter && !comparisonForm(subfieldValues(found, u"abc"_s)).contains(wanted))
                    continue;
            } else if (answer.FromRecord) {
                // The record's 001 is its headings' identifier, not a candidate.
                if (found.startsWith(u"001 "_s))
                    continue;
                candidate = identifiers.Give(found);
            }
            check.Rows.append(
                {relator.isEmpty() ? candidate : candidate + u" $4 "_s + relator, int(i), false});
        }
    }
    return check;
}

namespace {
// The $0 and $4 subfields of a line's text: the candidate brings its own.
const QRegularExpression kIdentifierOrRelator(u" ?\\$[04] [^$]*"_s);
} // namespace

// Example: record "700 1  $a Mann $t Zauberberg $4 aut", heading "$a Mann, Thomas", identifier
// "(DE-588)42" and relator "aut" give "700 1  $a Mann, Thomas $t Zauberberg $0 (GND)42 $4 aut".
QString CandidateLine(const QString &recordLine, const QString &heading, const QString &identifier,
                      const QString &relator)
{
    QString line = recordLine.left(7) + rtl::Trim(heading);
    // A name with a title keeps its title: only the name was looked up.
    const qsizetype title = recordLine.indexOf(u"$t"_s);
    if (title > 7)
        line += u' ' + rtl::Trim(recordLine.mid(title).remove(kIdentifierOrRelator));
    line += u" $0 "_s + identifier;
    if (!relator.isEmpty())
        line += u" $4 "_s + relator;
    return line.replace(u"(DE-588)"_s, u"(GND)"_s);
}

TAuthorityWorker::TAuthorityWorker()
    : m_runner(std::make_unique<TLatestRequestRunner>())
{}

TAuthorityWorker::~TAuthorityWorker()
{
    // The cancel flag is raised before the runner is destroyed, so a lookup still running can see
    // it through its cancel checks.
    m_cancel = true;
    m_runner.reset();
}

// Only one lookup runs at a time: Start while busy returns false. work runs on the runner with the
// worker's cancel flag. It returns a callback that clears busy and then calls then.
bool TAuthorityWorker::Start(std::function<void(const std::atomic<bool> *cancel)> work,
                             std::function<void()> then)
{
    if (m_busy)
        return false;
    m_busy = true;
    m_cancel = false;
    // The answer reaches this thread after the work has ended, through the
    // runner's lock: what work wrote is seen here.
    m_runner->Post(
        [this, work = std::move(work), then = std::move(then)]() mutable -> std::function<void()> {
            try {
                work(&m_cancel);
            } catch (...) {
                // A lookup reports its own failures; the worker must not stay busy.
            }
            return [this, then = std::move(then)] {
                m_busy = false;
                if (then)
                    then();
            };
        });
    return true;
}

// Blocks in an input-free wait until the work's callback quits it. Returns false, without waiting,
// when a lookup is already running.
bool TAuthorityWorker::Run(const std::function<void(const std::atomic<bool> *cancel)> &work)
{
    TInputFreeWait wait;
    if (!Start(work, [&wait] { wait.Quit(); }))
        return false;
    wait.Exec();
    return true;
}

} // namespace authority
