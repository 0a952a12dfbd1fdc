// The OAI page: a repository harvested packet by packet. The page worker
// fetches the packets and follows the resumption tokens; each packet is run
// through the page's style sheet and imported into the result list here, on
// the window's thread, in the order the packets came.

#include "mainwindow/OaiPage.h"

#include "gui/EventAction.h"
#include "mainwindow/RecordDisplay.h"
#include "mainwindow/ResultTree.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "mainwindow/uSearchPage.h"
#include "platform/IniFile.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"
#include "search/WebPageWorker.h"
#include "search/uZ3950compo.h"
#include "search/uZ3950compo_sru.h"
#include "search/uZ3950compo_thrd.h"

#include <QFileDialog>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// The part of a token shown in the status bar: after its first "_".
QString shownToken(const QString &token)
{
    const qsizetype underscore = token.indexOf(u'_');
    return underscore >= 0 ? token.mid(underscore + 1) : token;
}

} // namespace

TOaiPage::TOaiPage(TSearchPage &page, TRecordPage &record, TResultPage &results, TZ3950 &z3950,
                   TSRU &sru, TZ3950Thrd &runner, TWebPageWorker &worker, QFileDialog &fileDialog,
                   TWindowHooks window, THooks hooks)
    : m_page(page)
    , m_record(record)
    , m_results(results)
    , m_z3950(z3950)
    , m_sru(sru)
    , m_runner(runner)
    , m_worker(worker)
    , m_fileDialog(fileDialog)
    , m_window(std::move(window))
    , m_hooks(std::move(hooks))
    , m_ui(page.OaiWidgets())
{
    connect(m_ui.BSearchOAI, &QPushButton::clicked, this, &TOaiPage::bSearchOAIClick);
    connect(m_ui.BStop, &QPushButton::clicked, this, &TOaiPage::BStopClick);
    connect(m_ui.cOaiSites, &QComboBox::activated, this, &TOaiPage::cOaiSitesClick);
    connect(m_ui.TntButton1, &QToolButton::clicked, this, &TOaiPage::TntButton1Click);
    connect(m_ui.cbOAISort, &QComboBox::activated, this, [this](int index) {
        m_page.SetSortIndex(index);
        m_window.SortChanged(index);
    });
    connect(m_ui.eDateFrom, &QDateEdit::dateChanged, m_ui.eDateTo,
            [this] { m_ui.eDateTo->setFocus(); });
    connect(m_ui.eDateTo, &QDateEdit::dateChanged, m_ui.eListMetadataFormats,
            [this] { m_ui.eListMetadataFormats->setFocus(); });
    connect(m_ui.eListMetadataFormats, &QComboBox::activated, m_ui.eSet,
            [this] { m_ui.eSet->setFocus(); });
    // The watcher goes with the page's driver, which its handler belongs to.
    (new TEventAction(m_ui.TabOai, QEvent::Show, [this] {
        m_page.ShowXmlSourcePane();
        m_ui.cOAIFusion->setEnabled(m_results.Model() && m_results.Model()->rowCount() > 0);
    }))->setParent(this);
    worker.OnOaiPacket = [this](int number, const QString &xml, const QString &token) {
        OaiPacketArrived({number, xml, token});
    };
    worker.OnOaiDone = [this](const QString &error) {
        fOaiEnd = error;
        fOaiEnded = true;
        OaiPacketArrived({});
    };
}

// ---------------------------------------------------------------------------
// The site and the style sheet

