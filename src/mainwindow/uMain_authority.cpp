// The Z39.50 authority check of the record page: the headings of MemoX
// looked up in the authority site on the lookups' own thread, the
// candidates in the panel's section list LBA, a candidate applied by a
// double-click and a replaced line restored from the menu.

#include "mainwindow/uMain.h"

#include "mainwindow/RecordDisplay.h"
#include "mainwindow/uCheckAuthorities.h"
#include "mainwindow/uRecordPage.h"
#include "platform/RtlText.h"
#include "record/nubUtils.h"
#include "search/uZ3950compo.h"

#include <QMenu>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// The marks of sections and candidates, kept in their items.
enum TAuthorityMark { NoMark, Searched, Matched, Identical };
constexpr int kMarkRole = Qt::UserRole;
// A section's line index, and its line as MemoX holds it since the check
// (what a replacement or a restore expects to find there).
constexpr int kLineIndexRole = Qt::UserRole + 1;
constexpr int kLineRole = Qt::UserRole + 2;

// The lines are split on "\n" alone, so entry i is the text of block i of the memo's document, the
// numbering ReplaceMemoXLine looks up with findBlockByNumber; an empty memo gives a list holding
// one empty string.
QStringList memoLines(const QPlainTextEdit *memo)
{
    return memo->toPlainText().split(u'\n');
}

} // namespace

// Makes the worker that runs each look-up off the window's thread, then wires the actions and the
// section list; it dereferences RecordPage, so the record page must exist before it runs.
void TfMain::SetUpAuthority()
{
    fAuthorityWorker = std::make_unique<authority::TAuthorityWorker>();
    QTreeWidget *sections = &RecordPage->AuthorityList();
    connect(ui.aAuthority, &QAction::triggered, this, [this] {
        // Asked from another page: the current entry goes to the record
        // page first, where the panel shows what the check finds.
        if (ui.PControl->currentWidget() != RecordPage &&
            Z3950->GetRecord(Z3950->ActiveRecord - 1)) {
            aSelectNoticeExecute();
            // The selection ran the check already when the option is on.
            if (Z3950->CheckAuthority)
                return;
        }
        // On the record page, or when the selection did not run the check, the check runs on what
        // MemoX holds now.
        aAuthorityExecute();
    });
    connect(ui.BAuthority, &QAction::triggered, this, &TfMain::BAuthorityClick);
    // Only a candidate, an item with a parent, is applied; a section's double-click does nothing.
    // The item is passed by position, which RestoreAuthority's completion uses to find it again.
    connect(sections, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        QTreeWidgetItem *section = item ? item->parent() : nullptr;
        if (section)
            RestoreAuthority(RecordPage->AuthorityList().indexOfTopLevelItem(section),
                             section->indexOfChild(item));
    });
    connect(sections, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        RecordPage->ClearAuthorityMessage();
        // A candidate whose text holds "-->" is one RestoreAuthority refuses, so a single click
        // already tells the cataloguer why.
        if (item->parent() && item->text(0).contains(u"-->"_s))
            RecordPage->ShowAuthorityMessage(item->text(0) + u": "_s + MainText(u"IDS_120"_s),
                                             Qt::red);
    });
    // One section open at a time.
    connect(sections, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *expanded) {
        QTreeWidget *list = &RecordPage->AuthorityList();
        // Every other section is collapsed, so expanding one closes the rest.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i) != expanded)
                list->topLevelItem(i)->setExpanded(false);
        RecordPage->ClearAuthorityMessage();
    });
    connect(sections, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QTreeWidget *list = &RecordPage->AuthorityList();
        QTreeWidgetItem *item = list->itemAt(pos);
        // Sections get no menu; only candidates do.
        if (!item || !item->parent())
            return;
        // The item becomes current because Rtablir1Click, run from the menu, works on the list's
        // current item.
        list->setCurrentItem(item);
        // The line the restore would bring back, as the menu tells it.
        QString caption = MainText(u"IDS_4310"_s);
        // For a marked candidate, the caption names the kept line. Example: first child "Smith,
        // John@12" gives prefix "12@", and a Caddy entry "12@100 1 ..." makes the caption IDS_4309
        // followed by "100 1 ...".
        if (item->data(0, kMarkRole).toInt() != NoMark) {
            const QString prefix =
                QString::number(AuthorityLineIndex(item->parent()->child(0))) + u'@';
            for (const QString &entry : std::as_const(ZA->Caddy))
                if (entry.startsWith(prefix)) {
                    caption = MainText(u"IDS_4309"_s) + entry.mid(prefix.size());
                    break;
                }
        }
        QMenu menu(list);
        menu.setObjectName(u"PopupAuthority"_s);
        QAction *restore = menu.addAction(caption);
        restore->setObjectName(u"IDS_4309"_s);
        connect(restore, &QAction::triggered, this, &TfMain::Rtablir1Click);
        // exec blocks until the menu closes, so the local menu outlives its action's slot.
        menu.exec(list->viewport()->mapToGlobal(pos));
    });
}

