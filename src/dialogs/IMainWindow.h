#pragma once

// What the dialogs may ask of the main window.
//
// The dialogs are a layer below the main window: the main window includes
// them and creates them, while they include none of its headers (their
// library cannot see them). A dialog that needs the main window takes an
// IMainWindow in its constructor, which the main window gives
// (TfMain::ForDialogs); what every window shares (translations, styles,
// message boxes, opening addresses) lives below both, in src/gui. A dialog
// that needs more of the main window adds a method here, named for what it
// needs rather than for the control that holds it, and the main window
// implements it.

#include <QComboBox>
#include <QString>
#include <QStringList>

#include <atomic>

class QRect;
class TProxy;
class TRecord;
class TConfigUpdate;
class TRecordList;
class TResultImport;
class TVikNotice;
struct TSiteConnection;
struct TFontDescription;
struct TListSettings;
struct TProgramSettings;
enum class TSortType : quint8;

class IMainWindow
{
public:
    virtual ~IMainWindow() = default;

    // The program's settings, which the main search carries and Initialize
    // reloads.
    virtual TProgramSettings &Settings() = 0;
    // Where scripts, maps and index files are: the settings' configuration
    // folder, or the program folder when none is set.
    virtual QString ConfigFolder() const = 0;
    // The main search's record object; its CfgTable is the site-profile
    // table.
    virtual TVikNotice &RecordObject() = 0;
    // How the main search builds its result list: its order, the record
    // filter, the short display's zones.
    virtual TListSettings &ListSettings() = 0;
    // The main search's result list: a sort key per line, the entry as the
    // line's object.
    virtual TRecordList &Results() = 0;
    // The result list as the imports and batch lookups fill it: its counts,
    // the site of its records, the record imports and their events.
    virtual TResultImport ResultImport() = 0;
    // The lines of a record with the names of their item fields' location
    // codes appended (TZ3950::ReplaceLocation).
    virtual QStringList ReplaceLocation(const QStringList &lines) = 0;
    // A numbered, dated line appended to the main search's log, and the log
    // (TZ3950::WriteLog, LogMsg).
    virtual void WriteLog(const QString &msg) = 0;
    virtual const QStringList &LogMsg() const = 0;
    // The configuration server as the main search reaches it: a window's
    // download started with its settings, its texts, its file events.
    virtual TConfigUpdate ConfigUpdate() = 0;
    // The result list sorted again by the list settings
    // (TZ3950::SortListAgain).
    virtual void SortListAgain() = 0;
    // The lines (0-based, as text) the last transformation run deleted.
    virtual QStringList &RecordsToDelete() = 0;
    // The placeholders of a record's text expanded with the main search's
    // site (TZ3950::ExpandRecordMacros).
    virtual QString ExpandRecordMacros(const QString &text, const QStringList &lines) const = 0;
    // Whether the site's profile is the one the main search loaded last
    // (TZ3950::ProfileLoaded).
    virtual bool SearchProfileLoaded(const QString &site) const = 0;
    // The main search's profile becomes the site's (TZ3950::LoadFromProfile);
    // false when the table has no such site. Its results stay.
    virtual bool LoadSearchProfile(const QString &site) = 0;
    // The site-profile table opened again from its file, made from the
    // per-site files when the file is missing (TZ3950::OpenCfgTable).
    virtual void OpenProfileTable() = 0;
    // The cataloguing client's language as its installation says, empty
    // when it cannot be told.
    virtual QString ClientLanguage() = 0;
    // The proxy of the main search's connections.
    virtual TProxy &Proxy() = 0;
    // The font of the record's text.
    virtual TFontDescription EditorFont() const = 0;
    virtual void SetEditorFont(const TFontDescription &font) = 0;
    // The search under way stops.
    virtual void StopSearch() = 0;
    // The flag that stops the import or export under way, set from any
    // thread.
    virtual std::atomic<bool> &StopImport() = 0;
    // The order of the main search before a search; the result tree puts it
    // back.
    virtual void SetSaveSortResult(TSortType order) = 0;
    // The site (its profile's HOSTNAME) the main search loaded last.
    virtual QString SearchedSite() const = 0;
    // Where the main window is on the screen.
    virtual QRect Geometry() const = 0;

    // Status bar panels 0 to 3.
    virtual QString StatusPanel(int index) const = 0;
    virtual void SetStatusPanel(int index, const QString &text) = 0;
    // The picture beside panel 2 that says a filter, an order or a search
    // option is on; it stays whatever the panel's text becomes.
    virtual void ShowFilterMark(bool on) = 0;
    // Gives the main window an application style (a number of the
    // configuration's style box).
    virtual void SetAppStyle(int style) = 0;

    // The sort boxes of the search page's Z39.50 and SRU tabs follow the sort
    // window: its captions, with the order (an index of them) current; the
    // order chosen (a box without that item keeps its own).
    virtual void ShowSortCaptions(const QStringList &captions, int index) = 0;
    virtual void ShowSortOrder(int index) = 0;
    // The SRU tab's sort box back to its first order, when it has orders.
    virtual void ResetSRUSortOrder() = 0;
    // The search page's button that removes the filters and the order.
    virtual void EnableSuppressFilter(bool on) = 0;
    // One of the search page's search options is on.
    virtual bool SearchOptionsSet() const = 0;

