// The current record: what happens when a result becomes current, the panels
// that show it (field grid, ISBD text, cover, MARC text, HTML and JSON),
// navigation, the record-type and level combos that write the leader, and
// the editing of the field grid.

#include "mainwindow/uRecordPage.h"

#include "dialogs/uFilter.h"
#include "mainwindow/AuthorityPanel.h"
#include "mainwindow/CurrentRecord.h"
#include "mainwindow/Enrichment.h"
#include "mainwindow/JsonPanel.h"
#include "mainwindow/RecordDisplay.h"
#include "mainwindow/RecordEditing.h"
#include "mainwindow/ResultTree.h"
#include "mainwindow/ResultTreePanel.h"
#include "mainwindow/uGoogle.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uResultPage.h"
#include "mainwindow/uSearchPage.h"
#include "platform/ClientDataSet.h"
#include "platform/ConvertError.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"
#include "record/nubUtils.h"
#include "search/uZ3950compo.h"
#include "search/uZ3950compo_sru.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString kWindow = u"TfMain"_s;

// The field grid's cells: colours by tag, and an in-place editor that tells
// of each edit and of its end, with the grid's menu as its pop-up menu.
class TFieldGridDelegate : public QStyledItemDelegate
{
public:
    TFieldGridDelegate(QTableWidget *grid, QMenu *menu, std::function<void()> edited)
        : QStyledItemDelegate(grid)
        , m_menu(menu)
        , m_edited(std::move(edited))
    {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            QObject::connect(line, &QLineEdit::textEdited, line, [this] { m_edited(); });
            line->setContextMenuPolicy(Qt::CustomContextMenu);
            QObject::connect(line, &QWidget::customContextMenuRequested, line,
                             [this, line](const QPoint &at) {
                                 if (m_menu)
                                     m_menu->popup(line->mapToGlobal(at));
                             });
        }
        return editor;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.row() == 0)
            return;
        const QString tag = index.sibling(index.row(), 1).data().toString();
        const QString data = index.sibling(index.row(), 4).data().toString();
        if (const std::optional<QColor> colour = TResultPage::SGGetCellColor(tag, data)) {
            option->font.setBold(true);
            option->palette.setColor(QPalette::Text, *colour);
            option->palette.setColor(QPalette::HighlightedText, *colour);
        }
    }

private:
    QPointer<QMenu> m_menu;
    std::function<void()> m_edited;
};