bool TfMain::AuthorityBusy() const
{
    // Each look-up entry point below returns early while this is true.
    return fAuthorityWorker->Busy();
}

authority::TSettings TfMain::AuthoritySettings() const
{
    // The settings are taken as a value on the window's thread; each worker job captures this
    // copy.
    return authority::SettingsOf(*Z3950);
}

// The digits after the last "@" of the item's text. "Smith, John@7" gives 7; a text without "@"
// gives the whole text to toInt, which fails to 0, as does a null item, and 0 is then taken as no
// line.
int TfMain::AuthorityLineIndex(const QTreeWidgetItem *item)
{
    if (!item)
        return 0;
    const QString text = item->text(0);
    return text.mid(text.lastIndexOf(u'@') + 1).toInt();
}

QString TfMain::AuthorityCandidate(const QTreeWidgetItem *item)
{
    // The text before the last "@": "Smith, John@7" gives "Smith, John"; without "@" the whole
    // text is the candidate.
    const QString text = item->text(0);
    const qsizetype at = text.lastIndexOf(u'@');
    return at < 0 ? text : text.left(at);
}

void TfMain::MarkAuthoritySection(QTreeWidgetItem *section, int mark)
{
    section->setData(0, kMarkRole, mark);
    // Matched shows the apply icon; any other mark, Searched included, shows the contents icon.
    section->setIcon(0, style()->standardIcon(mark == Matched ? QStyle::SP_DialogApplyButton
                                                              : QStyle::SP_FileDialogContentsView));
}

// Returns false and changes nothing when the block does not exist, when it no longer equals
// expected, or when the display is cut; each caller shows IDS_4308 on false.
bool TfMain::ReplaceMemoXLine(int index, const QString &expected, const QString &line)
{
    QPlainTextEdit *memo = &RecordPage->Memo();
    const QTextBlock block = memo->document()->findBlockByNumber(index);
    // The cataloguer may have edited the record since the check: a line
    // that is no longer the one looked up is not overwritten.
    if (!block.isValid() || block.text() != expected || recorddisplay::IsCut(memo))
        return false;
    // Through a cursor, so that the cataloguer can undo it.
    QTextCursor cursor(block);
    // The selection runs from the block's start to its end, so insertText replaces the whole line
    // and keeps the line break.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(line);
    return true;
}

// The then callback is called once on each path: at once when busy, after the list is filled when
// headings are looked up, or right away otherwise; done also clears status panel 3.
void TfMain::aAuthorityExecute(const std::function<void()> &then)
{
    // A look-up under way still answers for the sections listed now.
    if (fAuthorityWorker->Busy()) {
        if (then)
            then();
        return;
    }
    SetStatusPanel(3, MainText(u"IDS_4305"_s));
    RecordPage->ClearAuthorities();
    const auto done = [this, then] {
        SetStatusPanel(3, QString());
        if (then)
            then();
    };
    QPlainTextEdit *memo = &RecordPage->Memo();
    // Only an uncut record that has headings starts a look-up.
    if (!recorddisplay::IsCut(memo) && authority::HasHeadings(memoLines(memo))) {
        ShowAuthority(done);
        return;
    }
    // A cut record leaves the panel as cleared above, with no message.
    if (!recorddisplay::IsCut(memo)) {
        // The panel says why it lists nothing.
        RecordPage->ShowAuthorityMessage(MainText(u"IDS_5802"_s), Qt::darkBlue);
        RecordPage->ShowAuthorities(true);
    }
    done();
}

