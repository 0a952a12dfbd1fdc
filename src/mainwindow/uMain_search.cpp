// The main window's search: the launch from the search page, the hand-out of
// the ticked sites to the multi-site runner, the progress of the sites in the
// progress window and the hand-over of the collected records to Z3950.
//
// The runner calls its handlers on this thread, one report at a time, with
// copies of what each worker reported and in the order the workers made
// them: the handlers change the windows at once, so every change reaches
// them in that order too. The handlers must not wait on anything (no modal
// dialog): the runner is delivering while they run.

#include "dialogs/uFilter.h"
#include "dialogs/uFilterRecord.h"
#include "dialogs/uWaitForResults.h"
#include "gui/EventAction.h"
#include "gui/LanguageDispatcher.h"
#include "mainwindow/RequestFiles.h"
#include "mainwindow/ResultTreePanel.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "mainwindow/uSearchPage.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "record/nubUtils.h"
#include "search/PqfQuery.h"
#include "search/SearchRequest.h"
#include "search/uZ3950compo.h"
#include "search/uZ3950compo_sru.h"
#include "search/uZ3950compo_thrd.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QProgressBar>
#include <QThread>
#include <QToolButton>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The actions a running search disables, and those its hand-over enables.
const QStringList kSearchLockedActions{u"aPrev"_s,     u"aNext"_s,         u"aVirtua"_s,
                                       u"aDoubling"_s, u"aSelectNotice"_s, u"aGetHeadings"_s,
                                       u"aGoTo"_s,     u"a001"_s,          u"aEmpty"_s};
const QStringList kHandOverActions{u"aEmpty"_s, u"aSelectNotice"_s, u"aGetHeadings"_s, u"aGoTo"_s,
                                   u"a001"_s};
// The record actions that a new search disables.
const QStringList kRecordActions{
    u"aTransform"_s,   u"aSort"_s,         u"aSelectNotice"_s, u"aGetHeadings"_s,  u"aGoTo"_s,
    u"a001"_s,         u"aVirtua"_s,       u"aDoubling"_s,     u"aDeleteRecord"_s, u"aDeleteZone"_s,
    u"aSaveRecord"_s,  u"aCopyMarcGrid"_s, u"aCopyRecord"_s,   u"aAddToCaddy"_s,   u"aPrev"_s,
    u"aNext"_s,        u"aAuthority"_s,    u"ASave2709"_s,     u"aPrint"_s,        u"aValidate"_s,
    u"aCreateIndex"_s, u"aShowResults"_s};
// The export action of the result list.
const QString kExportAction = u"ASave2709"_s;

// The Bib-1 use attribute of a criterion: the text between its first "("
// and the ")" after it, or the whole text when it holds no "(".
QString attributeOfCriterion(const QString &criterion)
{
    const qsizetype open = criterion.indexOf(u'(');
    if (open < 0)
        return rtl::Trim(criterion);
    const qsizetype close = criterion.indexOf(u')', open);
    return rtl::Trim(close < 0 ? criterion.mid(open + 1)
                               : criterion.mid(open + 1, close - open - 1));
}

bool allDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The value of an option item: the number before its first blank.
QString optionValue(const QString &item)
{
    const QString text = rtl::TrimLeft(item);
    const qsizetype blank = text.indexOf(u' ');
    return blank < 0 ? text : text.left(blank);
}

// A term as typed, made ready for the query: trimmed, a pair of double
// quotes made one, and a colon and a blank, which separate a title from its
// subtitle, made a blank so that the two stay two words.
QString tidyTerm(const QString &typed)
{
    QString text = rtl::Trim(typed);
    text = rtl::StringReplace(text, u"\"\""_s, u"\""_s);
    return rtl::StringReplace(text, u": "_s, u" "_s);
}

// Where a number and a colon before a tidied term give its use attribute,
// the position of that colon; -1 where the colon, if any, belongs to the
// term.
qsizetype attributeColon(const QString &tidy)
{
    const qsizetype colon = tidy.indexOf(u':');
    return colon >= 0 && allDigits(tidy.left(colon)) ? colon : -1;
}

// The lines that say why a ticked site is left out of a search.
QString noProfileLine(const QString &site)
{
    return site + u" = no site profile"_s;
}

QString unmappedLine(const QString &site, const QString &attribute)
{
    return site + u": Index Z39.50 "_s + attribute + u"  for a SRU "_s + u" not mapped"_s;
}