// The profile table positioned on a site; false when it has no such row or
// cannot be opened.
bool locateSite(TClientDataSet &table, const QString &site)
{
    try {
        if (!table.Active())
            table.Open();
        return table.Active() && table.FindField(u"HOSTNAME"_s) &&
               table.Locate(u"HOSTNAME"_s, QVariant(site));
    } catch (const EDatabaseError &) {
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Setting up

void TfMain::SetUpRecordPanels()
{
    // Commands.
    addActions({ui.aSelectNotice, ui.aPrev, ui.aNext, ui.aGoTo, ui.aSort, ui.aFilterResult,
                ui.aUsefilterResult, ui.aShowResults});
    RecordPage->SetSortAction(ui.aSort);
    connect(ui.aSelectNotice, &QAction::triggered, this, [this] { aSelectNoticeExecute(); });
    MakeCurrentRecord();
    connect(ui.aSaveRecord, &QAction::triggered, this, &TfMain::aSaveRecordExecute);
    connect(ui.aDeleteZone, &QAction::triggered, this, &TfMain::aDeleteZoneExecute);
    connect(ui.aCopyMarcGrid, &QAction::triggered, this, &TfMain::aCopyMarcGridExecute);
    connect(ui.aFilterResult, &QAction::triggered, ResultTree.get(),
            &TResultTreePanel::aFilterResultExecute);
    connect(ui.aShowResults, &QAction::triggered, ResultTree.get(),
            &TResultTreePanel::aShowResultsExecute);
    connect(ResultPage, &TResultPage::deployRequested, ResultTree.get(),
            &TResultTreePanel::BDeployClick);
    connect(ResultPage, &TResultPage::facetsRequested, ResultTree.get(),
            &TResultTreePanel::BShowFacetsClick);
    // The facet switch: the action and the check box are one.
    connect(ui.aUsefilterResult, &QAction::toggled, this, [this](bool on) {
        ResultPage->SetFacetsChecked(on);
        // Switched on over results already shown, the lists take their
        // values now: the facets window is of use at once.
        const bool results = ResultTree->TTWModel()->TopLevelCount() > 0;
        if (on && results)
            ResultTree->FillFacetsFromResults();
        ui.aFilterResult->setEnabled(on);
        ResultPage->EnableFacetsButton(on && results);
        // The facets count among the search options that the sort window
        // shows as active.
        if (fFilter)
            fFilter->ManageFilter();
    });
    connect(ResultPage, &TResultPage::facetsToggled, ui.aUsefilterResult, &QAction::setChecked);
    ui.aFilterResult->setEnabled(false);
    for (QAction *action : {ui.aSelectNotice, ui.aPrev, ui.aNext, ui.aGoTo, ui.aSaveRecord,
                            ui.aSort, ui.aShowResults})
        action->setEnabled(false);

    // The tree, whose nodes show the entries of the main result list.
    TResultTreeView *tree = &ResultPage->Tree();
    tree->Model()->SetEntries(&Z3950->RecordList);
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                ResultTree->TTWModel()->SetFocusedNode(current);
                TTWChange(current);
            });
    connect(tree, &QAbstractItemView::clicked, ResultTree.get(), &TResultTreePanel::TTWClick);

    // The field grid and its menu.
    QTableWidget *grid = &ResultPage->Grid();
    auto *menu = new QMenu(grid);
    menu->setObjectName(u"MResultMenu"_s);
    menu->addAction(ui.aSaveRecord);
    menu->addAction(ui.aDeleteZone);
    menu->addAction(ui.aCopyMarcGrid);
    ResultPage->SetGridMenu(menu);
    auto *delegate =
        new TFieldGridDelegate(grid, menu, [this] { ui.aSaveRecord->setEnabled(true); });
    grid->setItemDelegate(delegate);
    // The end of an edit is handled once the grid has taken the new text.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this] {
        QMetaObject::invokeMethod(this, &TfMain::SGEditingDone, Qt::QueuedConnection);
    });
    // The data column takes what the others leave.
    for (const auto &[column, width] : {std::pair{0, 36}, {1, 48}, {2, 33}, {3, 33}})
        grid->setColumnWidth(column, width);
    connect(ResultPage, &TResultPage::receivedTextChanged, this, &TfMain::MResultChange);

    // The leader. No record, no leader values.
    RecordPage->ClearTypeAndLevel();

    // Leaving the text page brings the HTML view up to date with the text.
    connect(RecordPage, &TRecordPage::textTabLeft, this, [this] { LoadBrowser(false); });
    // The record page shows the current entry converted: the cataloguer
    // turning to it selects an entry not selected yet.
    connect(ui.PControl, &QTabWidget::tabBarClicked, this, [this](int index) {
        if (ui.PControl->widget(index) != RecordPage)
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (ui.PControl->currentWidget() == RecordPage && fSelectionPending &&
                    !Z3950->RecordList.IsEmpty())
                    aSelectNoticeExecute();
            },
            Qt::QueuedConnection);
    });
}

// ---------------------------------------------------------------------------
// A result becomes current

