/*
 * Runs a batch lookup: every value line is searched on one index of one site, and the entries
 * found join the main result list. BFindClick empties that list, loads the chosen site's profile,
 * builds a TBatchLookupRequest and starts fLookup on a worker. fLookup's callbacks move the
 * progress bar, set the status, append result lines and hand each value's entries to the result
 * list. OnDone leads to LookupDone, which restores the buttons and emits lookupEnded. done() stops
 * a running lookup before closing, and fListChanged tells it to refresh the main window's tree.
 */
#include "dialogs/uHLISO.h"

#include "gui/LanguageDispatcher.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "search/ResultImport.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>

#include <algorithm>

using namespace Qt::StringLiterals;

TFHLISO::TFHLISO(IMainWindow &mainWindow, QWidget *parent)
    : QDialog(parent)
    , fMainWindow(mainWindow)
{
    ui.setupUi(this);
    // Each item carries its use attribute in parentheses, which IndexOf extracts. For example,
    // "ISBN (7)" gives "7".
    ui.CIndex->addItems({u"N° OVRA (6003)"_s, u"N° contrôle 001 (12101)"_s,
                         u"N° contrôle 001 Autorités (12102)"_s, u"Auteur (1003)"_s, u"ISBN (7)"_s,
                         u"Classification (20)"_s, u"Partout (1035)"_s});
    ui.Anim->hide();
    connect(ui.BFind, &QPushButton::clicked, this, &TFHLISO::BFindClick);
    // Return in the word field searches only when BFind is enabled, that is, when there are values
    // and no run is going.
    connect(ui.eContent, &QLineEdit::returnPressed, this, [this] {
        if (ui.BFind->isEnabled())
            BFindClick();
    });
    connect(ui.BAbort, &QPushButton::clicked, this, &TFHLISO::BAbortClick);
    connect(ui.BEmpty, &QPushButton::clicked, this, &TFHLISO::BEmptyClick);
    connect(ui.BPaste, &QPushButton::clicked, this, &TFHLISO::BPasteClick);
    connect(ui.BCopy, &QPushButton::clicked, this, &TFHLISO::BCopyClick);
    connect(ui.BGrid, &QPushButton::clicked, this, &TFHLISO::BGridClick);
    connect(ui.BQuit, &QPushButton::clicked, this, &QDialog::close);
    connect(ui.CBSite, &QComboBox::activated, this, [this] { CBSiteClick(); });
    connect(ui.CIndex, &QComboBox::activated, this, [this] { ui.M->setFocus(); });
    connect(ui.cExactMatch, &QCheckBox::clicked, this, &TFHLISO::cExactMatchClick);
    // BFind needs values and no running lookup.
    connect(ui.M, &QPlainTextEdit::textChanged, this,
            [this] { ui.BFind->setEnabled(!ui.M->toPlainText().isEmpty() && !Running()); });
    TLanguageDispatcher::Instance().Register(this, u"TFHLISO"_s);
    // The default index, in whatever language the items came.
    ui.CIndex->setCurrentIndex(1);

    // i values of n are done. BFindClick sets the progress bar's range to n.
    fLookup.OnProgress = [this](int i, int n) {
        ui.SBAR1_0->setText(QString::number(i) + u'/' + QString::number(n));
        ui.PBar->setValue(i);
    };
    // Errors are shown in bold. LookupDone later looks for "Error" in this status text.
    fLookup.OnStatus = [this](const QString &text, bool error) { SetStatus(text, error); };
    fLookup.OnValue = [this](TBatchLookupValue &value) {
        TResultImport z = fMainWindow.ResultImport();
        // Each value overwrites the record count, so after the run it holds the last value's hits.
        z.RecordCount() = value.Hits;
        if (!value.Error.isEmpty())
            ui.MResult->appendPlainText(value.Value + u"\tError: "_s + value.Error);
        for (const QString &line : std::as_const(value.Lines))
            ui.MResult->appendPlainText(line);
        fResultLines += int(value.Lines.size());
        // The value comes by non-const reference so that its entries can be moved into the main
        // result list.
        z.RecordList().AddAll(std::move(value.Entries));
    };
    fLookup.OnDone = [this](bool errors) { LookupDone(errors); };
}

