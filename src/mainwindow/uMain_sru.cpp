// The SRU page: one web site searched at a time through the window's
// web-search component, its pages fetched by the page worker so that the
// window stays usable and "Stop" is heard; the index lists of the site's
// explain file; the last site used kept in the user's settings.

#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "mainwindow/uSearchPage.h"

#include "dialogs/uWaitForResults.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/RtlText.h"
#include "search/SearchRequest.h"
#include "search/WebPageWorker.h"
#include "search/uZ3950compo_sru.h"
#include "search/uZ3950compo_thrd.h"

#include <QClipboard>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QStatusBar>

using namespace Qt::StringLiterals;

namespace {

// Name of the value under the user's settings key that holds the SRU site last used.
constexpr char16_t kLastSRUSite[] = u"LastSRUSite";

// Calls a handler when the watched widget is shown or hidden.
class ShowHideFilter : public QObject
{
public:
    // The filter's parent is the watched widget, so it is deleted together with that widget.
    ShowHideFilter(QObject *parent, std::function<void()> shown, std::function<void()> hidden)
        : QObject(parent)
        , m_shown(std::move(shown))
        , m_hidden(std::move(hidden))
    {}

protected:
    // Either handler may be empty and is then skipped; the event always goes on to the base class,
    // so the widget still receives Show and Hide.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && m_shown)
            m_shown();
        else if (event->type() == QEvent::Hide && m_hidden)
            m_hidden();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_shown;
    std::function<void()> m_hidden;
};

} // namespace

void TfMain::WatchShowHide(QWidget *widget, std::function<void()> shown,
                           std::function<void()> hidden)
{
    // Each call installs another filter, so calling this twice for one widget runs both sets of
    // handlers.
    widget->installEventFilter(new ShowHideFilter(widget, std::move(shown), std::move(hidden)));
}

void TfMain::CopySRUURLExecute()
{
    const QString panel = StatusPanel(3);
    const qsizetype colon = panel.indexOf(u':');
    const QString url = rtl::Trim(panel.mid(colon + 1));
    // The address goes both into the record page's XML text and onto the clipboard.
    RecordPage->ui.MXML->setPlainText(url);
    QGuiApplication::clipboard()->setText(url);
}

void TfMain::SetUpSRUPage()
{
    Ui::TSearchPage &page = SearchPage->ui;
    // The worker's parent is the window, so it is destroyed together with the window.
    fWebPages = new TWebPageWorker(this);
    connect(page.BLaunchSRU, &QPushButton::clicked, this, &TfMain::BLaunchSRUClick);
    connect(SearchPage, &TSearchPage::sruLaunchRequested, this, &TfMain::BLaunchSRUClick);
    connect(page.BCancel, &QPushButton::clicked, this, &TfMain::BCancelClick);
    connect(page.BSRUSuppressFilter, &QPushButton::clicked, this, &TfMain::BSuppressFilterClick);
    // The status bar's pop-up: the address of the SRU request shown in panel 3.
    ui.sBar->setContextMenuPolicy(Qt::CustomContextMenu);
    // A one-item menu opened where the status bar was right-clicked.
    connect(ui.sBar, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu;
        menu.addAction(ui.aCopySRUURL);
        menu.exec(ui.sBar->mapToGlobal(pos));
    });
    connect(ui.aCopySRUURL, &QAction::triggered, this, &TfMain::CopySRUURLExecute);
    // Only the user's choice passes true, which moves focus to the first index and opens its list.
    connect(page.CSRUSites, &QComboBox::activated, this, [this] { CSRUSitesClick(true); });
    // The exact-match box sets the component's flag directly; BLaunchSRUClick may override it for
    // JSON sites.
    connect(page.cExactMatch, &QCheckBox::clicked, this, [this](bool on) { SRU->ExactMatch = on; });
    // The two maximums are one setting.
    connect(page.eSRUMaxRec, &QSpinBox::valueChanged, page.eMaxRec, &QSpinBox::setValue);
    connect(page.cbSRUSort, &QComboBox::activated, this, [this](int index) {
        SearchPage->SetSortIndex(index);
        cbSortChange(index);
    });
    // Showing the page restores the last site, and leaving it stores the site shown.
    WatchShowHide(
        page.TabSRU, [this] { SRUPageShown(); }, [this] { SRUPageLeft(); });

    // Each component reports its own search.
    SRU->OnGetRecord = [this](TSRU *s) {
        // The SRU component's progress counts the main window's record list; SRU_ALIGN counts its
        // own engine's list, or 0 when it has none.
        SRUGetRecord(TSruProgress::Of(*s, Z3950->RecordList.Count()));
    };
    SRU->OnGetRecordNumber = [this](TSRU *s) {
        SRUGetRecordNumber(TSruProgress::Of(*s, Z3950->RecordList.Count()));
    };
    SRU_ALIGN->OnGetRecord = [this](TSRU *s) {
        SRUGetRecord(TSruProgress::Of(*s, s->Z3950 ? s->Z3950->RecordList.Count() : 0));
    };
    SRU_ALIGN->OnGetRecordNumber = [this](TSRU *s) {
        SRUGetRecordNumber(TSruProgress::Of(*s, s->Z3950 ? s->Z3950->RecordList.Count() : 0));
    };
    // The worker's reports go to the same handlers as the components' own reports; its final
    // report merges the entries through SRUSearchDone.
    fWebPages->OnSruRecordNumber = [this](const TSruProgress &p) { SRUGetRecordNumber(p); };
    fWebPages->OnSruPage = [this](const TSruProgress &p) { SRUGetRecord(p); };
    fWebPages->OnSruDone = [this](TRecordList &entries, const TSruProgress &p,
                                  const QString &error) { SRUSearchDone(entries, p, error); };
}