void TfMain::TTWChange(const QModelIndex &node)
{
    ui.aSaveJSON->setEnabled(true);
    if (!node.isValid())
        return;
    TResultTreeView *tree = &ResultPage->Tree();
    TResultTreeModel *model = ResultTree->TTWModel();
    CurrentRecord->ImageURL.clear();
    ui.aGoogleDatas->setText(QString());
    ui.aGoogleDatas->setEnabled(false);
    ui.aGoogleDatas->setChecked(false);
    CurrentRecord->HideCover();
    if (!ui.aSelectNotice->isEnabled()) {
        ui.aSelectNotice->setEnabled(true);
        ui.aGetHeadings->setEnabled(true);
    }
    ResultPage->EnableFacetsButton(ui.aFilterResult->isEnabled());
    for (QAction *action : {ui.aGoTo, ui.a001, ui.aSetValidate})
        action->setEnabled(true);

    if (model->rowCount(node) > 0) {
        // A group node passes the selection on: to its first child, or, when
        // the move went up, to the node above the group (from the top, to
        // the first child), so that moving up does not stop at the group.
        QModelIndex target = model->index(0, 0, node);
        if (CurrentRecord->up) {
            const QModelIndex above = model->PreviousNode(node);
            if (above.isValid())
                target = above;
        }
        tree->expand(target.parent());
        tree->setCurrentIndex(target);
        return;
    }
    CurrentRecord->up = false;
    if (node.parent().isValid())
        tree->expand(node.parent());

    // The entry's place now: the list may have changed since the tree was
    // built.
    const int number = model->EntryNumber(node);
    if (number > 0)
        Z3950->ActiveRecord = number;
    fSelectionPending = true;
    // A node whose entry left the list shows none.
    const TRecord *entry = model->Entry(node);
    if (!entry)
        return;
    Z3950->HostName = entry->HostName();
    // A message shown meanwhile lets events run, which may rebuild the tree.
    const QPersistentModelIndex current(node);
    const QStringList navigated = Navigate();
    if (!current.isValid())
        return;
    entry = model->Entry(current);
    if (!entry)
        return;
    TMyRec &data = *model->Data(current);

    {
        // A display longer than the view holds is decoded only as far as it
        // is shown.
        const packedtexts::StoredText isbd = entry->stored(TRecord::Text::ISBD);
        const qsizetype length = isbd.size();
        const bool whole = length <= TCustomNotice::MaxDisplayedText;
        const QString display =
            rtl::SplitListText(isbd.left(TCustomNotice::MaxDisplayedText)).join(u'\n');
        const QString author = entry->Author();
        const QString head = author.isEmpty() ? QString() : author + u'\n';
        ResultPage->ShowISBD(head + display, whole ? -1 : head.size() + length);
    }

    // The lines that the showing read, unless an index scan showed none.
    const QStringList lines = Z3950->Scan ? entry->Lines() : navigated;
    data.ImageURL = GetZoneValue(lines, u"856"_s, u"u"_s).value;
    if (!data.ImageURL.contains(u".jpg"_s))
        data.ImageURL.clear();
    if (!data.ImageURL.isEmpty())
        CurrentRecord->LoadCoverImage(data.ImageURL);

    // The lookup runs off the window's thread; its answer comes later.
    if (ui.PControl->currentWidget() == ResultPage && Z3950->CheckGoogle) {
        const QString isbn = entry->ISBN();
        if (!isbn.isEmpty() && data.summary.isEmpty() && data.ImageURL.isEmpty())
            Enrichment->AskGoogleData(current, isbn);
        else if (!data.ImageURL.isEmpty() && FGoogle)
            FGoogle->SmallImageLink = data.ImageURL;
    }
    Enrichment->ShowGoogleState(data);
    if (!Z3950->Scan) {
        // The grid shows these lines already: only the texts that the
        // record page's selection rebuilt go back to them.
        if (RecordCopy.Lines() != lines)
            SetReceivedText(lines);
        for (QAction *action : {ui.aSelectNotice, ui.aGetHeadings, ui.aGoTo, ui.a001})
            action->setEnabled(true);
    }
    CurrentRecord->AmazonImgChecked = false;
}

