// The OAI page: a repository harvested packet by packet. The page worker
// fetches the packets and follows the resumption tokens; each packet is run
// through the page's style sheet and imported into the result list here, on
// the window's thread, in the order the packets came.

#include "mainwindow/RecordDisplay.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "mainwindow/uSearchPage.h"

#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"
#include "search/WebPageWorker.h"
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

void TfMain::SetUpOAIPage()
{
    Ui::TSearchPage &page = SearchPage->ui;
    connect(page.BSearchOAI, &QPushButton::clicked, this, &TfMain::bSearchOAIClick);
    connect(page.BStop, &QPushButton::clicked, this, &TfMain::BStopClick);
    connect(page.cOaiSites, &QComboBox::activated, this, &TfMain::cOaiSitesClick);
    connect(page.TntButton1, &QToolButton::clicked, this, &TfMain::TntButton1Click);
    connect(page.cOAIFusion, &QCheckBox::toggled, page.cFusion, &QCheckBox::setChecked);
    connect(page.cbOAISort, &QComboBox::activated, this, [this](int index) {
        SearchPage->SetSortIndex(index);
        cbSortChange(index);
    });
    connect(page.eDateFrom, &QDateEdit::dateChanged, page.eDateTo,
            [&page] { page.eDateTo->setFocus(); });
    connect(page.eDateTo, &QDateEdit::dateChanged, page.eListMetadataFormats,
            [&page] { page.eListMetadataFormats->setFocus(); });
    connect(page.eListMetadataFormats, &QComboBox::activated, page.eSet,
            [&page] { page.eSet->setFocus(); });
    WatchShowHide(page.TabOai,
                  [this] {
                      Ui::TSearchPage &p = SearchPage->ui;
                      p.PXML->setCurrentWidget(p.TSource);
                      p.cOAIFusion->setEnabled(TTWModel() && TTWModel()->rowCount() > 0);
                  },
                  {});
    fWebPages->OnOaiPacket = [this](int number, const QString &xml, const QString &token) {
        OaiPacketArrived({number, xml, token});
    };
    fWebPages->OnOaiDone = [this](const QString &error) {
        fOaiEnd = error;
        fOaiEnded = true;
        OaiPacketArrived({});
    };
}

// ---------------------------------------------------------------------------
// The site and the style sheet

void TfMain::cOaiSitesClick()
{
    Ui::TSearchPage &page = SearchPage->ui;
    const QString site = page.cOaiSites->currentText();
    TClientDataSet &table = *Z3950->Notice->CfgTable();
    bool found = false;
    try {
        if (!table.Active() && !table.FileName().isEmpty())
            table.Open();
        found = table.Active() && table.Locate(u"HOSTNAME"_s, QVariant(site));
    } catch (const EMessageError &e) {
        Z3950->WriteLog(e.message());
    }
    if (found) {
        const QString url = rtl::Trim(table.FieldText(u"URL"_s));
        const qsizetype question = url.indexOf(u'?');
        if (question >= 0) {
            page.eOAIURL->setText(url.left(question + 1));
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
            page.eSet->setText(set);
            page.eVerb->setText(verb);
            page.eListMetadataFormats->setCurrentText(prefix);
        } else if (!url.isEmpty()) {
            // The whole address is the repository's: another site's base
            // would harvest the wrong repository.
            page.eOAIURL->setText(url + u'?');
        }
        if (page.eVerb->text().isEmpty())
            page.eVerb->setText(u"ListRecords"_s);
        if (page.eListMetadataFormats->currentText().isEmpty())
            page.eListMetadataFormats->setCurrentText(u"marcxml"_s);
    }
    RecordPage->ui.cSite->setCurrentText(site);
}

void TfMain::TntButton1Click()
{
    Ui::TSearchPage &page = SearchPage->ui;
    ODLG->setNameFilters({u"File XSL (*.xsl *.XSL)"_s, u"All files (*)"_s});
    ODLG->setAcceptMode(QFileDialog::AcceptOpen);
    ODLG->setFileMode(QFileDialog::ExistingFile);
    if (ODLG->exec() != QDialog::Accepted || ODLG->selectedFiles().isEmpty())
        return;
    page.eStyleSheet->setText(ODLG->selectedFiles().first());
    const QString oaiName = program::ResolveBareName(u"oai.ini"_s);
    if (!QFileInfo::exists(oaiName))
        return;
    try {
        TIniFile oai(oaiName);
        oai.WriteString(u"SITE"_s, u"Set"_s, page.eSet->text());
        oai.WriteString(u"SITE"_s, u"Stylesheet"_s, page.eStyleSheet->text());
    } catch (const EIniFileException &e) {
        ShowMessage(e.message());
    }
}

// ---------------------------------------------------------------------------
// The harvest

