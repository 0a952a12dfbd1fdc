#pragma once

// The headings list for printed bibliographies: for the records of the
// result list, the accepted and rejected forms of their authority headings
// (looked up by identifier in a web authority site), kept in a table that
// the export prints as "see" references; or, in replace mode, the records'
// headings replaced by their accepted forms.
//
// The table and the records are changed on the caller's thread; only the
// look-ups (THeadingsRun::Search) go elsewhere, so that a window can run
// them on a worker and keep repainting.

#include "platform/ClientDataSet.h"
#include "search/AuthorityCheck.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TRecordList;
class IXSLProc;

namespace headings {

// The table's fields and indexes ("headings.xml").
void DeclareTable(TClientDataSet &table);
// The fields in the grid's and the export's order; their names are their
// captions.
const QStringList &Fields();
// The values of the rows of the table's view, in the order of Fields(); the
// current row stays.
QList<QStringList> ViewRows(TClientDataSet &table);

// The identifier of a line's $0: its value cut after its first ")" (an
// address after its last "/"), keeping digits, "X" and "-" ("(DE-588)4001234-5"
// gives "4001234-5", "(IDREF)02680058X" gives "02680058X"); empty when the
// line has no $0 value.
QString IdentifierOf(const QString &line);
// Whether a line holds "$0" and begins with one of the source tags (any line
// when there are none).
bool IsSourceLine(const QString &line, const QStringList &sourceTags);
// The source tags of "@"-joined text, blank entries dropped.
QStringList SourceTags(const QString &joined);

// The marks of non-filing characters removed from a form: U+0098, U+009C
// and "|", and a U+02DC ... U+0153 pair (the same marks read as Windows-1252
// text). A "œ" that follows no such opening mark is a letter and stays.
QString WithoutNonFilingMarks(const QString &text);
// The table's rows with marks in a form lose them; returns the rows changed.
int DeleteNonFilingMarks(TClientDataSet &table);

// The record lines of one look-up: the display form's style sheet input (a
// 1X0 of the accepted form, and a 4XX of the rejected form when there is one).
QString DisplayMarc(const QString &tag, const QString &accepted, const QString &rejected);
// The display form from the style sheet's output: "$a " + line 2 and " $x "
// + line 1, each from its eleventh character; empty with fewer than two lines.
QString DisplayFormOf(const QString &output);
// Every row gets its display form from the style sheet; returns the rows set.
int ApplyStylesheet(TClientDataSet &table, IXSLProc &stylesheet);

// One search of the result list's headings.
class THeadingsRun
{
public:
    THeadingsRun(TClientDataSet &table, TRecordList &results);

    // Collect mode (rows of rejected and accepted forms) or replace mode (the
    // records' headings replaced by the accepted forms).
    bool Collect = true;
    QStringList SourceTags;
    QString Site;
    // The answer lines for an identifier (CR LF between them); a failed look-up
    // throws EMessageError.
    std::function<QString(const QString &identifier)> Search;
    // A failed look-up: its message (the run goes on).
    std::function<void(const QString &message)> OnError;

    // Handles record n (0-based) of the result list; true when the record
    // changed.
    bool Record(int n);

private:
    QStringList answerLines(const QString &identifier);
    void collect(const QStringList &answer, const QString &identifier, int n, const QString &bibId);
    // Replace mode on line i of lines; true when lines changed.
    bool replace(QStringList &lines, qsizetype i, const QString &identifier, int n,
                 const QString &bibId);
    void addRow(const QString &accepted, const QString &rejected, const QString &tag,
                const QString &authId, int n, const QString &bibId, const QString &display,
                const QString &toKeep);

    TClientDataSet &m_table;
    TRecordList &m_results;
    // The answers of this run by identifier: an authority shared by records
    // is looked up once.
    QHash<QString, QStringList> m_answers;
};

// The look-ups of a run: identifiers searched in one web authority site on a
// worker thread, each call waiting for its answer while the windows repaint
// (the user's input waits until the answer is in).
class TLookup
{
public:
    // index: the search index of identifiers (the alignment setting's
    // Attribute).
    TLookup(const authority::TSettings &settings, const QString &site, const QString &index);
    ~TLookup();
    TLookup(const TLookup &) = delete;
    TLookup &operator=(const TLookup &) = delete;

    // False when the site has no web-search profile.
    bool SiteLoaded();
    // The answer lines for identifier; a failed search throws EMessageError
    // here, on the caller's thread.
    QString Search(const QString &identifier);

private:
    authority::TSettings m_settings;
    QString m_siteName;
    QString m_index;
    // Made, used and freed on the worker thread.
    std::unique_ptr<authority::TWebSite> m_site;
    authority::TAuthorityWorker m_worker;
};

// The display forms added to the records ("Add zones to record").
struct TAddZones
{
    // Rows whose record was not found: the lines to show.
    QStringList NotFound;
    // Stopped at a row of a record beyond the result list.
    bool Beyond = false;
    int RecordsChanged = 0;
};
// The rows of the table's view (ordered by RecID) add lines "Tag    DisplayForm"
// to their records, found by RecID and BibID, else by BibID in the whole list.
TAddZones AddZonesToRecords(TClientDataSet &table, TRecordList &results);

} // namespace headings