QStringList TfMain::Navigate()
{
    if (Z3950->Scan)
        return {};
    if (Z3950->ActiveRecord < 1)
        Z3950->ActiveRecord = 1;
    QStringList lines;
    if (!Z3950->RecordList.IsEmpty()) {
        ShowRecordNumber();
        lines = ShowRecord(Z3950->ActiveRecord);
    }
    if (ui.PControl->currentWidget() == RecordPage) {
        QPlainTextEdit *memo = &RecordPage->Memo();
        memo->setUpdatesEnabled(false);
        const auto resume = qScopeGuard([memo] { memo->setUpdatesEnabled(true); });
        // An entry that showed no lines is read by the selection itself.
        if (lines.isEmpty())
            aSelectNoticeExecute();
        else
            SelectRecord(lines, nullptr);
    }
    return lines;
}

void TfMain::ShowRecordNumber()
{
    const QString count =
        QString::number(Z3950->ActiveRecord) + u'/' + QString::number(Z3950->RecordCount);
    ResultPage->ShowCount(count);
    bool back = true;
    bool forward = true;
    if (Z3950->ActiveRecord == 1)
        back = false;
    else if (quint32(Z3950->ActiveRecord) == Z3950->SetRecordCount)
        forward = false;
    ResultPage->EnablePrior(back);
    RecordPage->EnablePrior(back);
    ResultPage->EnableNext(forward);
    RecordPage->EnableNext(forward);
    SetStatusPanel(1, count);
}

QStringList TfMain::ShowRecord(int id)
{
    if (Z3950->SetRecordCount == 0)
        return {};
    RecordPage->ClearTypeAndLevel();
    const TRecord *entry = Z3950->GetRecord(id - 1);
    if (!entry)
        return {};
    Z3950->HostName = entry->HostName();

    TClientDataSet &table = *Z3950->Notice->CfgTable();
    if (locateSite(table, entry->HostName())) {
        if (FromOAI)
            SetStatusPanel(0, u"OAI-PMH: "_s + SearchPage->OaiSite());
        else if (FromSRU)
            SetStatusPanel(0, u"SRU: "_s + SearchPage->SRUSite());
        else
            SetStatusPanel(0, table.FieldText(u"Z3950host"_s) + u'/' +
                                  table.FieldText(u"Z3950DB"_s) + u':' +
                                  table.FieldText(u"Z3950Port"_s));
    }
    RecordPage->ShowSiteLabel(u"  "_s + entry->HostName());
    ResultPage->ShowSite(u"  "_s + entry->HostName());

    if (!entry->Leader().isEmpty()) {
        RecordPage->ShowTypeAndLevel(rtl::CharAt(entry->Leader(), 7),
                                     rtl::CharAt(entry->Leader(), 8));
        RecordPage->ShowLeader(entry->Leader());
        ResultPage->EnableGridMenu(true);
        ui.aTranslitterate->setEnabled(true);
        ui.aCopyRecord->setEnabled(true);
    } else {
        RecordPage->ClearLeader();
        ResultPage->EnableGridMenu(false);
        ui.aCopyRecord->setEnabled(false);
    }

    // The site's profile is read once for a run of its entries, not at
    // every click.
    if (!Z3950->ProfileLoaded(entry->HostName())) {
        Z3950->LoadFromProfile(entry->HostName());
        // The profile's events may have changed the list.
        entry = Z3950->GetRecord(id - 1);
        if (!entry)
            return {};
    }
    QStringList lines;
    if (!Z3950->Scan) {
        // The selection's one reading of the entry.
        RecordCopy.Read(*entry);
        lines = RecordCopy.Lines();
        ShowCopy();
        LoadGrid(lines);
    }
    if (Z3950->DisplayOptions.contains(TZones::oCallNumber))
        RecordPage->ShowSiteLabel(RecordPage->SiteLabel() + u" ("_s + entry->CallNumber() + u')');

    TVikNotice &notice = *Z3950->Notice;
    const bool xmlSyntax = rtl::SameText(Z3950->PreferredSyntax, u"XML"_s) ||
                           rtl::SameText(Z3950->PreferredSyntax, u"OPAC"_s);
    const QStringList &copy = RecordCopy.Lines();
    if (xmlSyntax && !copy.isEmpty() && copy.first().startsWith(u'<')) {
        QStringList fromXml;
        Z3950->xmlToMarc(rtl::ListText(copy), fromXml);
        notice.setTextMARC(fromXml);
    } else if (notice.TextMARC() != copy) // shown again (a list rebuilt): parsed already
        notice.setTextMARC(copy);
    notice.SetLeader(entry->Leader());
    if (notice.TextISBD().isEmpty())
        notice.LoadTextISBD(TDisplayMode::Full);
    return lines;
}

