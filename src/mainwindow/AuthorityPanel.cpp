// The authority control of the record page: the Z39.50 check of MemoX's
// headings, a candidate applied by a double-click, a replaced line restored
// from the menu, and the web check of the name headings.

#include "mainwindow/AuthorityPanel.h"

#include "mainwindow/RecordDisplay.h"
#include "mainwindow/uCheckAuthorities.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "platform/RtlText.h"
#include "record/nubUtils.h"
#include "search/uZ3950compo.h"

#include <QMenu>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// The marks of sections and candidates, kept in their items.
enum TAuthorityMark { NoMark, Searched, Matched, Identical };
// Each item's TAuthorityMark is kept under this role. The context menu only looks for a kept line
// when a candidate's section is marked. Candidates carry Identical or NoMark.
constexpr int kMarkRole = Qt::UserRole;
// A section's line index, and its line as MemoX holds it since the check
// (what a replacement or a restore expects to find there).
constexpr int kLineIndexRole = Qt::UserRole + 1;
// ShowAuthority sets this role from the lines taken before the look-up. A replacement or a restore
// writes its new line here, so the next change of the same section compares against what MemoX now
// holds.
constexpr int kLineRole = Qt::UserRole + 2;

// Split on '\n' so that list index i is the document's block number i, as ReplaceMemoXLine finds
// it with findBlockByNumber.
QStringList memoLines(const QPlainTextEdit *memo)
{
    return memo->toPlainText().split(u'\n');
}

// A mark's picture, in the style the section list is drawn in.
QIcon markIcon(const TRecordPage &record, QStyle::StandardPixmap which)
{
    return record.AuthorityList().style()->standardIcon(which);
}

} // namespace

// The worker exists before SetUpAuthority runs, so every handler connected there can ask it
// whether a look-up is under way.
TAuthorityPanel::TAuthorityPanel(TRecordPage &record, TZ3950 &z3950, TZ3950 &za, QTabWidget &pages,
                                 QAction &check, QAction &webCheck, TWindowHooks window,
                                 THooks hooks)
    : m_record(record)
    , m_z3950(z3950)
    , m_za(za)
    , m_pages(pages)
    , m_window(std::move(window))
    , m_hooks(std::move(hooks))
    , fAuthorityWorker(std::make_unique<authority::TAuthorityWorker>())
{
    SetUpAuthority(check, webCheck);
}

void TAuthorityPanel::SetUpAuthority(QAction &check, QAction &webCheck)
{
    QTreeWidget *sections = &m_record.AuthorityList();
    // With a current entry and another page shown, the entry is selected into the record page
    // first. When CheckAuthority is set, that selection has already run the check, so a second run
    // is skipped.
    connect(&check, &QAction::triggered, this, [this] {
        // Asked from another page: the current entry goes to the record
        // page first, where the panel shows what the check finds.
        if (m_pages.currentWidget() != &m_record && m_z3950.GetRecord(m_z3950.ActiveRecord - 1)) {
            m_hooks.SelectRecord();
            // The selection ran the check already when the option is on.
            if (m_z3950.CheckAuthority)
                return;
        }
        aAuthorityExecute();
    });
    connect(&webCheck, &QAction::triggered, this, &TAuthorityPanel::BAuthorityClick);
    // A section itself has no parent and is ignored here. Only a candidate is applied, by its
    // section's top-level index and its own child index.
    connect(sections, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        QTreeWidgetItem *section = item ? item->parent() : nullptr;
        if (section)
            RestoreAuthority(m_record.AuthorityList().indexOfTopLevelItem(section),
                             section->indexOfChild(item));
    });
    connect(sections, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        m_record.ClearAuthorityMessage();
        // A candidate whose text holds "-->" only shows why it cannot be used. RestoreAuthority
        // refuses the same kind of item.
        if (item->parent() && item->text(0).contains(u"-->"_s))
            m_record.ShowAuthorityMessage(item->text(0) + u": "_s + m_hooks.MainText(u"IDS_120"_s),
                                          Qt::red);
    });
    // One section open at a time.
    connect(sections, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *expanded) {
        QTreeWidget *list = &m_record.AuthorityList();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i) != expanded)
                list->topLevelItem(i)->setExpanded(false);
        m_record.ClearAuthorityMessage();
    });
    // The menu opens only over a candidate and makes it the current item, since Rtablir1Click
    // works on the current item.
    connect(sections, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QTreeWidget *list = &m_record.AuthorityList();
        QTreeWidgetItem *item = list->itemAt(pos);
        if (!item || !item->parent())
            return;
        list->setCurrentItem(item);
        // The line the restore would bring back, as the menu tells it.
        QString caption = m_hooks.MainText(u"IDS_4310"_s);
        // For a marked section, the Caddy entry whose "index@" prefix matches the first
        // candidate's line index is shown after the restore text. For example, "12@700 ..." with
        // prefix "12@" adds "700 ..." to the caption.
        if (item->data(0, kMarkRole).toInt() != NoMark) {
            const QString prefix =
                QString::number(AuthorityLineIndex(item->parent()->child(0))) + u'@';
            for (const QString &entry : std::as_const(m_za.Caddy))
                if (entry.startsWith(prefix)) {
                    caption = m_hooks.MainText(u"IDS_4309"_s) + entry.mid(prefix.size());
                    break;
                }
        }
        QMenu menu(list);
        menu.setObjectName(u"PopupAuthority"_s);
        QAction *restore = menu.addAction(caption);
        restore->setObjectName(u"IDS_4309"_s);
        connect(restore, &QAction::triggered, this, &TAuthorityPanel::Rtablir1Click);
        menu.exec(list->viewport()->mapToGlobal(pos));
    });
}

