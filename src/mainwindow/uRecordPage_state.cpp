// What the main window asks of the record page: its texts, its boxes, its
// tabs, its HTML view and its authority panel.

#include "mainwindow/uRecordPage.h"

#include "gui/EventAction.h"
#include "gui/FlowLayout.h"
#include "mainwindow/RecordDisplay.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStyle>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The text of a combo: the item of the code, else the bare code.
void showCode(QComboBox *combo, QChar code)
{
    // The blocker mutes the combo's own signals until return. The line edit is a separate object
    // and is not muted, but its textEdited signal comes only from typing.
    const QSignalBlocker blocker(combo);
    const int index = TRecordPage::IndexOfCode(combo, code);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    } else {
        // The selection is cleared first so that the bare code is not taken for an item. For
        // example, 'z' with no item beginning with 'z' leaves index -1 and the text "z".
        combo->setCurrentIndex(-1);
        combo->setEditText(QString(code));
    }
}

void emptyCombo(QComboBox *combo)
{
    const QSignalBlocker blocker(combo);
    // No item is selected and the edit text is empty, so WithTypeAndLevel leaves the leader's code
    // unchanged for this box.
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
}

} // namespace

TRecordPage::TRecordPage(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    // The rows of buttons wrap rather than widen the window past the screen.
    TFlowLayout::Replace(ui.XMLToolBar);
    // After the replacement, any later use through ui meets a null pointer instead of the layout
    // that was replaced.
    ui.XMLToolBar = nullptr;
    TFlowLayout::Replace(ui.JSONToolBar);
    ui.JSONToolBar = nullptr;

    connect(ui.BNav1Prior, &QToolButton::clicked, this,
            [this] { Q_EMIT navigateRequested(false); });
    connect(ui.BNav1Next, &QToolButton::clicked, this, [this] { Q_EMIT navigateRequested(true); });
    // Both leader boxes get a list at least 260 pixels wide. typeOrLevelEdited comes only from the
    // user: activated is sent for a chosen item and textEdited for typed text. Changes made from
    // code, as in ShowTypeAndLevel, do not send it.
    for (QComboBox *combo : {ui.CType, ui.CBibLevel}) {
        combo->view()->setMinimumWidth(260);
        connect(combo, &QComboBox::activated, this, &TRecordPage::typeOrLevelEdited);
        // lineEdit() assumes the boxes are editable.
        connect(combo->lineEdit(), &QLineEdit::textEdited, this, &TRecordPage::typeOrLevelEdited);
    }
    connect(ui.MemoX, &QPlainTextEdit::textChanged, this, &TRecordPage::marcTextChanged);
    connect(ui.cLang, &QComboBox::currentTextChanged, this, &TRecordPage::langChanged);
    connect(ui.cCountry, &QComboBox::currentTextChanged, this, &TRecordPage::countryChanged);
    // Each button's object name is the signal's argument. A click on bNFC, for example, emits
    // xmlToolClicked("bNFC").
    for (QToolButton *tool : {ui.bUTF8, ui.bAnsi, ui.BAnsiToAnsel, ui.BAnselToAnsi,
                              ui.bIso5426_utf8, ui.bNFC, ui.BISO2709Decode, ui.bIso})
        connect(tool, &QToolButton::clicked, this,
                [this, tool] { Q_EMIT xmlToolClicked(tool->objectName()); });
    connect(ui.browser, &QTextBrowser::anchorClicked, this, &TRecordPage::linkClicked);
    new TEventAction(ui.AdvTP, QEvent::MouseButtonRelease, [this] { AdvTPClick(); });
    // The label parents the menu and so owns it. The menu's actions are found by the object names
    // set below.
    auto *leaderMenu = new QMenu(ui.LLeader);
    leaderMenu->setObjectName(u"PMenuLeader"_s);
    QAction *copyLeader = leaderMenu->addAction(u"Copier le leader"_s);
    copyLeader->setObjectName(u"PMenuCopyLeader"_s);
    QAction *editLeader = leaderMenu->addAction(u"Modifier le leader"_s);
    editLeader->setObjectName(u"Modifierleleader1"_s);
    connect(copyLeader, &QAction::triggered, this, &TRecordPage::PMenuCopyLeaderClick);
    connect(editLeader, &QAction::triggered, this, &TRecordPage::leaderEditRequested);
    // Qt emits customContextMenuRequested only under the CustomContextMenu policy. The point
    // arrives in the label's coordinates and is mapped to the screen for popup.
    connect(
        ui.LLeader, &QWidget::customContextMenuRequested, leaderMenu,
        [this, leaderMenu](const QPoint &at) { leaderMenu->popup(ui.LLeader->mapToGlobal(at)); });

    // Leaving the text tab brings the HTML view up to date with the text,
    // behind the tab the cataloguer chose.
    fShownTab = ui.PRecord->currentIndex();
    connect(ui.PRecord, &QTabWidget::currentChanged, this, [this](int index) {
        // Worked case: with the text tab at index 1 shown and the JSON tab at index 2 chosen,
        // leftText is true and fShownTab becomes 2 before textTabLeft is emitted. A change that
        // only re-selects the same index never emits currentChanged, so index != fShownTab holds
        // on every real change.
        const bool leftText = fShownTab == ui.PRecord->indexOf(ui.TText) && index != fShownTab;
        fShownTab = index;
        if (!leftText)
            return;
        // The update turns to the HTML tab: the chosen one comes back,
        // without a second round of the tabs' handlers.
        const QSignalBlocker quiet(ui.PRecord);
        // Handlers of textTabLeft may switch tabs while the blocker keeps this lambda from running
        // again. fShownTab stays on the chosen index, which setCurrentIndex then restores.
        Q_EMIT textTabLeft();
        ui.PRecord->setCurrentIndex(index);
    });
    // After the text tab's handler, as the panels heard it before.
    connect(ui.PRecord, &QTabWidget::currentChanged, this, &TRecordPage::tabChanged);
}