    // The sort window's order and filters copied into the main search.
    virtual void ApplyFilter() = 0;
    // The result tree shows nodes.
    virtual bool ResultsShown() const = 0;
    // The list page's panels of the current record emptied: the text as
    // received, its lines, the short display and the field grid.
    virtual void ClearRecordPanels() = 0;
    // The program's message dialog; the text is HTML.
    virtual void ShowMyMessage(const QString &html) = 0;
    // Rebuilds the result tree from the main search's list, after a change
    // of the list or of its entries' visibility.
    virtual void ShowGrid() = 0;
    // The search page's option that keeps results undisplayed.
    virtual bool NoDisplay() const = 0;
    // The number (1-based) of the current result.
    virtual int ActiveResult() const = 0;
    // Result number (1-based) becomes current and is selected into the
    // record page.
    virtual void SelectResult(int number) = 0;
    // The copy to the cataloguing client under way is not to be made.
    virtual void StopCopyToVirtua() = 0;
    // The names of the search page's sites, in the list's order (a name may
    // begin with the picture of its kind: PlainSiteName gives the name).
    virtual QStringList SiteNames() const = 0;

    // --- what an import needs ---
    // The main search's entries handed over as at the end of a search: the
    // result tree built from them, or their count kept with no display.
    virtual void HandOverImport() = 0;
    // The search page's option that keeps results undisplayed, ticked.
    virtual void SetNoDisplay(bool on) = 0;
    // The record page's site box shows the site.
    virtual void SetSiteBox(const QString &site) = 0;
    // The import comes from the OAI page (its records are converted one by
    // one), and that page's site.
    virtual bool FromOAI() const = 0;
    virtual void SetFromOAI(bool on) = 0;
    virtual QString OaiSite() const = 0;
    // A harvested entry converted to the local format by the record page's
    // conversion: its MARC text, empty when a script refused it.
    virtual QString ConvertHarvested(const TRecord &entry) = 0;
    // The XML source pane's XSL output.
    virtual QString XslOutput() const = 0;
    // Entries with the same site and 001 as an earlier one leave the list.
    virtual void RemoveDuplicates() = 0;
    // The first result becomes current, the list page and tree shown.
    virtual void ShowFirstResult() = 0;
    // A JSON file into the JSON page and into the results; false when it
    // could not be read (the reason was shown).
    virtual bool LoadJsonFromFile(const QString &fileName) = 0;
    // The search page's criterion (the text of its combo box) and term of
    // search line 1, 2 or 3.
    virtual QString SearchCriterion(int line) const = 0;
    virtual QString SearchTerm(int line) const = 0;
    // The result page's "MARC" box beside the Word button: the Word export
    // writes the records' fields as a table.
    virtual bool WordAsMarcTable() const = 0;

    // --- what the export needs ---
    // The record page's XML pane shows the text (the last FOP command).
    virtual void ShowInXmlPane(const QString &text) = 0;

    // --- what the merge and the feeding into the client need ---
    // The record page's MARC text (MemoX).
    virtual QString RecordText() const = 0;
    // The record the last merge fetched has a 040 that names the main
    // search's site: the client's 040 needs no update.
    virtual bool Code040Exists() const = 0;
    virtual void SetCode040Exists(bool on) = 0;
    // A record of these lines under this leader into the basket, whose menu
    // and count follow.
    virtual void AddToBasket(const QStringList &lines, const QString &leader) = 0;
    // The configuration window's administrator lock: open for the rest of the
    // run once the password was given.
    virtual bool Administrator() const = 0;
    virtual void SetAdministrator() = 0;
    // Reloads every setting after a saved configuration; false when the
    // installation's ini file is missing.
    virtual bool ReloadSettings() = 0;
    // The font chosen in the configuration, at once on the record's text,
    // the received record, the short display and the first two search
    // terms; status panel 2 names it and its size.
    virtual void ShowChosenFont(const QString &family, int size) = 0;
    // The search page's full-format box.
    virtual void SetFullFormat(bool on) = 0;
    // A site deleted from the profile table leaves the search page's list.
    virtual void RemoveSearchSite(const QString &name) = 0;
    // The record page's site box lists these sites.
    virtual void SetRecordSites(const QStringList &sites) = 0;
    virtual QStringList RecordSites() const = 0;
    // The main window's "Proxy on" label, shown or emptied.
    virtual void ShowProxyOn(bool on) = 0;
    // The program's version in parentheses after the main window's caption,
    // unless the caption holds it already.
    virtual void ShowVersionInCaption() = 0;
    // The first-use window (the client's folders, the library's site), preset
    // with the folders the main window finds; its choices are kept.
    virtual void RunFirstUseWindow() = 0;
};

// A site name of SiteNames without the picture of its kind.
inline QString PlainSiteName(QString name)
{
    name.remove(QStringLiteral("<IMG src=\"idx:0\">"));
    name.remove(QStringLiteral("<IMG src=\"idx:1\">"));
    return name;
}

// The site that a batch lookup or an import starts from: the network's own
// catalogue "OVRA", else the local site of the settings, never merely the
// first site listed. -1 when the box holds neither.
inline int StartSiteIndex(const QComboBox &box, const QString &localSite)
{
    const int ovra = box.findText(QStringLiteral("OVRA"), Qt::MatchFixedString);
    return ovra >= 0 || localSite.isEmpty() ? ovra : box.findText(localSite, Qt::MatchFixedString);
}
