// Enrichment of the current entry: a summary and a cover looked up by ISBN,
// and the track titles of the audio CD in the drive.

#include "mainwindow/uMain.h"

#include "mainwindow/CDDBConnect.h"
#include "mainwindow/CoverLoader.h"
#include "mainwindow/ResultTree.h"
#include "mainwindow/uGoogle.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "platform/JsonPathReader.h"
#include "platform/LatestRequestRunner.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"
#include "search/uZ3950compo.h"

#include <QMenu>
#include <QMessageBox>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

using namespace Qt::StringLiterals;

void TfMain::SetUpEnrichment()
{
    CDDB = std::make_unique<TCDDBConnect>();
    fCDLookups = std::make_unique<TLatestRequestRunner>();

    auto *menu = new QMenu(ResultPage);
    menu->setObjectName(u"MGoogle"_s);
    menu->addAction(ui.GoogleDatas1);
    menu->addAction(ui.GoogleDatas2);
    ResultPage->SetGoogleMenu(menu);
    ui.GoogleDatas1->setEnabled(false);
    ui.GoogleDatas2->setEnabled(false);
    ui.aGoogleDatas->setEnabled(false);
    addActions({ui.heActivate, ui.AGetCDTitles});
    connect(ui.aGoogleDatas, &QAction::triggered, this,
            [this] { aGoogleDatasExecute(ui.aGoogleDatas); });
    connect(ui.heActivate, &QAction::triggered, this, &TfMain::heActivateExecute);
    // The check box and the menu item are one switch.
    connect(ui.heActivate, &QAction::toggled, ResultPage, &TResultPage::SetGoogleChecked);
    connect(ResultPage, &TResultPage::googleCheckClicked, this, [this](bool on) {
        if (ui.heActivate->isChecked() != on)
            ui.heActivate->trigger();
    });
    connect(ui.GoogleDatas1, &QAction::triggered, this, &TfMain::GoogleDatas1Click);
    connect(ui.GoogleDatas2, &QAction::triggered, this, &TfMain::GoogleDatas1Click);
    connect(ui.AGetCDTitles, &QAction::triggered, this, &TfMain::AGetCDTitlesExecute);
    if (QMenu *gridMenu = ResultPage->GridMenu())
        gridMenu->addAction(ui.AGetCDTitles);
}

void TfMain::StopLookups()
{
    fCDLookups->Stop();
    if (fCovers)
        fCovers->Stop();
    if (FGoogle)
        FGoogle->StopLookups();
}

// ---------------------------------------------------------------------------
// Book data

void TfMain::heActivateExecute()
{
    Z3950->CheckGoogle = ui.heActivate->isChecked();
}

void TfMain::AskGoogleData(const QModelIndex &node, const QString &isbn)
{
    if (FromOAI || !FGoogle)
        return;
    const TMyRec *data = TTWModel()->Data(node);
    if (!data)
        return;
    FGoogle->GoogleURL = GoogleURL;
    FGoogle->AmazonURL = AmazonURL;
    FGoogle->SetSummaryZone(SummaryZone);
    FGoogle->SiteName = Z3950->SiteName;
    FGoogle->Proxy = Z3950->Proxy.ForHttp();
    const QPersistentModelIndex asked(node);
    const quint64 entry = data->Serial;
    const QPointer<TfMain> self(this);
    FGoogle->Getgoogledatas(isbn, [self, asked, entry](const TBookData &found) {
        if (self)
            self->GoogleDataArrived(asked, entry, found);
    });
}