bool TAuthorityPanel::AuthorityBusy() const
{
    return fAuthorityWorker->Busy();
}

authority::TSettings TAuthorityPanel::AuthoritySettings() const
{
    return authority::SettingsOf(m_z3950);
}

// The number after the last '@'. For "Smith, John@12" this gives 12. A null item, or text with no
// '@' (mid(0) gives the whole text, which is no number), gives 0.
int TAuthorityPanel::AuthorityLineIndex(const QTreeWidgetItem *item)
{
    if (!item)
        return 0;
    const QString text = item->text(0);
    return text.mid(text.lastIndexOf(u'@') + 1).toInt();
}

// The text before the last '@', or the whole text when there is none. For "Smith, John@12" this
// gives "Smith, John".
QString TAuthorityPanel::AuthorityCandidate(const QTreeWidgetItem *item)
{
    const QString text = item->text(0);
    const qsizetype at = text.lastIndexOf(u'@');
    return at < 0 ? text : text.left(at);
}

// Only Matched gets the apply picture. Any other mark, such as Searched, gets the contents-view
// picture.
void TAuthorityPanel::MarkAuthoritySection(QTreeWidgetItem *section, int mark)
{
    section->setData(0, kMarkRole, mark);
    section->setIcon(0, markIcon(m_record, mark == Matched ? QStyle::SP_DialogApplyButton
                                                           : QStyle::SP_FileDialogContentsView));
}

// The block's whole text, from its start to its end, is selected and overwritten, so the line's
// number of blocks stays the same. False leaves MemoX untouched.
bool TAuthorityPanel::ReplaceMemoXLine(int index, const QString &expected, const QString &line)
{
    QPlainTextEdit *memo = &m_record.Memo();
    const QTextBlock block = memo->document()->findBlockByNumber(index);
    // The cataloguer may have edited the record since the check: a line
    // that is no longer the one looked up is not overwritten.
    if (!block.isValid() || block.text() != expected || recorddisplay::IsCut(memo))
        return false;
    // Through a cursor, so that the cataloguer can undo it.
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(line);
    return true;
}

// The status text in panel 3 is cleared by done, on every path that starts a check. When the
// worker is busy, then runs at once and the panel keeps its sections. When MemoX is cut, nothing
// is looked up and nothing is shown.
void TAuthorityPanel::aAuthorityExecute(const std::function<void()> &then)
{
    // A look-up under way still answers for the sections listed now.
    if (fAuthorityWorker->Busy()) {
        if (then)
            then();
        return;
    }
    m_window.SetStatusPanel(3, m_hooks.MainText(u"IDS_4305"_s));
    m_record.ClearAuthorities();
    const auto done = [this, then] {
        m_window.SetStatusPanel(3, QString());
        if (then)
            then();
    };
    QPlainTextEdit *memo = &m_record.Memo();
    if (!recorddisplay::IsCut(memo) && authority::HasHeadings(memoLines(memo))) {
        ShowAuthority(done);
        return;
    }
    if (!recorddisplay::IsCut(memo)) {
        // The panel says why it lists nothing.
        m_record.ShowAuthorityMessage(m_hooks.MainText(u"IDS_5802"_s), Qt::darkBlue);
        m_record.ShowAuthorities(true);
    }
    done();
}