void TfMain::SetReceivedText(const QStringList &lines)
{
    RecordCopy.Take(lines);
    ShowCopy();
}

void TfMain::ShowCopy()
{
    {
        // What the memo's change would do is done here once, the grid left
        // to the caller.
        ResultPage->ShowReceivedLines(RecordCopy.Lines());
    }
    ui.aCopyRecord->setEnabled(!RecordCopy.IsEmpty());
}

void TfMain::ShowReceived(const QStringList &lines)
{
    SetReceivedText(lines);
    LoadGrid(RecordCopy.Lines());
}

// ---------------------------------------------------------------------------
// Selecting the record into the record page

void TfMain::aSelectNoticeExecute(QObject *Sender)
{
    if (const TRecord *entry = Z3950->GetRecord(Z3950->ActiveRecord - 1))
        SelectRecord(entry->Lines(), Sender);
}

void TfMain::SelectRecord(const QStringList &receivedLines, QObject *Sender)
{
    const TRecord *entry = Z3950->GetRecord(Z3950->ActiveRecord - 1);
    if (!entry)
        return;
    TRecordPage &record = *RecordPage;
    // Whatever happens, the grid shows the record as received again. The
    // selection never writes the entry: it keeps its text as received
    // without being packed again.
    const auto always = qScopeGuard([this, &receivedLines] {
        fSelectionPending = false;
        for (QAction *action : {ui.aSelectNotice, ui.aGetHeadings, ui.aGoTo, ui.a001})
            action->setEnabled(false);
        ui.aDoubling->setEnabled(true);
        LoadGrid(receivedLines);
    });

    try {
        // 1. JSON
        // Decoded only as far as it is shown: the record's lines are the
        // selection's one decoding of the entry.
        const packedtexts::StoredText json = entry->stored(TRecord::Text::JSON);
        const qsizetype jsonLength = json.size();
        SRU->isJSON = jsonLength > 0;
        JsonPanel->ForgetWholeText();
        if (SRU->isJSON) {
            // The indented first part needs at most the limit of the text's
            // characters; twice as many cover blanks that the writing drops.
            recorddisplay::ShowJson(&record.JsonPane(),
                                    json.left(2 * TCustomNotice::MaxDisplayedText), jsonLength);
        } else {
            record.ClearJsonText();
        }
        record.MarkJsonTab(SRU->isJSON);

        // 2. The lines as the grid gives them back: the grid's own while it
        // holds an edit not saved yet, else the entry's put in the grid's
        // form without going through it.
        ExportCanceled = false;
        if (ui.aSaveRecord->isEnabled())
            LoadMemoResult();
        else
            SetReceivedText(TResultPage::GridFieldLines(receivedLines));

        // 3.
        if (RecordCopy.IsEmpty())
            return;
        if (!Z3950->CheckAuthority && record.AuthoritiesShown())
            record.ShowAuthorities(false);
        // A record cut for the display is not converted: the rules would run
        // on its first part.
        const bool cut = recorddisplay::ShowLines(&record.Memo(), RecordCopy.Lines());
        record.ShowSite(Z3950->HostName);
        cSite2Click();
        // A site without a profile was told by cSite2Click; there are no
        // rules to convert by.
        if (!cut && locateSite(*Z3950->Notice->CfgTable(), record.Site()))
            RecordEditing->TransformLines(recorddisplay::LinesAsShown(RecordCopy.Lines()), Sender);
        if (ExportCanceled)
            return;
        ui.aTransform->setEnabled(false);
        if (!record.Leader().isEmpty()) {
            Z3950->Notice->SetLeader(record.Leader());
            ResultPage->EnableGridMenu(true);
            ui.aTranslitterate->setEnabled(true);
            ui.aCopyRecord->setEnabled(true);
        }
        const QString &leader = Z3950->Notice->Leader();
        record.ShowTypeAndLevel(rtl::CharAt(leader, 7), rtl::CharAt(leader, 8));
        record.EnableTypeAndLevel(!Z3950->IsAuthority);
        if (Z3950->CheckAuthority)
            Authority->aAuthorityExecute([this] {
                RecordPage->ShowAuthorities(RecordPage->AuthorityList().topLevelItemCount() > 0);
            });
        LoadBrowser(false);
        ui.PControl->setCurrentWidget(RecordPage);
        repaint();
    } catch (const EDatabaseError &e) {
        ShowMyMessage(EscapeForMessage(e.message()));
    } catch (const EConvertError &e) {
        ShowMyMessage(EscapeForMessage(e.message()));
    } catch (const std::exception &e) {
        ShowMyMessage(EscapeForMessage(QString::fromUtf8(e.what())));
    }
}