void TfMain::GoogleDataArrived(const QPersistentModelIndex &node, quint64 entry,
                               const TBookData &found)
{
    // Said whatever node is shown now: the next lookups will fail alike. The
    // search's failed sites, when the panel says them, stay.
    const QString unreachable = MainText(u"IDS_5801"_s);
    const bool siteFailuresShown =
        !fSiteFailures.isEmpty() && StatusPanel(3) == fSiteFailures.join(u"; "_s).simplified();
    if (found.unreachable && !siteFailuresShown)
        SetStatusPanel(3, unreachable);
    else if (StatusPanel(3) == unreachable)
        SetStatusPanel(3, QString());
    // The tree may have been rebuilt meanwhile: the node must still show the
    // entry asked for.
    TMyRec *data = node.isValid() ? TTWModel()->Data(node) : nullptr;
    if (!data || data->Serial != entry)
        return;
    data->summary = found.summary;
    data->ImageURL = found.smallImageLink;
    if (!found.coverPageImage.isEmpty())
        ImageURL = found.coverPageImage;
    if (ResultPage->CurrentNode() != QModelIndex(node))
        return;
    if (!data->ImageURL.isEmpty())
        LoadCoverImage(data->ImageURL);
    ShowGoogleState(*data);
}

void TfMain::ShowGoogleState(const TMyRec &data)
{
    if (!data.summary.isEmpty()) {
        ui.aGoogleDatas->setText(MainText(u"IDS_123"_s));
        ui.aGoogleDatas->setEnabled(true);
        ui.aGoogleDatas->setChecked(true);
        if (FGoogle)
            FGoogle->Summary = data.summary;
    }
    ui.GoogleDatas1->setEnabled(!data.summary.isEmpty());
    ui.GoogleDatas2->setEnabled(!data.ImageURL.isEmpty());
}

void TfMain::aGoogleDatasExecute(QObject *Sender)
{
    const QModelIndex node = ResultPage->CurrentNode();
    const TRecord *entry = TTWModel()->Entry(node);
    TMyRec *data = TTWModel()->Data(node);
    // The button stays pressed exactly while the node has a summary, however
    // the click toggled it.
    const auto pressed = qScopeGuard(
        [this, data] { ui.aGoogleDatas->setChecked(data && !data->summary.isEmpty()); });
    if (!ui.heActivate->isChecked())
        return;
    if (FGoogle)
        FGoogle->Summary.clear();
    if (!entry || !data)
        return;
    const QString isbn = entry->ISBN();
    if (!data->ImageURL.isEmpty() || !data->summary.isEmpty()) {
        if (!data->ImageURL.isEmpty())
            LoadCoverImage(data->ImageURL);
        ShowGoogleState(*data);
    } else {
        AskGoogleData(node, isbn);
    }
    ui.aGoogleDatas->setEnabled(!TFGoogle::SearchIsbn(isbn).isEmpty());
    if (Sender)
        aSaveRecordExecute();
}

void TfMain::GoogleDatas1Click()
{
    const QModelIndex node = ResultPage->CurrentNode();
    const TRecord *entry = TTWModel()->Entry(node);
    if (!entry || !FGoogle)
        return;
    AskGoogleData(node, entry->ISBN());
    FGoogle->CopyField = [this](const QStringList &lines, const QString &tag) {
        AddFieldsToCurrentEntry(lines, tag);
    };
    FGoogle->exec();
}

// ---------------------------------------------------------------------------
// Fields added to the current entry

QStringList TfMain::SortedEntryLines(const QStringList &lines, bool byTag)
{
    QStringList leaders;
    QStringList fields;
    for (const QString &line : lines)
        (line.startsWith(u"LDR"_s) ? leaders : fields).append(line);
    if (byTag)
        SortLinesByTag(fields);
    else
        SortLines(fields, false);
    return leaders + fields;
}