// Caddy is emptied at each new check. A line replaced under an earlier check can no longer be
// restored from the menu.
void TAuthorityPanel::ShowAuthority(const std::function<void()> &then)
{
    if (fAuthorityWorker->Busy()) {
        if (then)
            then();
        return;
    }
    m_record.SetAuthorityTitle(u"Index "_s + m_z3950.AuthorityScanSite);
    m_record.ClearAuthorityMessage();
    m_za.Caddy.clear();
    m_window.SetBusyCursor(true);
    const QStringList lines = memoLines(&m_record.Memo());
    const authority::TSettings settings = AuthoritySettings();
    // The result is shared between the worker's job and the finishing handler. The job writes it
    // and the handler reads it once the look-up has ended.
    auto result = std::make_shared<authority::TCheckResult>();
    // The panel is filled once the look-up has ended: this handler returns
    // meanwhile, and the window goes on taking clicks and keys.
    fAuthorityWorker->Start(
        [result, lines, settings](const std::atomic<bool> *cancel) {
            *result = authority::CheckHeadings(lines, settings, cancel);
        },
        [this, result, lines, then] {
            // The lines captured before the look-up give each section its expected line, even if
            // MemoX was edited meanwhile. ReplaceMemoXLine then refuses a line that changed.
            QTreeWidget *list = &m_record.AuthorityList();
            list->clear();
            for (const authority::TSection &found : std::as_const(result->Sections)) {
                auto *section = new QTreeWidgetItem(list, QStringList{found.Caption});
                section->setData(0, kLineIndexRole, found.LineIndex);
                section->setData(0, kLineRole, lines.value(found.LineIndex));
                section->setToolTip(0, found.Caption);
                if (found.Searched || found.Matched)
                    MarkAuthoritySection(section, found.Matched ? Matched : Searched);
                for (qsizetype i = 0; i < found.Candidates.size(); ++i) {
                    auto *candidate =
                        new QTreeWidgetItem(section, QStringList{found.Candidates.at(i)});
                    // found.Identical is compared with each candidate's position. A value matching
                    // no position marks no candidate as identical.
                    const bool identical = i == found.Identical;
                    candidate->setData(0, kMarkRole, identical ? Identical : NoMark);
                    if (identical)
                        candidate->setIcon(0, markIcon(m_record, QStyle::SP_DialogYesButton));
                }
            }
            // Two messages of the check are recognised by their text and shown with the authority
            // site named. Any other message is shown only when Error is set.
            if (result->Message == QString::fromUtf16(authority::NoProfile))
                m_record.ShowAuthorityMessage(
                    m_hooks.MainText(u"IDS_4306"_s).arg(m_z3950.AuthorityScanSite), Qt::red);
            else if (result->Message == QString::fromUtf16(authority::NotZ3950))
                m_record.ShowAuthorityMessage(
                    m_hooks.MainText(u"IDS_4307"_s).arg(m_z3950.AuthorityScanSite), Qt::red);
            else if (result->Error)
                m_record.ShowAuthorityMessage(result->Message, Qt::red);
            m_record.ShowAuthorities(true);
            m_window.SetBusyCursor(false);
            if (then)
                then();
        });
}