void TOaiPage::cOaiSitesClick()
{
    const QString site = m_page.OaiSite();
    TClientDataSet &table = *m_z3950.Notice->CfgTable();
    bool found = false;
    try {
        if (!table.Active() && !table.FileName().isEmpty())
            table.Open();
        found = table.Active() && table.Locate(u"HOSTNAME"_s, QVariant(site));
    } catch (const EMessageError &e) {
        m_z3950.WriteLog(e.message());
    }
    if (found) {
        const QString url = rtl::Trim(table.FieldText(u"URL"_s));
        const qsizetype question = url.indexOf(u'?');
        if (question >= 0) {
            m_ui.eOAIURL->setText(url.left(question + 1));
            QString verb, prefix, set;
            for (const QString &pair : url.mid(question + 1).split(u'&', Qt::SkipEmptyParts)) {
                const qsizetype equals = pair.indexOf(u'=');
                const QString key = pair.left(equals);
                const QString value = equals >= 0 ? pair.mid(equals + 1) : QString();
                if (key == u"set"_s)
                    set = value;
                else if (key == u"verb"_s)
                    verb = value;
                else if (key == u"metadataPrefix"_s)
                    prefix = value;
            }
            m_ui.eSet->setText(set);
            m_ui.eVerb->setText(verb);
            m_ui.eListMetadataFormats->setCurrentText(prefix);
        } else if (!url.isEmpty()) {
            // The whole address is the repository's: another site's base
            // would harvest the wrong repository.
            m_ui.eOAIURL->setText(url + u'?');
        }
        if (m_ui.eVerb->text().isEmpty())
            m_ui.eVerb->setText(u"ListRecords"_s);
        if (m_ui.eListMetadataFormats->currentText().isEmpty())
            m_ui.eListMetadataFormats->setCurrentText(u"marcxml"_s);
    }
    m_record.SetSite(site);
}

void TOaiPage::TntButton1Click()
{
    m_fileDialog.setNameFilters({u"File XSL (*.xsl *.XSL)"_s, u"All files (*)"_s});
    m_fileDialog.setAcceptMode(QFileDialog::AcceptOpen);
    m_fileDialog.setFileMode(QFileDialog::ExistingFile);
    if (m_fileDialog.exec() != QDialog::Accepted || m_fileDialog.selectedFiles().isEmpty())
        return;
    m_page.SetStyleSheet(m_fileDialog.selectedFiles().first());
    const QString oaiName = program::ResolveBareName(u"oai.ini"_s);
    if (!QFileInfo::exists(oaiName))
        return;
    try {
        TIniFile oai(oaiName);
        oai.WriteString(u"SITE"_s, u"Set"_s, m_ui.eSet->text());
        oai.WriteString(u"SITE"_s, u"Stylesheet"_s, m_page.StyleSheet());
    } catch (const EIniFileException &e) {
        ShowMessage(e.message());
    }
}

// ---------------------------------------------------------------------------
// The harvest

void TOaiPage::bSearchOAIClick()
{
    if (m_worker.Running() || fOaiBusy)
        return;
    const QString site = m_page.OaiSite();
    if (site.isEmpty()) {
        m_window.ShowMyMessage(u"Site?"_s);
        return;
    }
    // Checked before anything is cleared: a refused harvest keeps the
    // results.
    const QString sheet = rtl::Trim(m_page.StyleSheet());
    if (sheet.isEmpty() || !QFileInfo(sheet).isFile()) {
        m_window.ShowMyMessage(u"Wrong or missing stylesheet"_s);
        m_page.ShowTab(TSearchPage::TTab::OAI);
        return;
    }
    if (!m_record.SiteListed()) {
        m_window.ShowMyMessage(TfMain::EscapeForMessage(m_hooks.MainText(u"IDS_15"_s)));
        return;
    }
    m_record.SetSite(site);
    m_record.ShowAuthorities(false);
    m_hooks.BeginHarvest();
    if (!m_page.MergeChecked()) {
        m_runner.Clear();
        m_z3950.Clear();
        m_z3950.DeleteNonFilingChar = true;
        m_results.ClearTree();
    }
    m_window.LoadGrid({});

    TOaiJob job;
    job.BaseURL = rtl::Trim(m_ui.eOAIURL->text());
    job.Verb = rtl::Trim(m_ui.eVerb->text());
    job.MetadataPrefix = rtl::Trim(m_ui.eListMetadataFormats->currentText());
    job.Set = rtl::Trim(m_ui.eSet->text());
    job.ResumptionToken = rtl::Trim(m_ui.eresumptionToken->text());
    job.Http = m_sru.Http;
    job.Http.proxy = m_z3950.Proxy.ForHttp();
    job.Http.userAgent = http::BrowserUserAgent;
    job.Http.idleTimeoutMs = m_z3950.NetworkTimeout * 1000;
    job.Http.timeoutMs = m_z3950.NetworkDeadline * 1000;

    m_page.SetXmlSource(u"Harvesting..."_s);
    m_page.EnableOAIStop(true);
    m_ui.BSearchOAI->setEnabled(false);
    m_window.SetBusyCursor(true);
    fOaiEnded = false;
    fOaiEnd.clear();
    fOaiFailed = false;
    m_window.SetStatusPanel(3, u"Harvest data packet: 1 / "_s + shownToken(job.ResumptionToken));
    m_worker.StartOai(std::move(job));
}