bool TfMain::AddFieldsToCurrentEntry(const QStringList &fields, const QString &tag)
{
    TRecord *entry = Z3950->GetRecord(Z3950->ActiveRecord - 1);
    if (!entry || fields.isEmpty())
        return false;
    QStringList lines = entry->Lines();
    const bool present =
        !tag.isEmpty() && std::any_of(lines.cbegin(), lines.cend(),
                                      [&](const QString &line) { return line.startsWith(tag); });
    if (present && !AskOkNo(u"!!!! "_s + tag + MainText(u"IDS_4208"_s), u"FieldPresent"_s))
        return false;
    // The entry may have gone while the question waited.
    entry = Z3950->GetRecord(Z3950->ActiveRecord - 1);
    if (!entry)
        return false;
    // Fields of one tag keep their order, the new ones after them.
    lines = SortedEntryLines(entry->Lines() + fields, true);
    entry->setLines(lines);
    ShowReceived(lines);
    const QModelIndex focused = ResultPage->CurrentNode();
    if (TTWModel()->Entry(focused) == entry)
        FillNodeData(*entry, focused);
    return true;
}

// ---------------------------------------------------------------------------
// CD titles

void TfMain::AGetCDTitlesExecute()
{
    const QStringList drives = CDDB->GetDriveList();
    if (drives.isEmpty()) {
        ShowMyMessage(EscapeForMessage(MainText(u"IDS_4201"_s)));
        return;
    }
    TCDDBConnect lookup = *CDDB;
    lookup.Drive = drives.first();
    lookup.Proxy = Z3950->Proxy.ForHttp();
    lookup.Cancel = fCDLookups->CancelFlag();
    // One lookup at a time: the action comes back with its answer.
    ui.AGetCDTitles->setEnabled(false);
    fCDLookups->Post([this, lookup]() mutable {
        int code = TCDDBConnect::NoDisc;
        const QString text = lookup.InfoForCurrentCD(lookup.Drive, code);
        return std::function<void()>(
            [this, lookup, code, text] { CDTitlesArrived(lookup, code, text); });
    });
}

void TfMain::CDTitlesArrived(const TCDDBConnect &lookup, int code, const QString &text)
{
    ui.AGetCDTitles->setEnabled(true);
    *CDDB = lookup;
    if (code == TCDDBConnect::NoDisc) {
        ShowMyMessage(EscapeForMessage(MainText(u"IDS_4201"_s)));
        return;
    }
    SetStatusPanel(3, QString::number(lookup.CDTotalTrackCount) + MainText(u"IDS_4202"_s) +
                          u" ID : "_s + lookup.CDDBDiscIdHex);
    QPlainTextEdit *memo = &RecordPage->Memo();
    if (code == 210 || code == 211) {
        ShowMessage(MainText(u"IDS_4203"_s));
        memo->setPlainText(text);
        return;
    }
    if (code != 200) {
        QString message = text;
        switch (lookup.Failure) {
        case TCDDBConnect::TFailure::None:
            break;
        case TCDDBConnect::TFailure::NoServer:
            message = MainText(u"IDS_4205"_s);
            break;
        case TCDDBConnect::TFailure::Unreachable:
            message = MainText(u"IDS_4206"_s) + lookup.HttpError;
            break;
        case TCDDBConnect::TFailure::NotCddb:
            message = MainText(u"IDS_4207"_s) + QString::number(lookup.HttpStatus) + u')';
            break;
        }
        QMessageBox box(QMessageBox::Warning, MainText(u"IDS_4204"_s), message, QMessageBox::Ok,
                        this);
        box.setObjectName(u"ServerMessage"_s);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    memo->setPlainText(text);
    QStringList titles;
    for (const QString &title : lookup.GetTrackNameList())
        titles.append(rtl::Trim(JsonPathReader::OneLine(title)));
    const QString joined = titles.join(u" ; "_s);
    if (Z3950->RecordList.IsEmpty()) {
        memo->setPlainText(joined + u"\r\n\r\n"_s + text);
        RecordPage->ShowTab(TRecordPage::TTab::Text);
        ui.PControl->setCurrentWidget(RecordPage);
        return;
    }
    if (rtl::Trim(CDTitlesZone).isEmpty())
        return;
    AddFieldsToCurrentEntry(
        {rtl::StringReplace(CDTitlesZone, u"#DATAS"_s, joined, rtl::ReplaceFirst)},
        CDTitlesZone.left(3));
}