void TfMain::cSite2Click()
{
    TVikNotice &notice = *Z3950->Notice;
    TClientDataSet &table = *notice.CfgTable();
    TRecordPage &record = *RecordPage;
    if (notice.FormatMarc == 5 && table.Active()) {
        SRU->URL = table.FieldText(u"URL"_s);
        const QString root = table.FieldText(u"XMLROOT"_s);
        const qsizetype equals = root.indexOf(u'=');
        if (equals >= 0)
            SRU->FullRecordID = rtl::Trim(root.mid(equals + 1));
    }
    notice.Clear();
    const QString site = record.Site();
    if (!locateSite(table, site)) {
        ShowMessage(MainText(u"IDS_112"_s) + u' ' + site);
        return;
    }
    const QString language = table.FieldText(u"Language"_s);
    const QString country = table.FieldText(u"Country"_s);
    record.SetLangAndCountry(language, country);
    notice.Lang = language;
    notice.Country = country;
    const QString format = table.FieldText(u"FORMAT"_s);
    notice.FormatMarc = TZ3950::FormatMarcOfProfile(format);
    QStringList keys;
    notice.LoadConfig(site, keys);
    const QString host = table.FieldText(u"Z3950HOST"_s);
    if (!host.isEmpty()) {
        SetStatusPanel(0, host + u'/' + table.FieldText(u"Z3950DB"_s) + u':' +
                              table.FieldText(u"Z3950PORT"_s));
        ui.aTransform->setEnabled(false);
    } else {
        if (format == u"0"_s)
            SetStatusPanel(0, StatusPanel(0) + MainText(u"IDS_77"_s));
        record.ResetTypeAndLevel();
        ui.aTransform->setEnabled(true);
    }
    record.ShowLangAndCountry(format == u"0"_s);
}

// ---------------------------------------------------------------------------
// The field grid

void TfMain::LoadGrid(const QStringList &S)
{
    ResultPage->LoadGrid(S, RecordCopy.Lines().size());
}

void TfMain::LoadMemoResult()
{
    // A grid showing a cut record holds only its first part.
    const std::optional<QStringList> lines = ResultPage->GridLines();
    if (!lines)
        return;
    RecordCopy.Change(*lines);
    ResultPage->SetReceivedText(RecordCopy.Text());
}

void TfMain::MResultChange()
{
    ui.aCopyRecord->setEnabled(!ResultPage->ReceivedText().isEmpty());
    LoadGrid(RecordCopy.Lines());
}

bool TfMain::AskOkNo(const QString &text, const QString &objectName)
{
    QMessageBox box(QMessageBox::Question, u"Halvik"_s, text, QMessageBox::NoButton, this);
    box.setObjectName(objectName);
    QPushButton *yes = box.addButton(u"Ok"_s, QMessageBox::YesRole);
    box.addButton(u"No"_s, QMessageBox::NoRole);
    box.exec();
    return box.clickedButton() == yes;
}

