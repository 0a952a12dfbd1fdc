// The SRU page: one web site searched at a time through the window's
// web-search component, its pages fetched by the page worker so that the
// window stays usable and "Stop" is heard; the index lists of the site's
// explain file; the last site used kept in the user's settings.

#include "mainwindow/SruPage.h"

#include "gui/EventAction.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "mainwindow/uSearchPage.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/RtlText.h"
#include "search/SearchRequest.h"
#include "search/WebPageWorker.h"
#include "search/uZ3950compo.h"
#include "search/uZ3950compo_sru.h"
#include "search/uZ3950compo_thrd.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QStatusBar>

using namespace Qt::StringLiterals;

namespace {

// The registry value, under the user settings key of TZ3950, that keeps the last SRU site:
// SRUPageShown reads it and SRUPageLeft writes it.
constexpr char16_t kLastSRUSite[] = u"LastSRUSite";

} // namespace

// The constructor takes the search page's SRU widgets once (m_ui), wires them and the status bar
// to this driver, and sets the progress callbacks of both web-search components and of the page
// worker; sruAlign is not kept, only given its callbacks.
TSruPage::TSruPage(TSearchPage &page, TRecordPage &record, TResultPage &results, TZ3950 &z3950,
                   TSRU &sru, TSRU &sruAlign, TZ3950Thrd &runner, TWebPageWorker &worker,
                   QStatusBar &statusBar, QAction &copyUrl, TWindowHooks window, THooks hooks)
    : m_page(page)
    , m_record(record)
    , m_results(results)
    , m_z3950(z3950)
    , m_sru(sru)
    , m_runner(runner)
    , m_worker(worker)
    , m_statusBar(statusBar)
    , m_window(std::move(window))
    , m_hooks(std::move(hooks))
    , m_ui(page.SruWidgets())
{
    connect(m_ui.BLaunchSRU, &QPushButton::clicked, this, &TSruPage::BLaunchSRUClick);
    // The search page's own launch request reaches the same handler as the button, so both pass
    // the same checks.
    connect(&page, &TSearchPage::sruLaunchRequested, this, &TSruPage::BLaunchSRUClick);
    connect(m_ui.BCancel, &QPushButton::clicked, this, &TSruPage::BCancelClick);
    connect(m_ui.BSRUSuppressFilter, &QPushButton::clicked, this,
            [this] { m_hooks.SuppressFilter(); });
    // The status bar's pop-up: the address of the SRU request shown in panel 3.
    statusBar.setContextMenuPolicy(Qt::CustomContextMenu);
    // The pop-up is built anew on each right-click and holds only the copy action; the menu is a
    // local, so it is gone once exec returns.
    connect(&statusBar, &QWidget::customContextMenuRequested, this,
            [this, &copyUrl](const QPoint &pos) {
                QMenu menu;
                menu.addAction(&copyUrl);
                menu.exec(m_statusBar.mapToGlobal(pos));
            });
    connect(&copyUrl, &QAction::triggered, this, &TSruPage::CopySRUURLExecute);
    // activated fires only on the cataloguer's choice, so bySender is true here: the focus then
    // moves to the first index list and its list opens.
    connect(m_ui.CSRUSites, &QComboBox::activated, this, [this] { CSRUSitesClick(true); });
    // The box writes straight into SRU; BuildSRUQuery forces it off for an ILS index, and a JSON
    // launch takes the value from the page instead.
    connect(m_ui.cExactMatch, &QCheckBox::clicked, this,
            [this](bool on) { m_sru.ExactMatch = on; });
    // The sort choice goes both to the search page and to the window, which keep their own order.
    connect(m_ui.cbSRUSort, &QComboBox::activated, this, [this](int index) {
        m_page.SetSortIndex(index);
        m_window.SortChanged(index);
    });
    // The watchers go with the page's driver, which their handlers belong to.
    (new TEventAction(m_ui.TabSRU, QEvent::Show, [this] { SRUPageShown(); }))->setParent(this);
    (new TEventAction(m_ui.TabSRU, QEvent::Hide, [this] { SRUPageLeft(); }))->setParent(this);

    // Each component reports its own search.
    sru.OnGetRecord = [this](TSRU *s) {
        // The page's component counts the entries of the main result list.
        SRUGetRecord(TSruProgress::Of(*s, m_z3950.RecordList.Count()));
    };
    sru.OnGetRecordNumber = [this](TSRU *s) {
        SRUGetRecordNumber(TSruProgress::Of(*s, m_z3950.RecordList.Count()));
    };
    sruAlign.OnGetRecord = [this](TSRU *s) {
        // The alignment component counts the list of the Z3950 it points to, and 0 when it points
        // to none.
        SRUGetRecord(TSruProgress::Of(*s, s->Z3950 ? s->Z3950->RecordList.Count() : 0));
    };
    sruAlign.OnGetRecordNumber = [this](TSRU *s) {
        SRUGetRecordNumber(TSruProgress::Of(*s, s->Z3950 ? s->Z3950->RecordList.Count() : 0));
    };
    // The worker's events come with their progress already filled; the last one hands over the
    // fetched entries and an error text.
    worker.OnSruRecordNumber = [this](const TSruProgress &p) { SRUGetRecordNumber(p); };
    worker.OnSruPage = [this](const TSruProgress &p) { SRUGetRecord(p); };
    worker.OnSruDone = [this](TRecordList &entries, const TSruProgress &p, const QString &error) {
        SRUSearchDone(entries, p, error);
    };
}