void TfMain::ShowAuthority(const std::function<void()> &then)
{
    if (fAuthorityWorker->Busy()) {
        if (then)
            then();
        return;
    }
    TRecordPage &page = *RecordPage;
    page.SetAuthorityTitle(u"Index "_s + Z3950->AuthorityScanSite);
    page.ClearAuthorityMessage();
    // Caddy entries are keyed by line index of the previous check, so they are dropped before a
    // new one.
    ZA->Caddy.clear();
    SetBusyCursor(true);
    const QStringList lines = memoLines(&page.Memo());
    const authority::TSettings settings = AuthoritySettings();
    // The job writes the result and the completion reads it; both lambdas hold the shared pointer.
    auto result = std::make_shared<authority::TCheckResult>();
    // The panel is filled once the look-up has ended: this handler returns
    // meanwhile, and the window goes on taking clicks and keys.
    fAuthorityWorker->Start(
        [result, lines, settings](const std::atomic<bool> *cancel) {
            *result = authority::CheckHeadings(lines, settings, cancel);
        },
        [this, result, lines, then] {
            TRecordPage &page = *RecordPage;
            QTreeWidget *list = &page.AuthorityList();
            list->clear();
            for (const authority::TSection &found : std::as_const(result->Sections)) {
                auto *section = new QTreeWidgetItem(list, QStringList{found.Caption});
                section->setData(0, kLineIndexRole, found.LineIndex);
                // The lines were captured when the check began, so kLineRole holds the line the
                // check saw; value gives an empty string for an index past the end.
                section->setData(0, kLineRole, lines.value(found.LineIndex));
                section->setToolTip(0, found.Caption);
                // A section neither searched nor matched keeps no mark and no icon.
                if (found.Searched || found.Matched)
                    MarkAuthoritySection(section, found.Matched ? Matched : Searched);
                for (qsizetype i = 0; i < found.Candidates.size(); ++i) {
                    auto *candidate =
                        new QTreeWidgetItem(section, QStringList{found.Candidates.at(i)});
                    // An Identical index outside 0 to size minus 1 marks no candidate.
                    const bool identical = i == found.Identical;
                    candidate->setData(0, kMarkRole, identical ? Identical : NoMark);
                    if (identical)
                        candidate->setIcon(0, style()->standardIcon(QStyle::SP_DialogYesButton));
                }
            }
            // The two known messages are compared before the general error, so they get the
            // translated text naming the site instead of the raw message.
            if (result->Message == QString::fromUtf16(authority::NoProfile))
                RecordPage->ShowAuthorityMessage(
                    MainText(u"IDS_4306"_s).arg(Z3950->AuthorityScanSite), Qt::red);
            else if (result->Message == QString::fromUtf16(authority::NotZ3950))
                RecordPage->ShowAuthorityMessage(
                    MainText(u"IDS_4307"_s).arg(Z3950->AuthorityScanSite), Qt::red);
            else if (result->Error)
                RecordPage->ShowAuthorityMessage(result->Message, Qt::red);
            page.ShowAuthorities(true);
            SetBusyCursor(false);
            if (then)
                then();
        });
}