void TfMain::bSearchOAIClick()
{
    Ui::TSearchPage &page = SearchPage->ui;
    if (fWebPages->Running() || fOaiBusy)
        return;
    const QString site = page.cOaiSites->currentText();
    if (site.isEmpty()) {
        ShowMyMessage(u"Site?"_s);
        return;
    }
    // Checked before anything is cleared: a refused harvest keeps the
    // results.
    const QString sheet = rtl::Trim(page.eStyleSheet->text());
    if (sheet.isEmpty() || !QFileInfo(sheet).isFile()) {
        ShowMyMessage(u"Wrong or missing stylesheet"_s);
        page.PSearch->setCurrentWidget(page.TabOai);
        return;
    }
    QComboBox *siteBox = RecordPage->ui.cSite;
    if (siteBox->findText(siteBox->currentText()) < 0) {
        ShowMyMessage(EscapeForMessage(MainText(u"IDS_15"_s)));
        return;
    }
    siteBox->setCurrentText(site);
    RecordPage->ui.AdvTP->hide();
    ExportCanceled = false;
    FromOAI = true;
    FromSRU = false;
    if (!page.cFusion->isChecked()) {
        Z3950Thrd->Clear();
        Z3950->Clear();
        Z3950->DeleteNonFilingChar = true;
        ResultPage->ClearTree();
    }
    LoadGrid({});

    TOaiJob job;
    job.BaseURL = rtl::Trim(page.eOAIURL->text());
    job.Verb = rtl::Trim(page.eVerb->text());
    job.MetadataPrefix = rtl::Trim(page.eListMetadataFormats->currentText());
    job.Set = rtl::Trim(page.eSet->text());
    job.ResumptionToken = rtl::Trim(page.eresumptionToken->text());
    job.Http = SRU->Http;
    job.Http.proxy = Z3950->Proxy.ForHttp();
    job.Http.userAgent = http::BrowserUserAgent;
    job.Http.idleTimeoutMs = Z3950->NetworkTimeout * 1000;
    job.Http.timeoutMs = Z3950->NetworkDeadline * 1000;

    page.MSource->setPlainText(u"Harvesting..."_s);
    page.BStop->setEnabled(true);
    page.BSearchOAI->setEnabled(false);
    SetBusyCursor(true);
    fOaiEnded = false;
    fOaiEnd.clear();
    fOaiFailed = false;
    SetStatusPanel(3, u"Harvest data packet: 1 / "_s + shownToken(job.ResumptionToken));
    fWebPages->StartOai(std::move(job));
}

void TfMain::BStopClick()
{
    fWebPages->Stop();
    // What was fetched and not imported yet goes; the packet being imported
    // is finished.
    fOaiPending.clear();
    SearchPage->EnableOAIStop(false);
}

void TfMain::OaiPacketArrived(TOaiPacket packet)
{
    // After a stop or a failure, a packet still on its way is dropped.
    const auto dropped = [this] { return fOaiFailed || fWebPages->StopRequested(); };
    if (!packet.xml.isNull()) {
        if (dropped())
            fWebPages->OaiPacketTaken();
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
        fWebPages->OaiPacketTaken();
    }
    fOaiBusy = false;
    if (fOaiEnded)
        EndHarvest();
}

void TfMain::ImportOaiPacket(const TOaiPacket &packet)
{
    Ui::TSearchPage &page = SearchPage->ui;
    page.eresumptionToken->setText(packet.token);
    // The answer as it came, for a look at what the repository sent.
    recorddisplay::Show(RecordPage->ui.MXML, packet.xml);
    // The list so far waits in the runner's list, which the import's
    // hand-over joins this packet's entries to.
    Z3950Thrd->RecordList.AddAll(std::move(Z3950->RecordList));
    Z3950->Clear();
    Z3950->DeleteNonFilingChar = true;
    if (!ProcessXmlSource(packet.xml)) {
        // Its message is shown; what came before stays.
        fOaiFailed = true;
        fWebPages->Stop();
        HandOverImport();
        return;
    }
    BCopyToGridClick();
    SetStatusPanel(1, u"Records: "_s + QString::number(Z3950->RecordList.Count()));
    if (!fOaiEnded || !fOaiPending.empty()) {
        page.PSearch->setCurrentWidget(page.TabOai);
        ui.PControl->setCurrentWidget(SearchPage);
    }
    SetStatusPanel(3, u"Harvest data packet: "_s + QString::number(packet.number + 1) + u" / "_s +
                          shownToken(packet.token));
}

void TfMain::EndHarvest()
{
    fOaiEnded = false;
    Ui::TSearchPage &page = SearchPage->ui;
    SetBusyCursor(false);
    page.BStop->setEnabled(false);
    page.BSearchOAI->setEnabled(true);
    if (!fOaiEnd.isEmpty()) {
        if (fOaiEnd.startsWith(u"HTTP error: "_s))
            ShowMyMessage(EscapeForMessage(fOaiEnd));
        else
            ShowMessage(fOaiEnd);
    }
    if (Z3950->RecordList.Count() > 0 || Z3950Thrd->RecordList.Count() > 0) {
        if (Z3950Thrd->RecordList.Count() > 0)
            HandOverImport();
        ui.PControl->setCurrentWidget(ResultPage);
        return;
    }
    // A repository's own error says more than the count.
    if (fOaiEnd.isEmpty() && !fOaiFailed)
        ShowMyMessage(u"0 record"_s);
    ui.PControl->setCurrentWidget(SearchPage);
    page.PSearch->setCurrentWidget(page.TabOai);
}
