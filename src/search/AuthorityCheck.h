#pragma once

// The Z39.50 authority check of one record: its name and title headings
// looked up in the authority site (names by an index scan, titles by a
// search), each candidate confirmed by an alignment lookup, and the
// authority line of a chosen candidate found again for its replacement.
//
// The lookups run wherever they are called; the main window calls them on a
// worker thread so that it keeps repainting. Each run searches with
// components of its own made from a copy of the site-profile table, with
// the search time-out, and stops within a fraction of a second once the
// cancel flag is set. Every term goes through PqfQuote / PqfScanQuery.

#include "platform/ClientDataSet.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class TLatestRequestRunner;
class TSRU;
class TZ3950;
struct TProgramSettings;

namespace authority {

enum class THeadingKind { None, Name, Title };

// Whether the record has a line worth checking (a 10X, 11X, 13X, 70X, 71X
// or 83X heading, a linking entry or an 880).
bool HasHeadings(const QStringList &lines);
// What a line is: a name heading, a title heading or neither.
THeadingKind KindOfLine(const QString &line);
// Whether a tag is that of a title heading when a candidate is applied
// (83X and the title and linking entries).
bool IsTitleTag(const QString &tag);

// A line of an index scan ("term (hits)"): the term, and whether no record
// carries it.
struct TScanTerm
{
    QString Term;
    bool Rejected = false;
};
TScanTerm ParseScanLine(const QString &line);

// Queries: the scan of a name, the search of a title (question marks and
// double quotes dropped, the series heading kind), the search of a name's
// authorized form.
QString NameScanQuery(const QString &name);
QString TitleQuery(QString title);
QString AuthorQuery(const QString &name, bool complete);

// Where the lookups go.
struct TSettings
{
    TClientDataSet Profiles;   // the site-profile table (copied)
    QString AuthoritySite;     // AuthorityScanSite
    QString AlignSite;         // the alignment setting's site; empty: AuthoritySite
    QString IndexCharToDelete; // characters blanked in comparisons
    QString CfgFilePath;
};

// The settings of a search component (its profile table copied).
TSettings SettingsOf(const TZ3950 &z);
// The same from the program's settings and the site-profile table.
TSettings SettingsOf(const TProgramSettings &program, const TClientDataSet &profiles);

// One heading looked up: a section of the authority panel.
struct TSection
{
    QString Tag;
    QString Caption; // tag, a blank and the heading without codes
    int LineIndex = 0;
    bool Searched = false;
    bool Matched = false;
    // "candidate@line index"; a rejected form begins with "--> ".
    QStringList Candidates;
    int Identical = -1; // the candidate equal to the heading
};

struct TCheckResult
{
    QList<TSection> Sections;
    // What LMSG shows afterwards: the last server error, or why nothing was
    // searched.
    QString Message;
    bool Error = false;
};

// The reasons a check searches nothing; the window words them.
inline constexpr char16_t NoProfile[] = u"NoProfile";
inline constexpr char16_t NotZ3950[] = u"NotZ3950";

// The check of a record's lines. Message holds NoProfile or NotZ3950 (with
// no sections) when the authority site has no profile or is a web site.
TCheckResult CheckHeadings(const QStringList &lines, const TSettings &settings,
                           const std::atomic<bool> *cancel = nullptr);

// The authorized form of heading (with its subfield codes) as the alignment
// site holds it: the subfield text of the first authority line whose
// comparison form equals the heading's; empty when none does. Error gets a
// server error.
QString FindAlignedHeading(const QString &heading, bool isTitle, const QString &tag,
                           const TSettings &settings, QString *error = nullptr,
                           const std::atomic<bool> *cancel = nullptr);

// The lookup of a chosen candidate.
struct TCandidateLookup
{
    QString Aligned;       // FindAlignedHeading of "$a " + candidate
    QString AuthorityLine; // the whole authority line; empty: not found
    bool AnyRecord = false;
    QString Error;
};
TCandidateLookup LookUpCandidate(const QString &candidate, bool isTitle, const QString &tag,
                                 const TSettings &settings,
                                 const std::atomic<bool> *cancel = nullptr);

// The codes of a heading line's subfields that an authority's form does not
// replace: identifier, source, relator and linkage, the relator term ($j of
// a meeting, else $e) and the subdivisions $v $x $y $z; less the codes the
// form carries itself.
QString CodesBesideTheForm(const QString &tag, const QString &form);

// The subfields of a line's text whose code is one of codes, in their
// order, each as " $c value" (" $0 (DE-588)1").
QString SubfieldsOf(const QString &text, const QString &codes);

// The record line with its heading replaced by the authority line's: the
// text from "$a" (else "$t") of the authority line after the record line's
// own text up to its "$a" (else "$t"), then the record's subfields that
// the form does not replace (CodesBesideTheForm); a title keeps the record
// line's $g (else $v) part and loses the authority's text from "$c" and a
// final "/". The first subfield code stays the record line's.
QString ReplacedLine(const QString &recordLine, const QString &authorityLine, bool isTitle);

// A web authority site (GND, IdRef) opened from the settings' profile
// table, for the searches of one thread.
class TWebSite
{
public:
    TWebSite(const TSettings &settings, const QString &site);
    ~TWebSite();
    TWebSite(const TWebSite &) = delete;
    TWebSite &operator=(const TWebSite &) = delete;

