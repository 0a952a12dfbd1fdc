// Moving from one entry of the result list to another, and the cover.

#include "mainwindow/CurrentRecord.h"

#include "gui/ShellOpen.h"
#include "mainwindow/CoverLoader.h"
#include "mainwindow/ResultTree.h"
#include "mainwindow/ResultTreePanel.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "mainwindow/uSearchPage.h"
#include "platform/ConvertError.h"
#include "platform/RtlText.h"
#include "search/uZ3950compo.h"

#include <QAction>
#include <QInputDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabWidget>
#include <QUrl>

using namespace Qt::StringLiterals;

// The cover loader calls back into CoverArrived, where the ticket decides whether the picture is
// still wanted.
TCurrentRecord::TCurrentRecord(TRecordPage &record, TResultPage &results, TSearchPage &search,
                               TZ3950 &z3950, TResultTreePanel &tree, QWidget &window,
                               QTabWidget &pages, const TActions &actions, TWindowHooks hooks,
                               THooks moves)
    : m_record(record)
    , m_results(results)
    , m_search(search)
    , m_z3950(z3950)
    , m_tree(tree)
    , m_parent(window)
    , m_pages(pages)
    , m_actions(actions)
    , m_window(std::move(hooks))
    , m_hooks(std::move(moves))
    , m_covers(std::make_unique<TCoverLoader>(
          [this](quint64 ticket, const QImage &image) { CoverArrived(ticket, image); }))
{
    connect(m_actions.aPrev, &QAction::triggered, this, &TCurrentRecord::aPrevExecute);
    connect(m_actions.aNext, &QAction::triggered, this, &TCurrentRecord::aNextExecute);
    connect(m_actions.aGoTo, &QAction::triggered, this, &TCurrentRecord::aGoToExecute);
    connect(&m_results, &TResultPage::navigateRequested, this, &TCurrentRecord::BNavClick);
    connect(&m_record, &TRecordPage::navigateRequested, this, &TCurrentRecord::BNavClick);
    // An upward move counts for the move it starts only.
    TResultTreeView *view = &m_results.Tree();
    // Set on each key press and cleared once the tree has handled it, so only the move that key
    // starts sees it.
    connect(view, &TResultTreeView::keyPressed, this, [this](int key) { up = key == Qt::Key_Up; });
    connect(view, &TResultTreeView::keyHandled, this, [this] { up = false; });
    connect(&m_results, &TResultPage::coverDoubleClicked, this, &TCurrentRecord::IMGDblClick);
}

TCurrentRecord::~TCurrentRecord() = default;

void TCurrentRecord::aPrevExecute()
{
    m_actions.aSaveRecord->setEnabled(false);
    AmazonImgChecked = false;
    if (m_z3950.ActiveRecord > 1)
        --m_z3950.ActiveRecord;
    // At the first entry both previous buttons are disabled; ActiveRecord never goes below 1 here.
    if (m_z3950.ActiveRecord == 1) {
        m_results.EnablePrior(false);
        m_record.EnablePrior(false);
    }
    TResultTreeView *tree = &m_results.Tree();
    TResultTreeModel *model = m_tree.TTWModel();
    const QModelIndex focused = tree->currentIndex();
    if (focused.isValid()) {
        QModelIndex before = model->PreviousNode(focused);
        // When the previous node has children, one more step back is taken; if there is none, the
        // current node stays, but the click still reloads it.
        if (model->rowCount(before) > 0)
            before = model->PreviousNode(before);
        if (before.isValid())
            tree->setCurrentIndex(before);
        m_tree.TTWClick();
    }
    if (m_pages.currentWidget() == &m_search)
        m_pages.setCurrentWidget(&m_record);
}