// ---------------------------------------------------------------------------
// Showing and leaving the page

void TfMain::SRUPageShown()
{
    Ui::TSearchPage &page = SearchPage->ui;
    TRegistry reg;
    QString last;
    // The key is opened read-only, and the value is read only when it exists, so a new user leaves
    // last empty.
    if (reg.OpenKeyReadOnly(QString::fromUtf16(TZ3950::UserSettingsKey)) &&
        reg.ValueExists(QString::fromUtf16(kLastSRUSite)))
        last = reg.ReadString(QString::fromUtf16(kLastSRUSite));
    // The stored site is restored only when the list still holds it, and the record page's site
    // box follows it.
    if (!last.isEmpty() && page.CSRUSites->findText(last) >= 0) {
        page.CSRUSites->setCurrentText(last);
        RecordPage->ui.cSite->setCurrentText(last);
    }
    // The drop-down shows every site at once, and never fewer than one line.
    page.CSRUSites->setMaxVisibleItems(std::max(1, page.CSRUSites->count()));
    // The profile of the site shown is loaded without opening the index list.
    if (page.CSRUSites->count() > 0)
        CSRUSitesClick(false);
}

void TfMain::SRUPageLeft()
{
    // An empty site is not stored, so the previous value stays.
    const QString site = SearchPage->SRUSite();
    if (site.isEmpty())
        return;
    TRegistry reg;
    // The key is created when absent, unlike SRUPageShown, which only reads it.
    if (reg.OpenKey(QString::fromUtf16(TZ3950::UserSettingsKey), true))
        reg.WriteString(QString::fromUtf16(kLastSRUSite), site);
}

// ---------------------------------------------------------------------------
// The site