void TSruPage::CopySRUURLExecute()
{
    const QString panel = m_window.StatusPanel(3);
    const qsizetype colon = panel.indexOf(u':');
    const QString url = rtl::Trim(panel.mid(colon + 1));
    // The address goes into the record page's XML text as well as onto the clipboard.
    m_record.SetXmlText(url);
    QGuiApplication::clipboard()->setText(url);
}

// ---------------------------------------------------------------------------
// Showing and leaving the page

void TSruPage::SRUPageShown()
{
    // last stays empty unless the key opens and the value exists.
    TRegistry reg;
    QString last;
    if (reg.OpenKeyReadOnly(QString::fromUtf16(TZ3950::UserSettingsKey)) &&
        reg.ValueExists(QString::fromUtf16(kLastSRUSite)))
        last = reg.ReadString(QString::fromUtf16(kLastSRUSite));
    // A saved site is chosen only while the list still holds it; otherwise the current choice
    // stays.
    if (!last.isEmpty() && m_ui.CSRUSites->findText(last) >= 0) {
        m_ui.CSRUSites->setCurrentText(last);
        m_record.SetSite(last);
    }
    // At least 1, so an empty list still opens.
    m_ui.CSRUSites->setMaxVisibleItems(std::max(1, m_ui.CSRUSites->count()));
    // The current site is loaded without moving the focus or opening a list.
    if (m_ui.CSRUSites->count() > 0)
        CSRUSitesClick(false);
}

void TSruPage::SRUPageLeft()
{
    const QString site = m_page.SRUSite();
    // An empty site is not written, so the last site chosen stays saved.
    if (site.isEmpty())
        return;
    TRegistry reg;
    if (reg.OpenKey(QString::fromUtf16(TZ3950::UserSettingsKey), true))
        reg.WriteString(QString::fromUtf16(kLastSRUSite), site);
}

// ---------------------------------------------------------------------------
// The site