// Why a ticked site would be left out of the search of the first term
// (typed with its criterion), read from its profile before anything is
// cleared; empty when it can be searched. An index scan reads no web
// search's map.
QString siteRefusal(TZ3950 &z, const QString &site, const QString &typed, const QString &criterion,
                    bool scan)
{
    const TZ3950::TProfilePeek profile = z.PeekProfile(site);
    if (!profile.Found)
        return noProfileLine(site);
    if (scan || !profile.isSRU)
        return {};
    // As the query is built: a typed PQF query keeps the criterion's text.
    QString attribute = criterion;
    QString term = typed;
    if (!typed.startsWith(u'@')) {
        term = tidyTerm(typed);
        const qsizetype colon = attributeColon(term);
        attribute = colon >= 0 ? term.left(colon) : attributeOfCriterion(criterion);
        if (colon >= 0)
            term = term.mid(colon + 1);
    }
    if (!term.isEmpty() && !TSRU::MappedIndex(profile.SRUMapping, attribute).isEmpty())
        return {};
    return unmappedLine(site, attribute);
}

} // namespace

// ---------------------------------------------------------------------------
// Set-up

void TfMain::SetUpSearch()
{
    Z3950Thrd->SRU = SRU.get();
    // What the runner gathers is kept sorted, as the main list is, each
    // site merged in as it ends: the hand-over then moves the list whole.
    Z3950Thrd->RecordList.SetSorted(true);
    // The runner hands each report to its handler on this thread, in the
    // order the workers made them; a report of a search that is no longer
    // running (the runner delivers the last ones while it stops) changes
    // nothing.
    const auto running = [this](void (TfMain::*handler)(const TZ3950ThrdEvent &)) {
        return [this, handler](TZ3950Thrd *, const TZ3950ThrdEvent &e) {
            if (fSearchRunning)
                (this->*handler)(e);
        };
    };
    Z3950Thrd->OnBeginSearch = running(&TfMain::Z3950ThrdBeginSearch);
    Z3950Thrd->OnGetRecordNumber = running(&TfMain::Z3950ThrdGetRecordNumber);
    Z3950Thrd->OnRenderRecord = running(&TfMain::Z3950ThrdRenderRecord);
    Z3950Thrd->OnEndSearch = running(&TfMain::Z3950ThrdEndSearch);
    Z3950Thrd->OnError = running(&TfMain::Z3950ThrdError);
    Z3950Thrd->OnThreadException = running(&TfMain::Z3950ThrdThreadException);
    Z3950Thrd->OnSearchDone = [this](TZ3950Thrd *) { Z3950ThrdSearchDone(); };

    Z3950->OnBeginSearch = [this](TZ3950 *) { Z3950BeginSearch(); };
    Z3950->OnCheckFile = [this](TZ3950 *, const QString &site) { Z3950CheckFile(site); };
    Z3950->OnDownloadFile = [this](TZ3950 *, const QString &site) { Z3950DownloadFile(site); };

    connect(SearchPage, &TSearchPage::launchRequested, this, &TfMain::bLaunchClick);
    connect(SearchPage, &TSearchPage::aboutRequested, this, &TfMain::AboutClick);
    connect(SearchPage, &TSearchPage::suppressFilterRequested, this, &TfMain::BSuppressFilterClick);
    SearchPage->SetFilterAction(ui.aFilter);
    connect(ui.aFilter, &QAction::triggered, this, &TfMain::aFilterExecute);
    connect(ui.aEmpty, &QAction::triggered, this, &TfMain::aEmptyExecute);
    connect(SearchPage, &TSearchPage::sortChosen, this, &TfMain::cbSortChange);
    const auto manageFilter = [this] {
        if (fFilter)
            fFilter->ManageFilter();
    };
    for (QComboBox *option : SearchPage->OptionCombos())
        connect(option, &QComboBox::activated, this, manageFilter);
    connect(SearchPage, &TSearchPage::searchOptionClicked, this, manageFilter);
    // A click resets the options; the right button opens the bar's pop-up.
    new TEventAction(ui.sBar, QEvent::MouseButtonRelease, [this](QEvent *event) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            BSuppressFilterClick();
    });
}

