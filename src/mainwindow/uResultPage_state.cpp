// What the main window asks of the list page: its tree, the current entry's
// panels, its switches and buttons.

#include "mainwindow/uResultPage.h"

#include "mainwindow/RecordDisplay.h"
#include "mainwindow/ResultTree.h"

#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QSignalBlocker>

using namespace Qt::StringLiterals;

// Each button takes its action as its default action, so it shows the action's text and icon,
// follows its enabled state and triggers it when clicked.
void TResultPage::SetActions(const TActions &actions)
{
    ui.BSelectNotice->setDefaultAction(actions.selectNotice);
    ui.BGoTo->setDefaultAction(actions.goTo);
    ui.BSaveRecord->setDefaultAction(actions.copyRecord);
    ui.BIndex->setDefaultAction(actions.createIndex);
    ui.BPrint->setDefaultAction(actions.print);
    ui.BExport->setDefaultAction(actions.exportResults);
    ui.BGoogle->setDefaultAction(actions.googleDatas);
}

// The tree asks for its menu through customContextMenuRequested. The point comes in viewport
// coordinates and is mapped to the screen for popup. Using menu as the connection's context drops
// the connection when the menu is destroyed.
void TResultPage::SetTreeMenu(QMenu *menu)
{
    ui.TTW->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui.TTW, &QWidget::customContextMenuRequested, menu,
            [this, menu](const QPoint &at) { menu->popup(ui.TTW->viewport()->mapToGlobal(at)); });
}

// The same menu serves the button beside the grid and a right click on the grid itself.
void TResultPage::SetGridMenu(QMenu *menu)
{
    ui.bGridMenu->setMenu(menu);
    ui.SG->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui.SG, &QWidget::customContextMenuRequested, menu,
            [this, menu](const QPoint &at) { menu->popup(ui.SG->mapToGlobal(at)); });
}

void TResultPage::SetGoogleMenu(QMenu *menu)
{
    ui.BGoogle->setMenu(menu);
}

QMenu *TResultPage::GridMenu() const
{
    return ui.bGridMenu->menu();
}

TResultTreeView &TResultPage::Tree() const
{
    return *ui.TTW;
}

TResultTreeModel *TResultPage::Model() const
{
    return ui.TTW->Model();
}

QModelIndex TResultPage::CurrentNode() const
{
    return ui.TTW->currentIndex();
}

void TResultPage::SetCurrentNode(const QModelIndex &node)
{
    ui.TTW->setCurrentIndex(node);
}

void TResultPage::ClearTree()
{
    ui.TTW->clear();
}

void TResultPage::FocusTree()
{
    ui.TTW->setFocus();
}

// Updates stay off while every node opens or closes, so the tree repaints once when they come back
// on rather than once for each node.
void TResultPage::ExpandTree(bool expand)
{
    TResultTreeView *tree = ui.TTW;
    tree->setUpdatesEnabled(false);
    if (expand)
        tree->expandAll();
    else
        tree->collapseAll();
    tree->setUpdatesEnabled(true);
}

QTableWidget &TResultPage::Grid() const
{
    return *ui.SG;
}

// clearContents removes the items of every row, row 0 included. Two rows then remain: row 0 and
// one empty row.
void TResultPage::ClearGrid()
{
    ui.SG->clearContents();
    ui.SG->setRowCount(2);
}

QString TResultPage::ReceivedText() const
{
    return ui.MResultRec->toPlainText();
}

// Unlike ShowReceivedLines, this emits receivedTextChanged through the text edit's textChanged
// connection.
void TResultPage::SetReceivedText(const QString &text)
{
    ui.MResultRec->setPlainText(text);
}

void TResultPage::ShowReceivedLines(const QStringList &lines)
{
    // The blocker keeps textChanged, and so receivedTextChanged, from firing while the lines are
    // shown. It unblocks on return.
    const QSignalBlocker blocker(ui.MResultRec);
    recorddisplay::ShowLines(ui.MResultRec, lines);
}

void TResultPage::AppendReceivedText(const QString &text)
{
    ui.MResultRec->appendPlainText(text);
}

void TResultPage::ClearReceivedText()
{
    ui.MResultRec->clear();
}

void TResultPage::ShowISBD(const QString &text, qsizetype wholeLength)
{
    recorddisplay::Show(ui.MISBD, text, wholeLength);
}

void TResultPage::SetISBD(const QString &text)
{
    ui.MISBD->setPlainText(text);
}

void TResultPage::AppendISBD(const QString &text)
{
    ui.MISBD->appendPlainText(text);
}

void TResultPage::ClearISBD()
{
    ui.MISBD->clear();
}

QString TResultPage::CoverAddress() const
{
    return ui.IMG->toolTip();
}

// The address is stored as the picture's tooltip, where CoverAddress reads it back.
void TResultPage::SetCoverAddress(const QString &address)
{
    ui.IMG->setToolTip(address);
}

void TResultPage::ShowCover(const QImage &image)
{
    // The image is fitted inside 160 by 220, keeping its shape: a 320 by 880 image becomes 80 by
    // 220. The label is shown again, since HideCover may have hidden it.
    ui.IMG->setPixmap(QPixmap::fromImage(
        image.scaled(QSize(160, 220), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    ui.IMG->show();
}

void TResultPage::HideCover()
{
    ui.IMG->hide();
}

void TResultPage::ShowCount(const QString &count)
{
    ui.lCount->setText(count);
}

QString TResultPage::SiteShown() const
{
    return ui.LSmSite->text();
}

void TResultPage::ShowSite(const QString &site)
{
    ui.LSmSite->setText(site);
}

void TResultPage::SetTextsFont(const QFont &font)
{
    // The received text takes its font from both this and SetRecordFont, so whichever is called
    // later decides its font.
    ui.MResultRec->setFont(font);
    ui.MISBD->setFont(font);
}

void TResultPage::SetRecordFont(const QFont &font)
{
    ui.SG->setFont(font);
    ui.MResultRec->setFont(font);
}

bool TResultPage::FacetsChecked() const
{
    return ui.cFilterResult->isChecked();
}

void TResultPage::SetFacetsChecked(bool on)
{
    // The blocker keeps facetsToggled from being emitted for a change the window makes itself.
    const QSignalBlocker blocker(ui.cFilterResult);
    ui.cFilterResult->setChecked(on);
}

bool TResultPage::WordAsMarcTable() const
{
    return ui.CMarc->isChecked();
}

void TResultPage::SetGoogleChecked(bool on)
{
    // setChecked emits no clicked, so googleCheckClicked is not raised here and no blocker is
    // needed.
    ui.cGoogleCheck->setChecked(on);
}

void TResultPage::EnablePrior(bool on)
{
    ui.BNavPrior->setEnabled(on);
}

void TResultPage::EnableNext(bool on)
{
    ui.BNavNext->setEnabled(on);
}

void TResultPage::EnableFacetsButton(bool on)
{
    ui.BShowFacets->setEnabled(on);
}

void TResultPage::EnableGridMenu(bool on)
{
    ui.bGridMenu->setEnabled(on);
}

void TResultPage::EnableResultButtons(bool on)
{
    ui.BDeploy->setEnabled(on);
    ui.BDouble->setEnabled(on);
}