// The section and candidate are found by position. A busy worker or a position outside the list
// does nothing.
void TAuthorityPanel::RestoreAuthority(int SectionIdx, int subitemidx)
{
    QTreeWidget *list = &m_record.AuthorityList();
    QTreeWidgetItem *section = list->topLevelItem(SectionIdx);
    QTreeWidgetItem *item = section ? section->child(subitemidx) : nullptr;
    if (!item || fAuthorityWorker->Busy())
        return;
    m_record.ClearAuthorityMessage();
    if (item->text(0).startsWith(u"-->"_s)) {
        m_record.ShowAuthorityMessage(item->text(0) + u": "_s + m_hooks.MainText(u"IDS_120"_s),
                                      Qt::red);
        return;
    }
    m_record.ShowAuthorityMessage(m_hooks.MainText(u"IDS_119"_s), QColor(Qt::darkBlue));
    // Everything the finishing handler needs is copied now: the line index from the candidate's
    // "@index", its text, the section's expected line and its tag.
    const int index = AuthorityLineIndex(item);
    const QString itemText = item->text(0);
    const QString candidate = AuthorityCandidate(item);
    const QString expected = section->data(0, kLineRole).toString();
    // The expected line's first three characters are its tag. IsTitleTag on it chooses how the
    // candidate is looked up and how the line is rebuilt.
    const QString tag = expected.left(3);
    const authority::TSettings settings = AuthoritySettings();
    auto lookup = std::make_shared<authority::TCandidateLookup>();
    m_window.SetBusyCursor(true);
    fAuthorityWorker->Start(
        [lookup, candidate, tag, settings](const std::atomic<bool> *cancel) {
            *lookup = authority::LookUpCandidate(candidate, authority::IsTitleTag(tag), tag,
                                                 settings, cancel);
        },
        [this, lookup, SectionIdx, subitemidx, index, itemText, candidate, expected, tag] {
            m_window.SetBusyCursor(false);
            // Events ran during the look-up: a new search or check may have rebuilt
            // the list. The items are found again, and a list that no longer holds
            // them takes nothing from this look-up.
            QTreeWidgetItem *section = m_record.AuthorityList().topLevelItem(SectionIdx);
            QTreeWidgetItem *item = section ? section->child(subitemidx) : nullptr;
            if (!item || item->text(0) != itemText ||
                section->data(0, kLineRole).toString() != expected) {
                m_record.ClearAuthorityMessage();
                return;
            }
            if (lookup->Aligned.isEmpty() || lookup->AuthorityLine.isEmpty() || index <= 0) {
                m_record.ShowAuthorityMessage(lookup->Error.isEmpty()
                                                  ? m_hooks.MainText(u"IDS_117"_s)
                                                  : u"Z39.50 : "_s + lookup->Error,
                                              Qt::red);
                return;
            }
            const QString line = authority::ReplacedLine(expected, lookup->AuthorityLine,
                                                         authority::IsTitleTag(tag));
            if (!ReplaceMemoXLine(index, expected, line)) {
                m_record.ShowAuthorityMessage(m_hooks.MainText(u"IDS_4308"_s), Qt::red);
                return;
            }
            // The line as it was, once: restoring brings back the record's own line.
            if (!m_za.Caddy.join(u"\r\n"_s).contains(expected))
                m_za.Caddy.append(QString::number(index) + u'@' + expected);
            section->setData(0, kLineRole, line);
            section->setText(0, tag + u' ' + candidate);
            MarkAuthoritySection(section, Matched);
            // After the change, the applied candidate is the only one marked identical. Every
            // other candidate loses its mark and picture.
            for (int i = 0; i < section->childCount(); ++i) {
                QTreeWidgetItem *child = section->child(i);
                child->setData(0, kMarkRole, child == item ? Identical : NoMark);
                child->setIcon(0, child == item ? markIcon(m_record, QStyle::SP_DialogYesButton)
                                                : QIcon());
            }
            m_record.ShowAuthorityMessage(m_hooks.MainText(u"IDS_118"_s), QColor(Qt::darkBlue));
            m_hooks.LoadBrowser();
        });
}

// The kept line is found by the current candidate's own line index. It is written back only while
// MemoX still holds the section's current line.
void TAuthorityPanel::Rtablir1Click()
{
    if (m_za.Caddy.isEmpty()) {
        m_window.ShowMyMessage(m_hooks.MainText(u"IDS_121"_s));
        return;
    }
    QTreeWidgetItem *item = m_record.AuthorityList().currentItem();
    QTreeWidgetItem *section = item ? item->parent() : nullptr;
    if (!section) {
        m_window.ShowMyMessage(m_hooks.MainText(u"IDS_122"_s));
        return;
    }
    const int index = AuthorityLineIndex(item);
    const QString prefix = QString::number(index) + u'@';
    QString kept;
    bool found = false;
    for (const QString &entry : std::as_const(m_za.Caddy))
        if (entry.startsWith(prefix)) {
            kept = entry.mid(prefix.size());
            found = true;
            break;
        }
    if (!found) {
        m_window.ShowMyMessage(m_hooks.MainText(u"IDS_121"_s));
        return;
    }
    if (!ReplaceMemoXLine(index, section->data(0, kLineRole).toString(), kept)) {
        m_record.ShowAuthorityMessage(m_hooks.MainText(u"IDS_4308"_s), Qt::red);
        return;
    }
    section->setData(0, kLineRole, kept);
    // The caption is rebuilt as tag, blank, and the kept line's text that rtl::CopyFrom gives from
    // position 8, without its subfield codes.
    const QString caption = kept.left(3) + u' ' + StripSubfieldCodes(rtl::CopyFrom(kept, 8));
    section->setText(0, caption);
    MarkAuthoritySection(section, Matched);
    item->setData(0, kMarkRole, NoMark);
    item->setIcon(0, QIcon());
    for (int i = 0; i < section->childCount(); ++i) {
        QTreeWidgetItem *child = section->child(i);
        // The candidates whose text equals the caption after its tag and blank are marked
        // identical again. Several candidates can match.
        if (AuthorityCandidate(child) == caption.mid(4)) {
            child->setData(0, kMarkRole, Identical);
            child->setIcon(0, markIcon(m_record, QStyle::SP_DialogYesButton));
        }
    }
    m_hooks.LoadBrowser();
}