// ---------------------------------------------------------------------------
// The MARC text

QPlainTextEdit &TRecordPage::Memo() const
{
    return *ui.MemoX;
}

QString TRecordPage::MarcText() const
{
    return ui.MemoX->toPlainText();
}

void TRecordPage::SetMarcText(const QString &text)
{
    ui.MemoX->setPlainText(text);
}

void TRecordPage::ClearMarcText()
{
    ui.MemoX->clear();
}

void TRecordPage::SetTextsFont(const QFont &font)
{
    // Only the MARC text and the XML pane take the font; the JSON pane keeps its own.
    for (QWidget *w : std::initializer_list<QWidget *>{ui.MemoX, ui.MXML})
        w->setFont(font);
}

// ---------------------------------------------------------------------------
// The site, language and country boxes

QString TRecordPage::Site() const
{
    return ui.cSite->currentText();
}

void TRecordPage::SetSite(const QString &site)
{
    // On an editable box this sets the edit text even when no item matches; no item is added.
    ui.cSite->setCurrentText(site);
}

void TRecordPage::ShowSite(const QString &site)
{
    QComboBox *box = ui.cSite;
    // Without Qt::MatchCaseSensitive the search ignores case, and a site not listed yields index
    // -1, which clears the selection. Example: "paris" with "Paris" listed selects "Paris", then
    // the text differs and the edit text becomes "paris".
    box->setCurrentIndex(box->findText(site, Qt::MatchExactly));
    if (box->currentText() != site)
        box->setCurrentText(site);
}

bool TRecordPage::SelectListedSite()
{
    QComboBox *box = ui.cSite;
    // This match also ignores case, unlike SiteListed, which uses findText's case-sensitive
    // default.
    const int at = box->findText(box->currentText(), Qt::MatchExactly);
    if (at >= 0)
        box->setCurrentIndex(at);
    return at >= 0;
}

QStringList TRecordPage::Sites() const
{
    QStringList sites;
    for (int i = 0; i < ui.cSite->count(); ++i)
        sites << ui.cSite->itemText(i);
    return sites;
}

void TRecordPage::SetSites(const QStringList &sites)
{
    ui.cSite->clear();
    ui.cSite->addItems(sites);
}

void TRecordPage::AddSites(const QStringList &sites)
{
    ui.cSite->setMaxVisibleItems(15);
    // The new sites are appended after any already listed; nothing is removed or deduplicated.
    ui.cSite->addItems(sites);
}

void TRecordPage::ClearSites()
{
    ui.cSite->clear();
}

void TRecordPage::FocusSite()
{
    ui.cSite->setFocus();
}

void TRecordPage::ChooseSite()
{
    ui.cSite->showPopup();
}

QString TRecordPage::SiteLabel() const
{
    return ui.lSite->text();
}

void TRecordPage::ShowSiteLabel(const QString &text)
{
    ui.lSite->setText(text);
}

QComboBox &TRecordPage::LangBox() const
{
    return *ui.cLang;
}

QComboBox &TRecordPage::CountryBox() const
{
    return *ui.cCountry;
}