void TfMain::CSRUSitesClick(bool bySender)
{
    Ui::TSearchPage &page = SearchPage->ui;
    const QString site = page.CSRUSites->currentText();
    TClientDataSet &table = *Z3950->Notice->CfgTable();
    const bool found = Z3950->LoadFromProfile(site);
    // The address comes from the profile table only when the profile was found; an empty address
    // stops here, leaving the index lists as they were.
    const QString url = found ? table.FieldText(u"URL"_s) : QString();
    // The address as the profile keeps it: a key goes in only when sent.
    page.eSRUUrl->setText(url);
    if (url.isEmpty())
        return;
    const QString code = table.FieldText(u"XMLCODE"_s);
    // Only the exact texts "Vrai" and "True" tick full format; "true" does not.
    page.cFullFormat->setChecked(code == u"Vrai"_s || code == u"True"_s);

    const QString root = table.FieldText(u"XMLROOT"_s);
    // XMLROOT has the form "file=ID": "explain.xml = dc" gives FullRecordID "dc" and file
    // "explain.xml". Without '=', the whole text is the file name and FullRecordID keeps its
    // previous value.
    const qsizetype equals = root.indexOf(u'=');
    if (equals >= 0)
        SRU->FullRecordID = rtl::Trim(root.mid(equals + 1));
    const QString file = rtl::Trim(equals >= 0 ? root.left(equals) : root);
    if (!file.isEmpty()) {
        // Only the name counts: the explain file lies in the program folder.
        const QString name = QFileInfo(QString(file).replace(u'\\', u'/')).fileName();
        // The name is searched for without case; when it is not found, the plain path is used, so
        // the logged error names the file that was expected.
        QString path = program::FindFileNoCase(program::Folder(), name);
        if (path.isEmpty())
            path = program::Folder() + u'/' + name;
        QFile explain(path);
        if (explain.open(QIODevice::ReadOnly)) {
            const QStringList items = SruExplainIndexes(QString::fromUtf8(explain.readAll()));
            // All three index boxes get the explain file's indexes, and each keeps the text it
            // showed before.
            for (int n = 1; n <= 3; ++n) {
                QComboBox *box = SearchPage->SRUIndex(n);
                const QString kept = box->currentText();
                box->clear();
                box->addItems(items);
                box->setMaxVisibleItems(std::max(1, int(items.size())));
                box->setEditText(kept);
            }
        } else {
            // An unreadable explain file is logged, and the index boxes keep their previous lists.
            Z3950->WriteLog(site + u": explain file "_s + path + u" : "_s + explain.errorString());
        }
    }
    if (bySender) {
        page.cSRUIndex1->setFocus();
        page.cSRUIndex1->showPopup();
    }
}

// ---------------------------------------------------------------------------
// The query

void TfMain::BuildSRUQuery(bool isHeadingOrNot)
{
    Ui::TSearchPage &page = SearchPage->ui;
    // The summary is emptied so that only this query is appended at the end.
    if (fWaitForResults)
        fWaitForResults->SetSearchSummary(QString());
    SRU->isHeading = isHeadingOrNot;
    // A merged search asks for as many more as the list holds.
    SRU->MaximumRecords = quint32(page.eSRUMaxRec->value() + Z3950->RecordList.Count());
    // The profile's address is used only when the component has none.
    if (SRU->URL.isEmpty())
        SRU->URL = Z3950->SRUURL;
    // The page's query as a saved request holds it.
    TSearchRecord request;
    SearchPage->FillRequest(request);
    SRU->Terms() = request.SRUTerms();
    // An index containing "ILS" turns exact match off, box included. Otherwise exact match quotes
    // each term that has a space and does not start with a quote: war and peace becomes "war and
    // peace".
    if (SRU->Index1.contains(u"ILS"_s)) {
        SRU->ExactMatch = false;
        page.cExactMatch->setChecked(false);
    } else if (SRU->ExactMatch) {
        for (QString *term : {&SRU->SearchString1, &SRU->SearchString2, &SRU->SearchString3})
            if (!term->isEmpty() && term->contains(u' ') && !term->startsWith(u'"'))
                *term = u'"' + *term + u'"';
    }
    if (fWaitForResults)
        fWaitForResults->AppendToSummary(u"SRU: "_s + SRU->query);
}

// ---------------------------------------------------------------------------
// The launch