// Replaces the section's line in MemoX with the authority form of the candidate looked up on the
// worker. Every value the completion needs is copied first, since the list may change while the
// look-up runs.
void TfMain::RestoreAuthority(int SectionIdx, int subitemidx)
{
    QTreeWidget *list = &RecordPage->AuthorityList();
    QTreeWidgetItem *section = list->topLevelItem(SectionIdx);
    QTreeWidgetItem *item = section ? section->child(subitemidx) : nullptr;
    if (!item || fAuthorityWorker->Busy())
        return;
    RecordPage->ClearAuthorityMessage();
    // Candidates starting with "-->" are refused before any look-up.
    if (item->text(0).startsWith(u"-->"_s)) {
        RecordPage->ShowAuthorityMessage(item->text(0) + u": "_s + MainText(u"IDS_120"_s), Qt::red);
        return;
    }
    RecordPage->ShowAuthorityMessage(MainText(u"IDS_119"_s), QColor(Qt::darkBlue));
    const int index = AuthorityLineIndex(item);
    const QString itemText = item->text(0);
    const QString candidate = AuthorityCandidate(item);
    // The section's line as MemoX should now hold it, and its first three characters as the tag.
    const QString expected = section->data(0, kLineRole).toString();
    const QString tag = expected.left(3);
    const authority::TSettings settings = AuthoritySettings();
    auto lookup = std::make_shared<authority::TCandidateLookup>();
    SetBusyCursor(true);
    fAuthorityWorker->Start(
        [lookup, candidate, tag, settings](const std::atomic<bool> *cancel) {
            *lookup = authority::LookUpCandidate(candidate, authority::IsTitleTag(tag), tag,
                                                 settings, cancel);
        },
        [this, lookup, SectionIdx, subitemidx, index, itemText, candidate, expected, tag] {
            SetBusyCursor(false);
            // Events ran during the look-up: a new search or check may have rebuilt
            // the list. The items are found again, and a list that no longer holds
            // them takes nothing from this look-up.
            QTreeWidgetItem *section = RecordPage->AuthorityList().topLevelItem(SectionIdx);
            QTreeWidgetItem *item = section ? section->child(subitemidx) : nullptr;
            if (!item || item->text(0) != itemText ||
                section->data(0, kLineRole).toString() != expected) {
                RecordPage->ClearAuthorityMessage();
                return;
            }
            // An index of 0, as from a candidate text without "@", counts as no line. The message
            // gives the look-up's error when there is one.
            if (lookup->Aligned.isEmpty() || lookup->AuthorityLine.isEmpty() || index <= 0) {
                RecordPage->ShowAuthorityMessage(lookup->Error.isEmpty()
                                                     ? MainText(u"IDS_117"_s)
                                                     : u"Z39.50 : "_s + lookup->Error,
                                                 Qt::red);
                return;
            }
            const QString line = authority::ReplacedLine(expected, lookup->AuthorityLine,
                                                         authority::IsTitleTag(tag));
            if (!ReplaceMemoXLine(index, expected, line)) {
                RecordPage->ShowAuthorityMessage(MainText(u"IDS_4308"_s), Qt::red);
                return;
            }
            // The line as it was, once: restoring brings back the record's own line.
            if (!ZA->Caddy.join(u"\r\n"_s).contains(expected))
                ZA->Caddy.append(QString::number(index) + u'@' + expected);
            // The section now expects the new line, so a later replacement or restore matches
            // MemoX.
            section->setData(0, kLineRole, line);
            section->setText(0, tag + u' ' + candidate);
            MarkAuthoritySection(section, Matched);
            // Only the candidate just applied stays marked Identical; the others lose mark and
            // icon.
            for (int i = 0; i < section->childCount(); ++i) {
                QTreeWidgetItem *child = section->child(i);
                child->setData(0, kMarkRole, child == item ? Identical : NoMark);
                child->setIcon(0, child == item ? style()->standardIcon(QStyle::SP_DialogYesButton)
                                                : QIcon());
            }
            RecordPage->ShowAuthorityMessage(MainText(u"IDS_118"_s), QColor(Qt::darkBlue));
            // The HTML view of MemoX is rebuilt with the changed line.
            LoadBrowser(false);
        });
}

// Puts back the line kept in Caddy for the current candidate's line index, if MemoX still holds
// the section's line.
void TfMain::Rtablir1Click()
{
    if (ZA->Caddy.isEmpty()) {
        ShowMyMessage(MainText(u"IDS_121"_s));
        return;
    }
    QTreeWidgetItem *item = RecordPage->AuthorityList().currentItem();
    QTreeWidgetItem *section = item ? item->parent() : nullptr;
    if (!section) {
        ShowMyMessage(MainText(u"IDS_122"_s));
        return;
    }
    // The index comes from the current candidate's own text, the same key RestoreAuthority stored
    // under.
    const int index = AuthorityLineIndex(item);
    const QString prefix = QString::number(index) + u'@';
    QString kept;
    bool found = false;
    for (const QString &entry : std::as_const(ZA->Caddy))
        if (entry.startsWith(prefix)) {
            kept = entry.mid(prefix.size());
            found = true;
            break;
        }
    if (!found) {
        ShowMyMessage(MainText(u"IDS_121"_s));
        return;
    }
    if (!ReplaceMemoXLine(index, section->data(0, kLineRole).toString(), kept)) {
        RecordPage->ShowAuthorityMessage(MainText(u"IDS_4308"_s), Qt::red);
        return;
    }
    section->setData(0, kLineRole, kept);
    // The caption is rebuilt from the kept line: its tag, then its text from the place
    // rtl::CopyFrom starts at, without subfield codes.
    const QString caption = kept.left(3) + u' ' + StripSubfieldCodes(rtl::CopyFrom(kept, 8));
    section->setText(0, caption);
    // The section shows as matched after a restore as well.
    MarkAuthoritySection(section, Matched);
    item->setData(0, kMarkRole, NoMark);
    item->setIcon(0, QIcon());
    // Any candidate whose text equals the caption past its tag and space is marked Identical
    // again, the clicked one included.
    for (int i = 0; i < section->childCount(); ++i) {
        QTreeWidgetItem *child = section->child(i);
        if (AuthorityCandidate(child) == caption.mid(4)) {
            child->setData(0, kMarkRole, Identical);
            child->setIcon(0, style()->standardIcon(QStyle::SP_DialogYesButton));
        }
    }
    LoadBrowser(false);
}