void TAuthorityPanel::BAuthorityClick()
{
    SearchAuthorities(m_z3950.AuthorityScanSite);
}

// An empty MemoX gets a message. A busy worker or a cut record returns without one.
void TAuthorityPanel::SearchAuthorities(const QString &Site)
{
    QPlainTextEdit *memo = &m_record.Memo();
    if (rtl::Trim(memo->toPlainText()).isEmpty()) {
        m_window.ShowMyMessage(m_hooks.MainText(u"IDS_4311"_s));
        return;
    }
    if (fAuthorityWorker->Busy() || recorddisplay::IsCut(memo))
        return;
    TFCheckAuthorities *window = m_hooks.CandidatesWindow();
    const QStringList lines = memoLines(memo);
    const authority::TSettings settings = AuthoritySettings();
    // A check that opens the window starts unfiltered, as the window shows.
    if (!window->isVisible())
        window->SetFiltered(false);
    const bool filter = window->Filtered();
    auto check = std::make_shared<authority::TWebCheck>();
    m_window.SetBusyCursor(true);
    fAuthorityWorker->Start(
        [check, lines, Site, filter, settings](const std::atomic<bool> *cancel) {
            *check = authority::SearchAuthorities(lines, Site, filter, settings, cancel);
        },
        [this, check, lines, Site] {
            m_window.SetBusyCursor(false);
            ShowWebCheck(*check, lines, Site);
        });
}

// With no site, nothing else happens. Errors are shown but the rows still fill the window.
void TAuthorityPanel::ShowWebCheck(const authority::TWebCheck &check, const QStringList &lines,
                                   const QString &Site)
{
    TFCheckAuthorities *window = m_hooks.CandidatesWindow();
    if (check.NoSite) {
        m_window.ShowMyMessage(TfMain::EscapeForMessage(m_hooks.MainText(u"IDS_4312"_s).arg(Site)));
        return;
    }
    if (!check.Errors.isEmpty())
        m_window.ShowMyMessage(TfMain::EscapeForMessage(check.Errors.join(u'\n')));
    // fWebCheckLines is the lines the search used. OnChange compares each replacement with it and
    // updates it, so a second change of the same line expects the first change's text.
    fWebCheckLines = lines;
    // The window's own search calls back here with the site it names, which replaces the window's
    // rows.
    window->OnSearch = [this](const QString &site) { SearchAuthorities(site); };
    window->OnChange = [this](int index, const QString &heading, const QString &identifier,
                              const QString &relator) {
        const QString expected = fWebCheckLines.value(index);
        const QString line = authority::CandidateLine(expected, heading, identifier, relator);
        if (!ReplaceMemoXLine(index, expected, line)) {
            m_window.ShowMyMessage(TfMain::EscapeForMessage(m_hooks.MainText(u"IDS_4308"_s)));
            return false;
        }
        fWebCheckLines[index] = line;
        m_hooks.LoadBrowser();
        return true;
    };
    window->ShowSite(Site);
    window->ClearGrid();
    for (const authority::TWebRow &row : std::as_const(check.Rows)) {
        if (row.IsRecord)
            window->AddRecordRow(row.Line);
        else
            window->AddCandidateRow(row.Line, row.LineIndex);
    }
    // With no rows, the window is not opened. When it is already shown, its grid was refilled in
    // place. Otherwise exec shows it modally.
    if (check.Rows.isEmpty()) {
        m_window.ShowMyMessage(u"Authority to check : 0"_s);
        return;
    }
    if (!window->isVisible())
        window->exec();
}