void TfMain::SGEditingDone()
{
    if (!ui.aSaveRecord->isEnabled() || fAskingSave)
        return;
    fAskingSave = true;
    const auto asked = qScopeGuard([this] { fAskingSave = false; });
    if (AskOkNo(MainText(u"IDS_124"_s), u"SaveQuestion"_s)) {
        aSaveRecordExecute();
    } else {
        ui.aSaveRecord->setEnabled(false);
        Navigate();
    }
}

void TfMain::aSaveRecordExecute()
{
    const QModelIndex focused = ResultPage->CurrentNode();
    if (!focused.isValid() || Z3950->ActiveRecord <= 0)
        return;
    if (recorddisplay::IsCut(&ResultPage->Grid())) {
        ui.aSaveRecord->setEnabled(false);
        return;
    }
    LoadMemoResult();
    TRecord *entry = Z3950->GetRecord(Z3950->ActiveRecord - 1);
    if (!entry)
        return;
    // Written only when the cataloguer changed the record: an entry saved
    // as it stands keeps its text as received.
    RecordCopy.WriteBack(*entry);
    ResultTree->FillNodeData(*entry, focused);
    const QString text = RecordCopy.Text();
    ResultPage->SetReceivedText(text);
    RecordPage->SetMarcText(text);
    ui.aSaveRecord->setEnabled(false);
}

void TfMain::aDeleteZoneExecute()
{
    QTableWidget *grid = &ResultPage->Grid();
    const int row = grid->currentRow();
    if (row <= 0 || recorddisplay::IsCut(grid))
        return;
    const QTableWidgetItem *tag = grid->item(row, 1);
    if (tag && tag->text() == u"008"_s) {
        ShowMessage(u"!!! Field 008"_s);
        return;
    }
    grid->removeRow(row);
    ui.aSaveRecord->setEnabled(true);
    SGEditingDone();
}

void TfMain::aCopyMarcGridExecute()
{
    QApplication::clipboard()->setText(ResultPage->ReceivedText());
}

// ---------------------------------------------------------------------------
// The HTML view and the MARC text

QStringList TfMain::SortedRecordLines(const QStringList &lines)
{
    return TEnrichment::SortedEntryLines(rtl::DistinctNonBlankLines(lines), false);
}

void TfMain::LoadBrowser(bool isXML)
{
    const QString received = ResultPage->ReceivedText();
    const QString memo = RecordPage->MarcText();
    if (received.isEmpty() && memo.isEmpty())
        return;
    ui.aSort->setEnabled(true);
    RecordPage->ShowTab(TRecordPage::TTab::Html);
    ui.PControl->setCurrentWidget(RecordPage);

    // A memo that shows a cut record leaves the cut to the view itself.
    QStringList lines = SortedRecordLines(
        recorddisplay::IsCut(&RecordPage->Memo()) ? RecordCopy.Lines() : memo.split(u'\n'));
    RecordPage->MarkHtmlCut(recorddisplay::TooLong(lines));
    QString rows;
    try {
        Z3950->Notice->MarcToHtm(lines, rows, false, false);
    } catch (const std::exception &e) {
        ShowMyMessage(EscapeForMessage(QString::fromUtf8(e.what())));
    }
    const QString page =
        u"<html><head>"
        u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"></head>"
        u"<body><table border=\"1\" cellspacing=\"0\" bordercolordark=\"white\" "
        u"bordercolorlight=\"black\">"_s +
        rows + u"</table></body></html>"_s;
    fRecordInBrowser = true;
    RecordPage->ShowHtml(page);
    if (isXML) {
        QString name = Z3950->Notice->FileName;
        if (name.endsWith(u".rec"_s))
            name = name.chopped(4) + u".xml"_s;
        const QString path = program::ResolveBareName(name);
        if (QFileInfo::exists(path)) {
            fRecordInBrowser = false;
            RecordPage->ShowHtmlFile(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        }
    }
}

void TfMain::EmptyBrowser()
{
    // Never left showing a record that is no longer current, whichever page
    // is shown.
    RecordPage->ClearHtml();
    fRecordInBrowser = false;
}