void TfMain::BAuthorityClick()
{
    // The web check runs on the configured AuthorityScanSite; the check window can run it again on
    // another site.
    SearchAuthorities(Z3950->AuthorityScanSite);
}

void TfMain::SearchAuthorities(const QString &Site)
{
    QPlainTextEdit *memo = &RecordPage->Memo();
    // A blank record gets a message; a busy worker or a cut display returns silently.
    if (rtl::Trim(memo->toPlainText()).isEmpty()) {
        ShowMyMessage(MainText(u"IDS_4311"_s));
        return;
    }
    if (fAuthorityWorker->Busy() || recorddisplay::IsCut(memo))
        return;
    TFCheckAuthorities *window = FCheckAuthorities.get();
    const QStringList lines = memoLines(memo);
    const authority::TSettings settings = AuthoritySettings();
    // A check that opens the window starts unfiltered, as the window shows.
    if (!window->isVisible())
        window->SetFiltered(false);
    // Read after the reset above, so a check that opens the window runs unfiltered.
    const bool filter = window->Filtered();
    auto check = std::make_shared<authority::TWebCheck>();
    SetBusyCursor(true);
    fAuthorityWorker->Start(
        [check, lines, Site, filter, settings](const std::atomic<bool> *cancel) {
            *check = authority::SearchAuthorities(lines, Site, filter, settings, cancel);
        },
        [this, check, lines, Site] {
            SetBusyCursor(false);
            // The lines captured at the start go with the result, so the window's changes expect
            // the record as it was checked.
            ShowWebCheck(*check, lines, Site);
        });
}

void TfMain::ShowWebCheck(const authority::TWebCheck &check, const QStringList &lines,
                          const QString &Site)
{
    TFCheckAuthorities *window = FCheckAuthorities.get();
    // No site: a message, and the window is neither filled nor opened.
    if (check.NoSite) {
        ShowMyMessage(EscapeForMessage(MainText(u"IDS_4312"_s).arg(Site)));
        return;
    }
    // Errors are shown, but the rows found are still listed.
    if (!check.Errors.isEmpty())
        ShowMyMessage(EscapeForMessage(check.Errors.join(u'\n')));
    // Kept so that each change in the window knows the line MemoX should hold; OnChange updates
    // it, so a second change on the same line expects the first change's text.
    fWebCheckLines = lines;
    // A search from the window on another site ends in this method again, refilling the grid of
    // the open window.
    window->OnSearch = [this](const QString &site) { SearchAuthorities(site); };
    window->OnChange = [this](int index, const QString &heading, const QString &identifier,
                              const QString &relator) {
        const QString expected = fWebCheckLines.value(index);
        const QString line = authority::CandidateLine(expected, heading, identifier, relator);
        if (!ReplaceMemoXLine(index, expected, line)) {
            ShowMyMessage(EscapeForMessage(MainText(u"IDS_4308"_s)));
            return false;
        }
        fWebCheckLines[index] = line;
        LoadBrowser(false);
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
    // No rows: a message, and the window is not opened.
    if (check.Rows.isEmpty()) {
        ShowMyMessage(u"Authority to check : 0"_s);
        return;
    }
    // exec runs only when the window is not yet shown; an open window, as after a search from it,
    // has its grid refilled in place.
    if (!window->isVisible())
        window->exec();
}