TFHLISO::~TFHLISO() = default;

QString TFHLISO::IndexOf(const QString &indexText)
{
    const qsizetype open = indexText.indexOf(u'(');
    if (open < 0)
        return indexText;
    // Example: "Auteur (1003)" has "(" at 7, so mid gives "1003)" and chop removes the ")".
    QString number = indexText.mid(open + 1);
    number.chop(1);
    return number;
}

void TFHLISO::showEvent(QShowEvent *event)
{
    // Only a show made by the program resets the status, the tab and the site list. A site already
    // chosen stays chosen if the refilled list still holds it.
    if (!event->spontaneous()) {
        const TSiteConnection &z = fMainWindow.ResultImport().Site();
        SetStatus(z.Host + u':' + QString::number(z.Port) + u'/' + z.Database, false);
        ui.PResult->setCurrentWidget(ui.TResult);
        const QString current = ui.CBSite->currentText();
        ui.CBSite->clear();
        for (const QString &name : fMainWindow.SiteNames())
            ui.CBSite->addItem(PlainSiteName(name));
        // The first show picks the local site from the settings. If StartSiteIndex returns a
        // negative index, the first site is used.
        if (current.isEmpty())
            ui.CBSite->setCurrentIndex(
                std::max(StartSiteIndex(*ui.CBSite, fMainWindow.Settings().LocalSite), 0));
        else
            ui.CBSite->setCurrentText(current);
    }
    QDialog::showEvent(event);
}

void TFHLISO::done(int result)
{
    // A run still going stops; what it found so far joins the list, without
    // the run's closing message.
    if (Running()) {
        fClosing = true;
        // Terminated asks the worker to stop, and Wait blocks until it has. The callbacks it has
        // queued are then delivered at once, so the values found so far reach the result list
        // before the window goes. fClosing keeps LookupDone quiet.
        fLookup.Terminated = true;
        fLookup.Wait();
        QCoreApplication::sendPostedEvents(&fLookup, QEvent::MetaCall);
        fClosing = false;
    }
    // After a lookup the tree shows the list's new entries, not the nodes
    // of entries the lookup let go.
    if (std::exchange(fListChanged, false))
        fMainWindow.ShowGrid();
    QDialog::done(result);
}

void TFHLISO::SetStatus(const QString &text, bool bold)
{
    QFont font = ui.SBAR1_1->font();
    font.setBold(bold);
    ui.SBAR1_1->setFont(font);
    ui.SBAR1_1->setText(text);
}

void TFHLISO::ShowSiteAddress()
{
    const TSiteConnection &z = fMainWindow.ResultImport().Site();
    // The SRU address when there is one. Otherwise host, port and database, separated by slashes.
    if (!z.SRUURL.isEmpty())
        SetStatus(z.SRUURL, false);
    else
        SetStatus(z.Host + u'/' + QString::number(z.Port) + u'/' + z.Database, false);
}

void TFHLISO::CBSiteClick()
{
    const TSiteConnection &z = fMainWindow.ResultImport().Site();
    // The chosen site's profile goes into the main search, then its address is shown.
    fMainWindow.LoadSearchProfile(ui.CBSite->currentText());
    SetStatus(z.Host + u':' + QString::number(z.Port) + u'/' + z.Database, false);
    ui.M->setFocus();
}

void TFHLISO::cExactMatchClick()
{
    QStringList lines = TBatchLookup::ValueLines(ui.M->toPlainText());
    // Ticking wraps each value line that does not start with a quote, so abc becomes "abc".
    // Unticking removes every quote in the text, including quotes inside values.
    if (ui.cExactMatch->isChecked()) {
        for (QString &line : lines)
            if (!line.startsWith(u'"'))
                line = u'"' + line + u'"';
        ui.M->setPlainText(lines.join(u'\n'));
    } else {
        ui.M->setPlainText(ui.M->toPlainText().remove(u'"'));
    }
}