void TSruPage::CSRUSitesClick(bool bySender)
{
    const QString site = m_page.SRUSite();
    TClientDataSet &table = *m_z3950.Notice->CfgTable();
    // LoadFromProfile also places the config table whose fields are read below; an unknown site
    // gives an empty address, and the method stops before anything else changes.
    const bool found = m_z3950.LoadFromProfile(site);
    const QString url = found ? table.FieldText(u"URL"_s) : QString();
    // The address as the profile keeps it: a key goes in only when sent.
    m_ui.eSRUUrl->setText(url);
    if (url.isEmpty())
        return;
    const QString code = table.FieldText(u"XMLCODE"_s);
    // "Marc complet" is ticked only for exactly "Vrai" or "True"; any other value, empty included,
    // unticks it.
    m_ui.cFullFormat->setChecked(code == u"Vrai"_s || code == u"True"_s);

    // XMLROOT reads "file=id": after the first '=', trimmed, comes FullRecordID, before it the
    // explain file. "explain.xml = rec" gives the file "explain.xml" and the ID "rec"; without
    // '=', the whole text is the file and FullRecordID keeps its old value.
    const QString root = table.FieldText(u"XMLROOT"_s);
    const qsizetype equals = root.indexOf(u'=');
    if (equals >= 0)
        m_sru.FullRecordID = rtl::Trim(root.mid(equals + 1));
    const QString file = rtl::Trim(equals >= 0 ? root.left(equals) : root);
    if (!file.isEmpty()) {
        // Only the name counts: the explain file lies in the program folder.
        const QString name = QFileInfo(QString(file).replace(u'\\', u'/')).fileName();
        QString path = program::FindFileNoCase(program::Folder(), name);
        // With no match, the path is built anyway, so the open fails and the log names the file
        // looked for.
        if (path.isEmpty())
            path = program::Folder() + u'/' + name;
        QFile explain(path);
        if (explain.open(QIODevice::ReadOnly)) {
            const QStringList items = SruExplainIndexes(QString::fromUtf8(explain.readAll()));
            // The three index lists get the same items; each keeps the text typed in it, which
            // clear would otherwise empty.
            for (int n = 1; n <= 3; ++n) {
                QComboBox *box = m_page.SRUIndex(n);
                const QString kept = box->currentText();
                box->clear();
                box->addItems(items);
                box->setMaxVisibleItems(std::max(1, int(items.size())));
                box->setEditText(kept);
            }
        } else {
            // A missing explain file is only logged; the address and "Marc complet" set above
            // stay.
            m_z3950.WriteLog(site + u": explain file "_s + path + u" : "_s + explain.errorString());
        }
    }
    if (bySender) {
        m_ui.cSRUIndex1->setFocus();
        m_ui.cSRUIndex1->showPopup();
    }
}

// ---------------------------------------------------------------------------
// The query

void TSruPage::BuildSRUQuery(bool isHeadingOrNot)
{
    // The summary is emptied first, so this query's line is the one it shows.
    m_hooks.ClearSearchSummary();
    m_sru.isHeading = isHeadingOrNot;
    // A merged search asks for as many more as the list holds.
    m_sru.MaximumRecords = quint32(m_ui.eSRUMaxRec->value() + m_z3950.RecordList.Count());
    if (m_sru.URL.isEmpty())
        m_sru.URL = m_z3950.SRUURL;
    // The page's query as a saved request holds it.
    TSearchRecord request;
    m_page.FillRequest(request);
    m_sru.Terms() = request.SRUTerms();
    // An index containing "ILS" turns exact match off, on the box as well.
    if (m_sru.Index1.contains(u"ILS"_s)) {
        m_sru.ExactMatch = false;
        m_ui.cExactMatch->setChecked(false);
    } else if (m_sru.ExactMatch) {
        // A term with a space and no opening quote is quoted: my word becomes "my word"; empty and
        // one-word terms stay as they are.
        for (QString *term : {&m_sru.SearchString1, &m_sru.SearchString2, &m_sru.SearchString3})
            if (!term->isEmpty() && term->contains(u' ') && !term->startsWith(u'"'))
                *term = u'"' + *term + u'"';
    }
    m_hooks.AppendToSummary(u"SRU: "_s + m_sru.query);
}

// ---------------------------------------------------------------------------
// The launch