void TfMain::SetBusyCursor(bool busy)
{
    if (busy == fBusyCursor)
        return;
    fBusyCursor = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

namespace {

void triggerAction(const QObject *window, const QString &name)
{
    if (auto *action = window->findChild<QAction *>(name, Qt::FindDirectChildrenOnly))
        action->trigger();
}

} // namespace

// ---------------------------------------------------------------------------
// Page handlers

void TfMain::cbSortChange(int index)
{
    if (!fFilter)
        return;
    fFilter->SetSortIndex(index);
    SearchPage->SetSRUSortIndex(index);
    fFilter->rSortByClick();
    fFilter->ManageFilter();
    if (index == int(TSortType::ByZone)) {
        fFilter->ShowSortPage();
        fFilter->exec();
    }
}

void TfMain::aFilterExecute()
{
    if (fFilter)
        fFilter->exec();
}

bool TfMain::SearchOptionsSet() const
{
    if (SearchPage->NoDisplay() || SearchPage->IndexListChecked() ||
        SearchPage->SaveInFileChecked() || ResultPage->FacetsChecked())
        return true;
    for (const QComboBox *option : SearchPage->OptionCombos())
        if (!option->currentText().isEmpty())
            return true;
    return false;
}

void TfMain::BSuppressFilterClick()
{
    for (QComboBox *option : SearchPage->OptionCombos())
        option->setCurrentIndex(0);
    SearchPage->SetApplyOptionsTo(0);
    SearchPage->ClearSearchOptions();
    SetStatusPanel(2, QString());
    if (fFilter)
        fFilter->SuppressFilter();
    if (fFilterRecord)
        fFilterRecord->ResetRecordFilter();
}

// ---------------------------------------------------------------------------
// The query

void TfMain::SetQueryOptions()
{
    const std::array<QComboBox *, 5> options = SearchPage->OptionCombos();
    if (std::all_of(options.begin(), options.end(),
                    [](const QComboBox *c) { return c->currentText().isEmpty(); }))
        return;
    if (!Z3950->Option1.isEmpty() || !Z3950->Option2.isEmpty() || !Z3950->Option3.isEmpty())
        return;
    const int target = SearchPage->ApplyOptionsTo();
    const bool second = !SearchPage->SearchEdit(2)->text().isEmpty();
    const bool third = !SearchPage->SearchEdit(3)->text().isEmpty();
    const auto add = [](QString &to, const QString &option) {
        to = to.isEmpty() ? option : to + u" @attr "_s + option;
    };
    for (int k = 0; k < 5; ++k) {
        const QString item = options[size_t(k)]->currentText();
        if (item.isEmpty())
            continue;
        const QString option = QString::number(k + 2) + u'=' + optionValue(item);
        if (target == 0 || target == 3)
            add(Z3950->Option1, option);
        if ((target == 1 || target == 3) && second)
            add(Z3950->Option2, option);
        if ((target == 2 || target == 3) && third)
            add(Z3950->Option3, option);
    }
}

void TfMain::BuildZ3950Query()
{
    TZ3950 &z = *Z3950;
    if (!SearchPage->SearchEdit(1)->text().startsWith(u'@')) {
        // The criterion of each term that is there.
        if (!SearchPage->SearchEdit(1)->text().isEmpty())
            z.Attribute1 = attributeOfCriterion(SearchPage->Criterion(1)->currentText());
        if (!z.SearchString2.isEmpty())
            z.Attribute2 = attributeOfCriterion(SearchPage->Criterion(2)->currentText());
        if (!z.SearchString3.isEmpty())
            z.Attribute3 = attributeOfCriterion(SearchPage->Criterion(3)->currentText());
        QString *terms[] = {&z.SearchString1, &z.SearchString2, &z.SearchString3};
        QString *attributes[] = {&z.Attribute1, &z.Attribute2, &z.Attribute3};
        for (int n = 1; n <= 3; ++n) {
            QLineEdit *edit = SearchPage->SearchEdit(n);
            QString text = tidyTerm(edit->text());
            const qsizetype colon = attributeColon(text);
            const bool prefixed = colon >= 0;
            if (prefixed)
                *attributes[n - 1] = text.left(colon);
            QString term = prefixed ? text.mid(colon + 1) : text;
            // An ISBN or ISSN is its digits: the hyphens and blanks typed
            // with it would make the catalogue find nothing.
            if (*attributes[n - 1] == u"7"_s || *attributes[n - 1] == u"8"_s) {
                term.remove(u'-');
                term.remove(u' ');
                text = prefixed ? text.left(colon + 1) + term : term;
            }
            edit->setText(text);
            *terms[n - 1] = term;
        }
    } else {
        z.QueryString = SearchPage->SearchEdit(1)->text();
    }
    // The operators came with the page's terms.
    SetQueryOptions();
}

void TfMain::ApplyFilter(TZ3950 &Z)
{
    if (!fFilter)
        return;
    TSearchRecord f;
    fFilter->FillSortAndFilter(f);
    Z.SortResult = TSortType(f.SortBy);
    const QString field = f.SortField;
    const QString subfield = f.SortSubfield;
    Z.SortZone = field.isEmpty() ? QString() : subfield.isEmpty() ? field : field + u'$' + subfield;
    const auto condition = [](const QString &sub, const QString &value) {
        return sub.isEmpty() ? QString() : sub + u'$' + value;
    };
    Z.SortCondition = condition(f.ConditionSubfield, f.ConditionValue);
    Z.SortCondition2 = condition(f.ConditionSubField2, f.ConditionValue2);
    Z.SortCallNumber = f.CallNumberSort;
    TfWaitForResults *filterLabel = fWaitForResults.get();
    if (f.FilterField.isEmpty() && f.FilterWord.isEmpty()) {
        Z.FilterZone.clear();
        if (filterLabel)
            filterLabel->SetFilterTitle(QString());
    } else {
        const bool except = f.aNot;
        Z.FilterZone = f.FilterField + u'$' + f.FilterSubfield + u'%' + f.FilterWord + u'\u00A7' +
                       (except ? u'0' : u'1');
        if (filterLabel)
            filterLabel->SetFilterTitle((except ? u"NOT - "_s : u"WITH - "_s) + u' ' +
                                        Z.FilterZone);
    }
}

// ---------------------------------------------------------------------------
// The launch

bool TfMain::SearchRunning() const
{
    return fSearchRunning || Z3950Thrd->Count() > 0;
}

void TfMain::bLaunchClick()
{
    const auto term = [this](int n) { return SearchPage->SearchEdit(n)->text(); };
    if (term(1).isEmpty() && (!term(2).isEmpty() || !term(3).isEmpty())) {
        ShowMessage(u"Le premier dialogue \"mot\" ne peut être vide"_s);
        return;
    }
    // What refuses a launch is checked before anything is cleared, so that
    // a refused launch loses nothing.
    if (term(1).isEmpty() && term(2).isEmpty()) {
        ShowMyMessage(MainText(u"IDS_53"_s));
        return;
    }
    const QStringList ticked = SearchPage->TickedSites();
    if (ticked.isEmpty()) {
        ShowMyMessage(MainText(u"IDS_54"_s));
        return;
    }
    if (SearchRunning()) {
        // The running search is given up; the cataloguer launches again.
        StopSearch();
        ShowMyMessage(MainText(u"IDS_59"_s));
        QApplication::beep();
        return;
    }
    // A launch none of whose sites could be searched (no profile, or a web
    // search without an index for the criterion) is refused here too.
    QStringList refusals;
    bool searchable = false;
    for (qsizetype i = 0; i < ticked.size() && !searchable; ++i) {
        const QString refusal =
            siteRefusal(*Z3950, ticked[i], term(1), SearchPage->Criterion(1)->currentText(),
                        SearchPage->IndexListChecked());
        searchable = refusal.isEmpty();
        refusals.append(refusal);
    }
    if (!searchable) {
        ShowMyMessage(EscapeForMessage(refusals.join(u'\n')));
        return;
    }

    // Reset. Results to be merged go back to the runner, whose list the
    // new sites join and which hands them all over again.
    ExportCanceled = false;
    SetStatusPanel(3, QString());
    if (SearchPage->MergeChecked())
        Z3950Thrd->RecordList.AddAll(std::move(Z3950->RecordList));
    Z3950->Clear();
    SRU->Clear();
    RecordCopy.Clear();
    LoadGrid({});
    RecordPage->ShowAuthorities(false);
    ResultPage->HideCover();
    FromOAI = false;
    FromSRU = false;
    Z3950->OnDisplayRecord = nullptr;
    Z3950->StopImport = false;
    Z3950->SaveRecordsToFile = SearchPage->SaveInFileChecked();
    TTWExpanded = false;
    if (fFilterRecord)
        fFilterRecord->ResetRecordFilter();
    SearchPage->SetMaxRecords(SearchPage->MaxRecords());
    if (!SearchPage->MergeChecked()) {
        ResultPage->ClearTree();
        if (Z3950Thrd->RecordList.Count() > 0)
            Z3950Thrd->Clear();
        if (Z3950->RecordList.Count() > 0)
            Z3950->Clear();
    }
    SaveSortResult = Z3950->SortResult;
    TfWaitForResults &wait = *fWaitForResults;
    wait.StartSearch();

    Z3950->Terminated = false;
    Z3950Thrd->SetTerminated(false);
    Z3950->QueryString.clear();
    if (term(1).startsWith(u"@a"_s))
        Z3950->QueryString = term(1); // a PQF query typed whole
    Z3950->Scan = SearchPage->IndexListChecked();

    ApplyFilter(*Z3950);
    wait.SetSearchSummary(
        u"Sort: "_s + (fFilter ? fFilter->SortCaptions().value(fFilter->SortIndex()) : QString()));
    if (fFilter)
        Z3950->FilterLocation = fFilter->FilterLocations();
    ResultPage->ClearReceivedText();
    ResultPage->ClearISBD();

    Z3950->MaxRec = SearchPage->MaxRecords();
    RecordPage->ClearMarcText();
    // The page's query as a saved request holds it.
    TSearchRecord request;
    SearchPage->FillRequest(request);
    Z3950->SetTerms(request.Z3950Terms());
    BuildZ3950Query();

    // From here the search runs: a second launch or a reset would pull the
    // results away under it.
    fSearchRunning = true;
    fProgressRows.clear();
    fSiteFailures.clear();
    fFailedSites.clear();
    SearchPage->EnableLaunch(false);
    ui.aEmpty->setEnabled(false);
    if (Z3950->Attribute1 == u"1035"_s && term(2).isEmpty() && term(1).contains(u' '))
        Z3950->SearchString1 = term(1);
    if (Z3950->QueryString.isEmpty())
        Z3950->QueryString = Z3950->BuildQueryString();
    wait.AppendToSummary(Z3950->QueryString);
    Z3950->QueryString = TidyPqfQuery(Z3950->QueryString);

    try {
        SearchZ3950Local();
    } catch (const std::exception &e) {
        // The sites already handed out are stopped too: the launch is over.
        SetBusyCursor(false);
        StopSearch();
        ShowMessage(QString::fromUtf8(e.what()));
        return;
    }
    // "Lancer" stays usable while the sites run: pressed again, it says the
    // search is busy and gives it up.
    SearchPage->EnableLaunch(true);
    // Nothing was handed out (an index scan, or no site could be searched):
    // the search is over already.
    if (Z3950Thrd->Count() == 0) {
        EndSearchState();
        if (fWaitForResults->isVisible())
            fWaitForResults->AnimStop();
        if (!Z3950->Scan)
            ReportSearchOutcome();
    }
}

void TfMain::SearchZ3950Local()
{
    TfWaitForResults &wait = *fWaitForResults;
    SetBusyCursor(true);
    TZ3950 &z = *Z3950;
    TZ3950Thrd &runner = *Z3950Thrd;
    z.Scan = SearchPage->IndexListChecked();
    if (!z.Scan)
        connect(&wait, &TfWaitForResults::stopPressed, this, &TfMain::StopSites,
                Qt::UniqueConnection);
    // The workers read their site's profile from a copy of the table.
    runner.SetProfileTable(*z.Notice->CfgTable());
    const QString firstAttribute = z.Attribute1;
    int scanned = -1;
    for (const QString &site : SearchPage->TickedSites()) {
        z.Attribute1 = firstAttribute;
        if (!z.LoadFromProfile(site)) {
            ShowSiteError(site, noProfileLine(site));
            continue;
        }
        if (!z.isSRU && z.QueryString.isEmpty()) {
            SetQueryOptions();
            z.QueryString = z.BuildQueryString();
            wait.AppendToSummary(z.QueryString);
        }
        if (z.Scan) {
            scanned = z.ScanIndex();
            ResultTree->ShowGrid();
            continue;
        }
        if (z.isSRU) {
            SearchPage->ApplyExactMatch();
            runner.SRU = SRU.get();
            SRU->MapSRUIndex(&z);
            if (SRU->Index1.isEmpty()) {
                // The other sites still run.
                ShowSiteError(z.HostName, unmappedLine(z.HostName, z.Attribute1));
                continue;
            }
            SRU->MaximumRecords = quint32(SearchPage->MaxRecords());
            SRU->URL = z.SRUURL;
            SearchPage->ShowSRUSite(z.HostName);
        }
        z.SearchString1 = SearchPage->SearchEdit(1)->text();
        z.SearchString2 = SearchPage->SearchEdit(2)->text();
        z.SearchString3 = SearchPage->SearchEdit(3)->text();
        static_cast<TSearchSettings &>(runner) = z.SearchSettings();
        // The site keeps its row whatever number its worker has later, and
        // shows its name there while it waits for its server.
        if (!fProgressRows.contains(z.HostName)) {
            fProgressRows.insert(z.HostName, int(fProgressRows.size()) + 1);
            fWaitForResults->ShowSite(ProgressRow(z.HostName), z.HostName);
        }
        runner.Add(z, z.CfgFilePath);
    }
    // Shown with its rows laid out: each row added to a window on screen
    // would resize it and have it painted whole once more.
    if (!z.Scan)
        fWaitForResults->show();
    // All at once, when every site is handed out: a site at work would slow
    // the hand-out of the next ones.
    runner.Search();
    if (z.Scan && scanned == 0)
        ResultPage->AppendReceivedText(z.Host + u" : No index ?"_s);
    SetBusyCursor(false);
}

// ---------------------------------------------------------------------------
// Ending and stopping a search

void TfMain::EndSearchState()
{
    fSearchRunning = false;
    SearchPage->EnableLaunch(true);
    ui.aEmpty->setEnabled(true);
    SetBusyCursor(false);
}

void TfMain::StopSearch()
{
    if (!Z3950Thrd)
        return;
    const bool running = SearchRunning();
    // What the stopped workers reported, which Clear delivers, is dropped,
    // and so is the end of the search.
    fSearchRunning = false;
    Z3950Thrd->Clear();
    if (running) {
        EndSearchState();
        if (fWaitForResults)
            fWaitForResults->close();
    }
}

void TfMain::StopSites()
{
    // "Stop" reaches every running site at once, also one still waiting for
    // its server's answer; each ends with the records it has.
    if (Z3950->Terminated && fSearchRunning)
        Z3950Thrd->SetTerminated(true);
}

// ---------------------------------------------------------------------------
// Progress

int TfMain::ProgressRow(const QString &site) const
{
    // A site not handed out by this launch shows no row.
    return fProgressRows.value(site, TfWaitForResults::RowCount + 1);
}

void TfMain::WMSearchProgress(const TSearchProgress &progress)
{
    if (!fWaitForResults)
        return;
    if (progress.Row > TfWaitForResults::RowCount) {
        fWaitForResults->ShowMoreSitesNote();
        return;
    }
    QLabel *label = fWaitForResults->SiteLabel(progress.Row);
    QProgressBar *bar = fWaitForResults->ProgressBar(progress.Row);
    if (!label || !bar)
        return;
    if (progress.What == TSearchProgress::Hits) {
        // A site that failed keeps its reason in its row.
        if (fFailedSites.contains(progress.Site))
            return;
        fWaitForResults->ShowSite(progress.Row,
                                  progress.Site + u" = "_s + QString::number(progress.Value));
        // A range of 0 to 0 would make a busy bar: a site without hits has
        // a bar of one that stays empty.
        const qint64 records = std::min<qint64>(Z3950->MaxRec, progress.Value);
        bar->setRange(0, int(std::max<qint64>(1, records)));
    } else {
        fWaitForResults->SetProgress(
            progress.Row,
            int(std::min<qint64>(qint64(progress.Value) + 1, std::numeric_limits<int>::max())));
    }
}

void TfMain::Z3950ThrdBeginSearch(const TZ3950ThrdEvent &)
{
    Z3950->ActiveRecord = 1;
    SetBusyCursor(true);
    SetActionsEnabled(kSearchLockedActions, false);
    RecordPage->ClearHtml();
    RecordPage->ClearMarcText();
}

void TfMain::Z3950ThrdGetRecordNumber(const TZ3950ThrdEvent &e)
{
    WMSearchProgress({ProgressRow(e.SiteName), e.SiteName, TSearchProgress::Hits, e.RecordCount});
}

void TfMain::Z3950ThrdRenderRecord(const TZ3950ThrdEvent &e)
{
    quint32 n = e.Records > 0 ? quint32(e.Records) + 1 : 0;
    if (SRU->NumberOfRecords != 0)
        n = SRU->NumberOfRecords;
    if (ui.PControl->currentWidget() == SearchPage)
        SetStatusPanel(1, QString::number(n));
    WMSearchProgress({ProgressRow(e.SiteName), e.SiteName, TSearchProgress::Record, n});
    // "Stop" of the progress window: the sites stop at their next record.
    if (Z3950->Terminated)
        Z3950Thrd->SetTerminated(true);
}

void TfMain::Z3950ThrdEndSearch(const TZ3950ThrdEvent &)
{
    // The site's records are in the runner's list already.
    SetActionsEnabled({kExportAction}, true);
}

void TfMain::ShowSiteError(const QString &site, const QString &line)
{
    fWaitForResults->AddError(line);
    if (!fFailedSites.contains(site)) {
        fFailedSites.insert(site);
        fSiteFailures.append(line);
    }
    if (!fProgressRows.contains(site))
        return;
    const int row = ProgressRow(site);
    if (row > TfWaitForResults::RowCount)
        fWaitForResults->ShowMoreSitesNote();
    else
        fWaitForResults->ShowFailedSite(row, line);
}

void TfMain::Z3950ThrdError(const TZ3950ThrdEvent &e)
{
    ShowSiteError(e.SiteName, e.SiteName + u" = "_s + e.ErrorMsg);
}

void TfMain::Z3950ThrdThreadException(const TZ3950ThrdEvent &e)
{
    // The kind of fault is the program's business, not the cataloguer's.
    ShowSiteError(e.SiteName,
                  e.SiteName + MainText(u"IDS_106"_s).trimmed() + u' ' + e.ExceptionMessage);
    fWaitForResults->EnableClose();
}

// ---------------------------------------------------------------------------
// Hand-over

void TfMain::Z3950ThrdSearchDone()
{
    // A search that was stopped hands nothing over.
    if (!fSearchRunning)
        return;
    HandOverResults(Z3950->Scan);
    if (!Z3950->Scan)
        fWaitForResults->raise();
    EndSearchState();
    if (fWaitForResults->isVisible())
        fWaitForResults->AnimStop();
    fWaitForResults->close();
    if (!Z3950->Scan)
        ReportSearchOutcome();
    if (!forAutoExport)
        return;
    if (Z3950->RecordList.IsEmpty() && !SomeSiteAnswered()) {
        // Nothing to export: the failures are said, the run ends.
        fUnattendedFailure = UnattendedAllSitesFailed;
        close();
        return;
    }
    // A scheduled export must not silently lack a catalogue: each site that
    // failed beside those that answered is named with its reason (with no
    // record at all, the outcome above said them already).
    if (!Z3950->RecordList.IsEmpty())
        for (const QString &failure : std::as_const(fSiteFailures))
            ShowMessage(failure);
    triggerAction(this, kExportAction);
}

void TfMain::HandOverResults(bool scan)
{
    // The entries move: the main list becomes their one store.
    TRecordList &gathered = Z3950Thrd->RecordList;
    TRecordList &list = Z3950->RecordList;
    const int collected = gathered.Count();
    const QStringList scanned = scan ? gathered.Lines() : QStringList();
    list.Clear();
    if (gathered.Sorted() == list.Sorted() && gathered.Duplicates() == list.Duplicates()) {
        // Gathered under the main list's rules, they stand as the main list
        // would have taken them: the two lists change places.
        std::swap(list, gathered);
    } else {
        list.AddAll(std::move(gathered));
    }
    Z3950->ActiveRecord = Z3950->RecordList.Count();
    SetActionsEnabled(kHandOverActions, true);
    if (scan) {
        ResultPage->SetReceivedText(scanned.join(u'\n'));
        RecordCopy.Take(scanned);
        return;
    }
    if (!Z3950->RecordList.Sorted())
        Z3950->RecordList.SetSorted(true);
    if (SearchPage->SaveInFileChecked()) {
        triggerAction(this, kExportAction);
    } else if (SearchPage->NoDisplay()) {
        SetStatusPanel(1, QString::number(collected));
        SetActionsEnabled({u"aPrint"_s, kExportAction}, true);
        ResultPage->SetReceivedText(u"No display\n"_s + StatusPanel(1) + u" records in memory"_s);
    } else {
        ResultTree->ShowGrid();
    }
}

bool TfMain::SomeSiteAnswered() const
{
    for (auto it = fProgressRows.cbegin(); it != fProgressRows.cend(); ++it)
        if (!fFailedSites.contains(it.key()))
            return true;
    return false;
}

void TfMain::ReportSearchOutcome()
{
    const QString failures = fSiteFailures.join(u'\n');
    SetStatusPanel(3, fSiteFailures.join(u"; "_s).simplified());
    if (!fPanels.isEmpty())
        fPanels.last()->setToolTip(failures);
    if (!Z3950->RecordList.IsEmpty())
        return;
    // The counter of an earlier search goes with its records.
    SetStatusPanel(1, u"0/0"_s);
    ui.PControl->setCurrentWidget(SearchPage);
    // "No record" is a finding only when some site could answer.
    QStringList lines;
    if (SomeSiteAnswered())
        lines << u"0 rec."_s;
    if (!failures.isEmpty())
        lines << EscapeForMessage(failures);
    if (!lines.isEmpty())
        ShowMyMessage(lines.join(u"<br>"_s));
}

// ---------------------------------------------------------------------------
// Z3950's own events

void TfMain::Z3950BeginSearch()
{
    if (!SRU->query.isEmpty() && fWaitForResults)
        fWaitForResults->AppendToSummary(u"SRU: "_s + SRU->query);
}

void TfMain::Z3950CheckFile(const QString &Site)
{
    if (Site.isEmpty() || !fSplash || !fSplash->isVisible())
        return;
    fSplash->SetInfo(u"Check file from server : "_s + Site);
}

void TfMain::Z3950DownloadFile(const QString &Site)
{
    if (Site.isEmpty() || !fSplash || !fSplash->isVisible())
        return;
    fSplash->SetInfo(u"Download new file : "_s + Site);
    // Long enough to be read: the download goes on without returning to the
    // event loop.
    QThread::msleep(50);
}

// ---------------------------------------------------------------------------
// New search

void TfMain::aEmptyExecute()
{
    // A running search is given up first: its results would otherwise come
    // back into the emptied window.
    StopSearch();
    ResultPage->ClearTree();
    RecordPage->ClearJsonText();
    RecordCopy.Clear();
    ResultPage->ClearGrid();
    RecordPage->ClearAuthorities();
    SetStatusPanel(1, u"0/0"_s);
    SetStatusPanel(2, QString());
    SetStatusPanel(3, QString());
    fPanels.last()->setToolTip(QString());
    for (QComboBox *option : SearchPage->OptionCombos())
        option->setCurrentIndex(-1);
    SRU->Clear();
    BSuppressFilterClick();
    Z3950->Option1.clear();
    Z3950->Option2.clear();
    SearchPage->Criterion(2)->setCurrentIndex(-1);
    SearchPage->Criterion(3)->setCurrentIndex(-1);
    SetActionsEnabled(kRecordActions, false);
    Z3950->Clear();
    Z3950Thrd->Clear();
    SearchPage->SetMerge(false);
    SearchPage->ClearSearchOptions();
    for (int n = 1; n <= 3; ++n)
        SearchPage->SearchEdit(n)->clear();
    ResultPage->ClearReceivedText();
    ResultPage->ClearISBD();
    RecordPage->ClearMarcText();
    RecordPage->ClearHtml();
    SearchPage->SetMaxRecords(20);
    if (!FromOAI && !FromSRU) {
        ui.PControl->setCurrentWidget(SearchPage);
        SearchPage->ShowTab(TSearchPage::TTab::Z3950);
    }
    FromHeadings = false;
    Z3950->FilterZone.clear();
    Z3950->FilterLocation.clear();
    Z3950->SortCallNumber = false;
    if (fFilter)
        fFilter->SuppressFilter();
    SetStatusPanel(2, QString());
    ui.PControl->setCurrentWidget(SearchPage);
    SearchPage->ShowTab(FromOAI   ? TSearchPage::TTab::OAI
                        : FromSRU ? TSearchPage::TTab::SRU
                                  : TSearchPage::TTab::Z3950);
    SetStatusPanel(0, u"IP: "_s + IP + u'/' + CptName);
    // Each new search starts from the user's default request.
    try {
        RequestFiles->ReadDefaultSearchFile();
    } catch (const EMessageError &e) {
        ShowMessage(e.message());
    }
}