QString TRecordPage::Lang() const
{
    return ui.cLang->currentText();
}

QString TRecordPage::Country() const
{
    return ui.cCountry->currentText();
}

void TRecordPage::SetLangAndCountry(const QString &language, const QString &country)
{
    ui.cLang->setCurrentText(language);
    ui.cCountry->setCurrentText(country);
}

void TRecordPage::ShowLangAndCountry(bool on)
{
    ui.cLang->setVisible(on);
    ui.cCountry->setVisible(on);
}

// ---------------------------------------------------------------------------
// The leader

QString TRecordPage::Leader() const
{
    return ui.LLeader->text();
}

void TRecordPage::ShowLeader(const QString &leader)
{
    ui.LLeader->setText(leader);
}

void TRecordPage::ClearLeader()
{
    ui.LLeader->clear();
}

void TRecordPage::PMenuCopyLeaderClick()
{
    // The label's text goes to the clipboard as shown, with no check on its length.
    QApplication::clipboard()->setText(ui.LLeader->text());
}

void TRecordPage::ShowTypeAndLevel(QChar type, QChar level)
{
    showCode(ui.CType, type);
    showCode(ui.CBibLevel, level);
}

void TRecordPage::ClearTypeAndLevel()
{
    emptyCombo(ui.CType);
    emptyCombo(ui.CBibLevel);
}

void TRecordPage::ResetTypeAndLevel()
{
    // Both blockers last until return, so neither box's change signals reach anyone. The fixed
    // indices 0 and 5 pick items by position in the boxes' lists.
    const QSignalBlocker type(ui.CType);
    const QSignalBlocker level(ui.CBibLevel);
    ui.CType->setCurrentIndex(0);
    ui.CBibLevel->setCurrentIndex(5);
}

void TRecordPage::EnableTypeAndLevel(bool on)
{
    ui.CType->setEnabled(on);
    ui.CBibLevel->setEnabled(on);
}

QString TRecordPage::WithTypeAndLevel(QString leader) const
{
    // Only each box's first character is used. For example, a type text "a ..." puts 'a' at index
    // 6, the 7th character; an empty box leaves that character as it was.
    const QString type = ui.CType->currentText();
    const QString level = ui.CBibLevel->currentText();
    if (!type.isEmpty())
        leader[6] = type.at(0);
    if (!level.isEmpty())
        leader[7] = level.at(0);
    return leader;
}

QString TRecordPage::TypeCaption(const QString &code) const
{
    for (int t = 0; t < ui.CType->count(); ++t) {
        const QString item = ui.CType->itemText(t);
        // The whole code is compared with one character, so a longer code never matches, and an
        // empty code matches only an empty item.
        if (item.left(1) == code)
            return item;
    }
    return {};
}