void TSruPage::BLaunchSRUClick()
{
    // A second launch while the worker runs is ignored.
    if (m_worker.Running())
        return;
    const QString site = m_page.SRUSite();
    // Without a site, the record page comes to the front with the focus on its site field.
    if (site.isEmpty()) {
        ShowMessage(u"Site?"_s);
        m_window.ShowPage(&m_record);
        m_record.FocusSite();
        return;
    }
    // Refused before anything changes: the results and their counter stay.
    if (m_ui.eSRUSearchString1->text().isEmpty()) {
        m_window.ShowMyMessage(u"Mot/word/Wort ?"_s);
        return;
    }
    m_record.ShowAuthorities(false);
    m_window.SetStatusPanel(1, u"0/0"_s);
    // Unmerged, the SRU state, the result tree, the runner's list (only when it holds entries) and
    // Z3950 are emptied; merged, all stay and the new entries join them.
    const bool merge = m_ui.cSRUFusion->isChecked();
    m_hooks.ClearRecord(merge);
    if (!merge)
        m_sru.Clear();

    m_z3950.LoadFromProfile(site);
    m_sru.isHeading = false;
    m_sru.Cancelled = false;
    m_sru.PacketSize = m_ui.ePacketSize->value();
    // With JSON as the profile's syntax, exact match follows the page's own rule rather than the
    // box.
    m_sru.isJSON = m_z3950.PreferredSyntax == u"JSON"_s;
    if (m_sru.isJSON)
        m_sru.ExactMatch = m_page.ApplySRUExactMatch();

    m_z3950.SaveRecordsToFile = m_page.SaveInFileChecked();
    if (!merge) {
        m_results.ClearTree();
        if (m_runner.RecordList.Count() > 0)
            m_runner.Clear();
        m_z3950.Clear();
    }
    m_ui.lRecNr->clear();
    m_hooks.BeginSearch();
    m_window.SetBusyCursor(true);
    // The profile is loaded again after the clears of Z3950, before the filter and the query are
    // built.
    m_z3950.LoadFromProfile(site);
    m_hooks.ApplyFilter();
    BuildSRUQuery(false);
    // The page's address holds the placeholders; the request fills them.
    if (!m_ui.eSRUUrl->text().isEmpty() && m_ui.eSRUUrl->text() != m_sru.URL)
        m_sru.URL = m_ui.eSRUUrl->text();

    // The job is taken from SRU and Z3950 as they stand now; ListedBefore records how many entries
    // the list held at the launch.
    TSruJob job = TSruJob::From(m_sru, m_z3950);
    job.ListedBefore = m_z3950.RecordList.Count();
    // Launch stays off and Stop on until SRUSearchDone turns them back.
    m_ui.BLaunchSRU->setEnabled(false);
    m_ui.BCancel->setEnabled(true);
    m_worker.StartSru(std::move(job));
}

void TSruPage::BCancelClick()
{
    // The flag is set on SRU as well as the worker stopped.
    m_sru.Cancelled = true;
    m_worker.Stop();
}

void TSruPage::SRUGetRecord(const TSruProgress &p)
{
    // The total shown is the smaller of hits and maximum: 1200 hits with 200 asked shows "n/200".
    const quint32 of = p.NumberOfRecords < p.MaximumRecords ? p.NumberOfRecords : p.MaximumRecords;
    m_window.SetStatusPanel(1, QString::number(p.Entries) + u'/' + QString::number(of));
    m_window.SetStatusPanel(3, u"Packet "_s + QString::number(p.PacketNumber) + u" : "_s +
                                   p.ActiveURL);
    // The repaint shows the progress at once, between packets.
    m_statusBar.repaint();
}

void TSruPage::SRUGetRecordNumber(const TSruProgress &p)
{
    m_page.ShowSRUHits(p.NumberOfRecords);
    m_hooks.AppendToSummary(u"SRU: "_s + p.query + u" Items: "_s +
                            QString::number(p.NumberOfRecords));
}

void TSruPage::SRUSearchDone(TRecordList &entries, const TSruProgress &p, const QString &error)
{
    // The worker's final progress is copied back into SRU, so its count, packet, address and query
    // match the finished search.
    m_sru.NumberOfRecords = p.NumberOfRecords;
    m_sru.PacketNumber = p.PacketNumber;
    m_sru.ActiveURL = p.ActiveURL;
    m_sru.query = p.query;
    // Whatever came before a failure stays.
    m_z3950.RecordList.AddAll(std::move(entries));
    m_window.SetBusyCursor(false);
    m_ui.BCancel->setEnabled(false);
    m_ui.BLaunchSRU->setEnabled(true);
    if (!error.isEmpty()) {
        // On failure, panel 3 names the address that failed.
        ShowMessage(error);
        m_window.SetStatusPanel(3, u"URL Error: "_s + p.ActiveURL);
    }
    // With an empty list (nothing fetched and nothing from before) only the count is told;
    // otherwise the window rebuilds the tree.
    if (m_z3950.RecordList.Count() == 0) {
        m_window.ShowMyMessage(u"Items : 0"_s);
        return;
    }
    m_window.ShowGrid();
}