void TFHLISO::BFindClick()
{
    if (Running())
        return;
    TResultImport z = fMainWindow.ResultImport();
    const TProgramSettings &settings = fMainWindow.Settings();
    // The main result list is emptied, and the tree is shown at once so it holds no node of the
    // removed entries.
    z.Clear();
    // The tree shows no entry of the list just emptied.
    fMainWindow.ShowGrid();
    fListChanged = true;
    // This clears any stop left over from an earlier run so that it cannot end this one.
    z.Terminated() = false;
    ui.BAbort->setEnabled(true);
    const QString site = ui.CBSite->currentText();
    fMainWindow.LoadSearchProfile(site);
    ShowSiteAddress();
    ui.BFind->setEnabled(false);
    ui.BCopy->setEnabled(false);
    ui.MResult->clear();
    fResultLines = 0;
    IndexValue = IndexOf(ui.CIndex->currentText());

    TBatchLookupRequest request;
    request.Values = TBatchLookup::ValueLines(ui.M->toPlainText());
    request.IndexValue = IndexValue;
    request.Word = ui.eContent->text();
    // When rFilter_1 is ticked, the word excludes records instead of requiring it.
    request.Exclude = ui.rFilter_1->isChecked();
    request.MaxRec = ui.eSRUMaxRec->value();
    request.SiteName = site;
    request.Settings = z.SearchSettings();
    request.ProfileTable = *fMainWindow.RecordObject().CfgTable();
    request.CfgFilePath = settings.CfgFilePath;
    request.UniToUsMarc = settings.UniToUsMarc;
    request.MapISO646 = settings.MapISO646;
    ui.PBar->setRange(0, int(request.Values.size()));
    ui.PBar->setValue(0);
    // The animation shows only for a Z39.50 site, not an SRU one.
    ui.Anim->setVisible(!z.Site().isSRU);
    // The request is moved in. Its values, settings and profile table are set before the start and
    // are not changed here afterwards.
    fLookup.Start(std::move(request));
}

void TFHLISO::LookupDone(bool errors)
{
    // The bar is filled at the end, then reset to 0 below once the buttons are restored.
    ui.PBar->setValue(ui.PBar->maximum());
    ui.SBAR1_0->setText(QString::number(fResultLines) + u" records"_s);
    ui.Anim->hide();
    ui.BAbort->setEnabled(false);
    // When a run stops because the window is closing, there is no closing message. Errors are
    // reported when the worker says so or the status mentions "Error".
    if (!fClosing) {
        if (errors || ui.SBAR1_1->text().contains(u"Error"_s))
            fMainWindow.ShowMyMessage(u"Ended with errors"_s);
        else
            ShowMessage(u"ok"_s);
    }
    // Copying is offered only when the run produced result lines.
    ui.BCopy->setEnabled(fResultLines > 0);
    ui.PBar->setValue(0);
    ui.BFind->setEnabled(!ui.M->toPlainText().isEmpty());
    ui.BGrid->setEnabled(true);
    // This is emitted after the closing message, so whoever listens sees a finished window.
    Q_EMIT lookupEnded(errors);
}

void TFHLISO::BAbortClick()
{
    // The run still ends through OnDone and LookupDone.
    fLookup.Cancel();
}

void TFHLISO::BEmptyClick()
{
    // Only the window's texts are cleared. The main result list keeps what the lookups added.
    ui.M->clear();
    ui.MResult->clear();
    ui.BCopy->setEnabled(false);
    ui.BGrid->setEnabled(false);
    ui.BAbort->setEnabled(false);
}

void TFHLISO::BPasteClick()
{
    ui.M->setPlainText(QApplication::clipboard()->text());
}

void TFHLISO::BCopyClick()
{
    QApplication::clipboard()->setText(ui.MResult->toPlainText());
    ShowMessage(u"Copied to clipboard\nYou can paste these datas into Excel"_s);
}

void TFHLISO::BGridClick()
{
    // This forces done() to show the main window's tree even if no lookup has run.
    fListChanged = true;
    close();
}