void TfMain::BLaunchSRUClick()
{
    Ui::TSearchPage &page = SearchPage->ui;
    // A click while a fetch is running is ignored.
    if (fWebPages->Running())
        return;
    const QString site = page.CSRUSites->currentText();
    if (site.isEmpty()) {
        ShowMessage(u"Site?"_s);
        ui.PControl->setCurrentWidget(RecordPage);
        RecordPage->ui.cSite->setFocus();
        return;
    }
    // Refused before anything changes: the results and their counter stay.
    if (page.eSRUSearchString1->text().isEmpty()) {
        ShowMyMessage(u"Mot/word/Wort ?"_s);
        return;
    }
    RecordPage->ui.AdvTP->hide();
    SetStatusPanel(1, u"0/0"_s);
    // A merged search keeps the grid and the component's earlier results; any other search empties
    // them.
    const bool merge = page.cSRUFusion->isChecked();
    ExportCanceled = false;
    ResultPage->ClearReceivedText();
    RecordCopy.Clear();
    if (!merge) {
        LoadGrid({});
        SRU->Clear();
    }

    // The profile is loaded before its preferred syntax decides JSON below.
    Z3950->LoadFromProfile(site);
    SRU->isHeading = false;
    SRU->Cancelled = false;
    SRU->PacketSize = page.ePacketSize->value();
    SRU->isJSON = Z3950->PreferredSyntax == u"JSON"_s;
    if (SRU->isJSON)
        SRU->ExactMatch = SearchPage->ApplySRUExactMatch();

    Z3950->SaveRecordsToFile = page.cSaveInFile->isChecked();
    TTWExpanded = false;
    if (!merge) {
        ResultPage->ClearTree();
        if (Z3950Thrd->RecordList.Count() > 0)
            Z3950Thrd->Clear();
        Z3950->Clear();
    }
    page.lRecNr->clear();
    SaveSortResult = Z3950->SortResult;
    FromSRU = true;
    FromOAI = false;
    SetBusyCursor(true);
    Z3950->LoadFromProfile(site);
    if (fFilter)
        Z3950->FilterLocation = fFilter->FilterLocations();
    ApplyFilter(*Z3950);
    BuildSRUQuery(false);
    // The page's address holds the placeholders; the request fills them.
    if (!page.eSRUUrl->text().isEmpty() && page.eSRUUrl->text() != SRU->URL)
        SRU->URL = page.eSRUUrl->text();

    // The job is built after the query and URL are final; ListedBefore is non-zero only when a
    // merge keeps earlier results.
    TSruJob job = TSruJob::From(*SRU, *Z3950);
    job.ListedBefore = Z3950->RecordList.Count();
    // The buttons are swapped back in SRUSearchDone.
    page.BLaunchSRU->setEnabled(false);
    page.BCancel->setEnabled(true);
    fWebPages->StartSru(std::move(job));
}

void TfMain::BCancelClick()
{
    // The flag is set on the component as well as stopping the worker.
    SRU->Cancelled = true;
    fWebPages->Stop();
}

void TfMain::SRUGetRecord(const TSruProgress &p)
{
    // The total shown is the smaller of hits and maximum: 1000 hits with 170 asked shows
    // "entries/170".
    const quint32 of = p.NumberOfRecords < p.MaximumRecords ? p.NumberOfRecords : p.MaximumRecords;
    SetStatusPanel(1, QString::number(p.Entries) + u'/' + QString::number(of));
    SetStatusPanel(3, u"Packet "_s + QString::number(p.PacketNumber) + u" : "_s + p.ActiveURL);
    // Repainting at once lets the counter be seen before the next packet arrives.
    ui.sBar->repaint();
}

void TfMain::SRUGetRecordNumber(const TSruProgress &p)
{
    SearchPage->ShowSRUHits(p.NumberOfRecords);
    if (fWaitForResults)
        fWaitForResults->AppendToSummary(u"SRU: "_s + p.query + u" Items: "_s +
                                         QString::number(p.NumberOfRecords));
}

void TfMain::SRUSearchDone(TRecordList &entries, const TSruProgress &p, const QString &error)
{
    Ui::TSearchPage &page = SearchPage->ui;
    // The component keeps the last progress, so its counts, address and query match the finished
    // search.
    SRU->NumberOfRecords = p.NumberOfRecords;
    SRU->PacketNumber = p.PacketNumber;
    SRU->ActiveURL = p.ActiveURL;
    SRU->query = p.query;
    // Whatever came before a failure stays.
    Z3950->RecordList.AddAll(std::move(entries));
    SetBusyCursor(false);
    page.BCancel->setEnabled(false);
    page.BLaunchSRU->setEnabled(true);
    if (!error.isEmpty()) {
        ShowMessage(error);
        SetStatusPanel(3, u"URL Error: "_s + p.ActiveURL);
    }
    // An empty list shows a message and leaves the grid as it is.
    if (Z3950->RecordList.Count() == 0) {
        ShowMyMessage(u"Items : 0"_s);
        return;
    }
    ShowGrid();
}