int TRecordPage::IndexOfCode(const QComboBox *combo, QChar code)
{
    for (int i = 0; i < combo->count(); ++i) {
        const QString item = combo->itemText(i);
        // Empty items are skipped so that at(0) is always valid; the first matching item wins.
        if (!item.isEmpty() && item.at(0) == code)
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// The buttons and the tabs

void TRecordPage::SetSortAction(QAction *action)
{
    ui.BSort->setDefaultAction(action);
}

void TRecordPage::EnablePrior(bool on)
{
    ui.BNav1Prior->setEnabled(on);
}

void TRecordPage::EnableNext(bool on)
{
    ui.BNav1Next->setEnabled(on);
}

QWidget *TRecordPage::TabPage(TTab tab) const
{
    switch (tab) {
    case TTab::Html:
        return ui.TabHTML;
    case TTab::Text:
        return ui.TText;
    case TTab::Json:
        return ui.TabJSON;
    case TTab::Xml:
        return ui.TabXML;
    }
    // Reached only for a value outside the four enumerators.
    return nullptr;
}

void TRecordPage::ShowTab(TTab tab)
{
    ui.PRecord->setCurrentWidget(TabPage(tab));
}

bool TRecordPage::IsTabShown(TTab tab) const
{
    // The comparison is by page widget, so it holds whatever the tabs' order.
    return ui.PRecord->currentWidget() == TabPage(tab);
}

void TRecordPage::MarkJsonTab(bool json)
{
    // The JSON tab's position is looked up at each call. An empty icon removes the mark.
    ui.PRecord->setTabIcon(ui.PRecord->indexOf(ui.TabJSON),
                           json ? style()->standardIcon(QStyle::SP_FileIcon) : QIcon());
}

// ---------------------------------------------------------------------------
// The HTML view

void TRecordPage::ShowHtml(const QString &html)
{
    ui.browser->setHtml(html);
}

void TRecordPage::ShowHtmlFile(const QUrl &url)
{
    ui.browser->setSource(url);
}

QUrl TRecordPage::HtmlSource() const
{
    return ui.browser->source();
}

void TRecordPage::ClearHtml()
{
    ui.browser->clear();
}

void TRecordPage::MarkHtmlCut(bool cut)
{
    recorddisplay::SetCut(ui.browser, cut);
}

QPixmap TRecordPage::HtmlPicture() const
{
    // grab() renders the view at its current size and scroll position.
    return ui.browser->grab();
}

// ---------------------------------------------------------------------------
// The XML and JSON panes

QPlainTextEdit &TRecordPage::XmlPane() const
{
    return *ui.MXML;
}

QString TRecordPage::XmlText() const
{
    return ui.MXML->toPlainText();
}

void TRecordPage::SetXmlText(const QString &text)
{
    ui.MXML->setPlainText(text);
}

QPlainTextEdit &TRecordPage::JsonPane() const
{
    return *ui.MemoJSON;
}

void TRecordPage::ClearJsonText()
{
    ui.MemoJSON->clear();
}

QTreeView &TRecordPage::JsonTree() const
{
    return *ui.TTWJSON;
}

QComboBox &TRecordPage::JsonNodeBox() const
{
    return *ui.cbJsonNodes;
}

QLabel &TRecordPage::JsonNodeLabel() const
{
    return *ui.NodeLabel;
}

QToolButton &TRecordPage::JsonButton(TJsonButton button) const
{
    switch (button) {
    case TJsonButton::Load:
        return *ui.BLoadJsonFromFile;
    case TJsonButton::Save:
        return *ui.BSaveJSON;
    case TJsonButton::Expand:
        return *ui.BExpand;
    case TJsonButton::Xml:
        return *ui.BXML;
    case TJsonButton::ToMarc:
        return *ui.BJsonToMarc;
    case TJsonButton::Copy:
        break;
    }
    // Copy, and any value outside the enumerators, gives the copy button.
    return *ui.BJsonCopy;
}

void TRecordPage::SetFindAction(QAction *action)
{
    ui.BFind->setDefaultAction(action);
}

QToolButton &TRecordPage::XmlButton(TXmlButton button) const
{
    switch (button) {
    case TXmlButton::Format:
        return *ui.bFormatXML;
    case TXmlButton::Copy:
        return *ui.bClipboard;
    case TXmlButton::NoMarc:
        return *ui.AdvToolBarButton5;
    case TXmlButton::Marc:
        return *ui.AdvToolBarButton3;
    case TXmlButton::ToMarc:
        return *ui.AdvToolBarButton8;
    case TXmlButton::ApplyXsl:
        break;
    }
    // ApplyXsl, and any value outside the enumerators, gives the XSL button.
    return *ui.bXSLApply;
}

// ---------------------------------------------------------------------------
// The authority panel

bool TRecordPage::AuthoritiesShown() const
{
    // isHidden() is true only after the panel itself was hidden, so a panel on a tab not shown
    // still counts as shown.
    return !ui.AdvTP->isHidden();
}

void TRecordPage::ShowAuthorities(bool on)
{
    ui.AdvTP->setVisible(on);
}

void TRecordPage::SetAuthorityTitle(const QString &title)
{
    ui.AdvTP->setTitle(title);
}

void TRecordPage::SetAuthorityPalette(const QPalette &palette)
{
    ui.AdvTP->setPalette(palette);
}

QTreeWidget &TRecordPage::AuthorityList() const
{
    return *ui.LBA;
}

void TRecordPage::ClearAuthorities()
{
    ui.LBA->clear();
}

void TRecordPage::ShowAuthorityMessage(const QString &text, const QColor &colour)
{
    // name() gives "#rrggbb" with no alpha; red, for example, yields "color: #ff0000". The label's
    // previous style sheet is replaced.
    ui.LMSG->setStyleSheet(u"color: %1"_s.arg(colour.name()));
    ui.LMSG->setText(text);
}

void TRecordPage::ClearAuthorityMessage()
{
    // Only the text is cleared; the colour stays until the next message sets its own.
    ui.LMSG->clear();
}

void TRecordPage::AdvTPClick()
{
    // After this, AuthoritiesShown returns false until ShowAuthorities(true).
    ui.AdvTP->hide();
}