void TOaiPage::BStopClick()
{
    m_worker.Stop();
    // What was fetched and not imported yet goes; the packet being imported
    // is finished.
    fOaiPending.clear();
    m_page.EnableOAIStop(false);
}

void TOaiPage::OaiPacketArrived(TOaiPacket packet)
{
    // After a stop or a failure, a packet still on its way is dropped.
    const auto dropped = [this] { return fOaiFailed || m_worker.StopRequested(); };
    if (!packet.xml.isNull()) {
        if (dropped())
            m_worker.OaiPacketTaken();
        else
            fOaiPending.push_back(std::move(packet));
    }
    // The import lets the event loop run: a packet that arrives meanwhile
    // waits for the one being imported.
    if (fOaiBusy)
        return;
    fOaiBusy = true;
    while (!fOaiPending.empty()) {
        const TOaiPacket next = std::move(fOaiPending.front());
        fOaiPending.pop_front();
        if (!dropped())
            ImportOaiPacket(next);
        // The worker may fetch the next one.
        m_worker.OaiPacketTaken();
    }
    fOaiBusy = false;
    if (fOaiEnded)
        EndHarvest();
}

void TOaiPage::ImportOaiPacket(const TOaiPacket &packet)
{
    m_ui.eresumptionToken->setText(packet.token);
    // The answer as it came, for a look at what the repository sent.
    recorddisplay::Show(&m_record.XmlPane(), packet.xml);
    // The list so far waits in the runner's list, which the import's
    // hand-over joins this packet's entries to.
    m_runner.RecordList.AddAll(std::move(m_z3950.RecordList));
    m_z3950.Clear();
    m_z3950.DeleteNonFilingChar = true;
    if (!m_hooks.ProcessXmlSource(packet.xml)) {
        // Its message is shown; what came before stays.
        fOaiFailed = true;
        m_worker.Stop();
        m_hooks.HandOverImport();
        return;
    }
    m_hooks.CopyToGrid();
    m_window.SetStatusPanel(1, u"Records: "_s + QString::number(m_z3950.RecordList.Count()));
    if (!fOaiEnded || !fOaiPending.empty()) {
        m_page.ShowTab(TSearchPage::TTab::OAI);
        m_window.ShowPage(&m_page);
    }
    m_window.SetStatusPanel(3, u"Harvest data packet: "_s + QString::number(packet.number + 1) +
                                   u" / "_s + shownToken(packet.token));
}

void TOaiPage::EndHarvest()
{
    fOaiEnded = false;
    m_window.SetBusyCursor(false);
    m_page.EnableOAIStop(false);
    m_ui.BSearchOAI->setEnabled(true);
    if (!fOaiEnd.isEmpty()) {
        if (fOaiEnd.startsWith(u"HTTP error: "_s))
            m_window.ShowMyMessage(TfMain::EscapeForMessage(fOaiEnd));
        else
            ShowMessage(fOaiEnd);
    }
    if (m_z3950.RecordList.Count() > 0 || m_runner.RecordList.Count() > 0) {
        if (m_runner.RecordList.Count() > 0)
            m_hooks.HandOverImport();
        m_window.ShowPage(&m_results);
        return;
    }
    // A repository's own error says more than the count.
    if (fOaiEnd.isEmpty() && !fOaiFailed)
        m_window.ShowMyMessage(u"0 record"_s);
    m_window.ShowPage(&m_page);
    m_page.ShowTab(TSearchPage::TTab::OAI);
}