void TCurrentRecord::aNextExecute()
{
    QWidget *sections = &m_record.AuthorityList();
    const bool authorities = m_record.AuthoritiesShown();
    if (authorities)
        sections->hide();
    // The authority list is hidden during the move and shown again on every way out of this
    // method.
    const auto restore = qScopeGuard([sections, authorities] {
        if (authorities)
            sections->show();
    });
    m_actions.aSaveRecord->setEnabled(false);
    AmazonImgChecked = false;
    // An unsigned comparison: with 20 results, ActiveRecord 20 stays 20 rather than going to 21.
    if (quint32(m_z3950.ActiveRecord) >= m_z3950.SetRecordCount)
        m_z3950.ActiveRecord = int(m_z3950.SetRecordCount);
    else
        ++m_z3950.ActiveRecord;
    TResultTreeView *tree = &m_results.Tree();
    const QModelIndex focused = tree->currentIndex();
    if (focused.isValid()) {
        const QModelIndex next = m_tree.TTWModel()->NextNode(focused);
        if (next.isValid())
            tree->setCurrentIndex(next);
        m_tree.TTWClick();
    }
    if (m_pages.currentWidget() == &m_search)
        m_pages.setCurrentWidget(&m_record);
}

void TCurrentRecord::BNavClick(bool forward)
{
    if (m_results.isVisible())
        m_results.FocusTree();
    m_record.ClearAuthorityMessage();
    // The authorities are cleared unless they are shown and CheckAuthority is off; in that case
    // they are only hidden.
    if (!m_record.AuthoritiesShown() || m_z3950.CheckAuthority)
        m_record.ClearAuthorities();
    else
        m_record.ShowAuthorities(false);
    // The direction holds for this move only and is reset once it is done.
    up = !forward;
    if (forward)
        aNextExecute();
    else
        aPrevExecute();
    up = false;
}

void TCurrentRecord::aGoToExecute()
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(&m_parent, MainText(u"IDS_5601"_s), MainText(u"IDS_5602"_s),
                              QLineEdit::Normal, QString(), &ok);
    if (ok)
        GoToRecord(text);
}

void TCurrentRecord::GoToRecord(const QString &text)
{
    int number = 0;
    try {
        number = rtl::StrToInt(text);
    } catch (const EConvertError &e) {
        m_window.ShowMyMessage(TfMain::EscapeForMessage(e.message()));
        return;
    }
    TResultTreeModel *model = m_tree.TTWModel();
    // A linear search by the entry's Index. With no match, nothing changes and no message is
    // shown.
    for (QModelIndex node = model->FirstNode(); node.isValid(); node = model->NextNode(node)) {
        if (model->Data(node)->Index != number)
            continue;
        m_z3950.ActiveRecord = number;
        m_results.SetCurrentNode(node);
        m_tree.TTWClick();
        return;
    }
}

void TCurrentRecord::LoadCoverImage(const QString &address)
{
    m_results.SetCoverAddress(address);
    // Each load takes a new ticket, so an earlier cover still on its way is dropped when it
    // arrives. The proxy is read again each time so settings changes apply. A non-http address is
    // shown but fetches nothing.
    const quint64 ticket = ++m_coverTicket;
    m_covers->SetProxy(m_z3950.Proxy.ForHttp());
    m_covers->Fetch(ticket, address);
}

void TCurrentRecord::HideCover()
{
    m_results.HideCover();
    // Moving the ticket on, without any new request, is enough to make an answer already under way
    // be ignored.
    ++m_coverTicket;
}

void TCurrentRecord::StopCovers()
{
    m_covers->Stop();
}

void TCurrentRecord::CoverArrived(quint64 ticket, const QImage &image)
{
    // A picture for an entry that is no longer current is dropped.
    if (ticket != m_coverTicket || image.isNull())
        return;
    m_results.ShowCover(image);
}

void TCurrentRecord::IMGDblClick()
{
    const QString address = m_results.CoverAddress();
    // Addresses from records open outside only on the web.
    if (TCoverLoader::IsFetchable(address))
        ShellOpen(QUrl(address));
}