    // False when the site has no web-search profile.
    bool Loaded() const { return m_loaded; }
    bool IsIdRef() const { return m_idref; }
    // What the site gives for term in index: the heading lines of GND and
    // IdRef, or the lines of the authority record (its 001, 1XX and 4XX) that
    // a plain SRU site answers (none when it has no hit). A failed SRU search
    // throws EMessageError; a failed GND or IdRef search is shown and gives
    // what was read.
    struct TAnswer
    {
        QStringList Lines;
        bool FromRecord = false; // read from an SRU answer's record
    };
    TAnswer Search(const QString &index, const QString &term);

private:
    std::unique_ptr<TZ3950> m_z;
    std::unique_ptr<TSRU> m_sru;
    bool m_loaded = false;
    bool m_idref = false;
};

// The web check: the record's name headings searched in GND or IdRef.
// One row of its list: a record heading, followed by its candidates.
struct TWebRow
{
    QString Line;      // the record line, or a candidate line (MARC text)
    int LineIndex = 0; // the record line the row belongs to
    bool IsRecord = false;
};

struct TWebCheck
{
    QList<TWebRow> Rows;
    // A failed search (the check goes on with the next heading).
    QStringList Errors;
    // The site has no web-search profile: nothing was searched.
    bool NoSite = false;
};

// Names without "$t" and "$0" are searched by their $a $b $c, corporate
// names with a title by their $a $b $c $d. A name's candidates are the
// answer's 1XX lines without "$t"; one without "$0" gets "(DE-588)" and the
// answer's identifier (its first line's $0, or its 001) when it is the
// first of them, "(DE-588)" alone after. Every candidate gets the heading's
// relator code. With filter, a name's candidates must contain its text (in
// comparison form).
TWebCheck SearchAuthorities(const QStringList &lines, const QString &site, bool filter,
                            const TSettings &settings, const std::atomic<bool> *cancel = nullptr);

// The record line rewritten with a candidate: its tag and indicators, the
// candidate's heading, " $0 " and the identifier, and " $4 " and the
// relator when there is one; "(DE-588)" written "(GND)". A name with a
// title keeps its title part.
QString CandidateLine(const QString &recordLine, const QString &heading, const QString &identifier,
                      const QString &relator);

// Runs the lookups one at a time on a thread of its own. Going away cancels
// the lookup under way, waits for it, and drops what was to follow it.
class TAuthorityWorker
{
public:
    TAuthorityWorker();
    ~TAuthorityWorker();
    TAuthorityWorker(const TAuthorityWorker &) = delete;
    TAuthorityWorker &operator=(const TAuthorityWorker &) = delete;

    // Runs work on the worker thread, with the cancel flag, and returns at
    // once; then runs on this thread once work has ended (the worker no
    // longer busy by then). False, without running either, while another
    // runs.
    bool Start(std::function<void(const std::atomic<bool> *cancel)> work,
               std::function<void()> then);
    // The same, returning once work has ended, for a caller that needs its
    // result before it returns: meanwhile the windows repaint but take no
    // user input (TInputFreeWait).
    bool Run(const std::function<void(const std::atomic<bool> *cancel)> &work);
    bool Busy() const { return m_busy; }

private:
    std::atomic<bool> m_cancel = false;
    bool m_busy = false;
    std::unique_ptr<TLatestRequestRunner> m_runner;
};

} // namespace authority
