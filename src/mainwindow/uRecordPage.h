#pragma once

// The page "Notice - HTML" of the main window: the current record converted to the
// local format, as HTML, MARC text, JSON and MARCXML, with its site, language and
// country boxes and the authority panel.
// The main window asks the page for what it shows through the operations
// below, and hears of the cataloguer's clicks through its signals.

#include <QWidget>

#include "gui/TestAccess.h"
#include "ui_uRecordPage.h"

class QAction;
class QColor;
class QFont;
class QMenu;
class QPalette;
class QPixmap;
class QUrl;

class TRecordPage : public QWidget
{
    Q_OBJECT

public:
    explicit TRecordPage(QWidget *parent = nullptr);

    // --- what the main window asks of the page ---
    // The MARC text: the memo, its text.
    QPlainTextEdit &Memo() const;
    QString MarcText() const;
    void SetMarcText(const QString &text);
    void ClearMarcText();
    // The memo and the XML pane in the record's font.
    void SetTextsFont(const QFont &font);

    // The site box: its text, its list, and the cataloguer asked to choose.
    QString Site() const;
    void SetSite(const QString &site);
    // The site as the box's own item when it lists it, else as its text.
    void ShowSite(const QString &site);
    // The box's text made its item; false when the box does not list it.
    bool SelectListedSite();
    QStringList Sites() const;
    void SetSites(const QStringList &sites);
    // Added, 15 of them shown when the box drops down.
    void AddSites(const QStringList &sites);
    void ClearSites();
    void FocusSite();
    void ChooseSite();
    // The site label beside the box.
    QString SiteLabel() const;
    void ShowSiteLabel(const QString &text);
    // The language and country boxes of labelled text, shown for it only.
    QComboBox &LangBox() const;
    QComboBox &CountryBox() const;
    QString Lang() const;
    QString Country() const;
    void SetLangAndCountry(const QString &language, const QString &country);
    void ShowLangAndCountry(bool on);

    // The leader, and the record-type and level boxes that write it.
    QString Leader() const;
    void ShowLeader(const QString &leader);
    void ClearLeader();
    // The leader's menu: "Copier le leader".
    void PMenuCopyLeaderClick();
    // The boxes on the codes' items (a code the box lacks shown bare), or
    // empty, without their change signal.
    void ShowTypeAndLevel(QChar type, QChar level);
    void ClearTypeAndLevel();
    // The labelled text's type and level, without the change signal.
    void ResetTypeAndLevel();
    void EnableTypeAndLevel(bool on);
    // The leader with the boxes' codes at its 7th and 8th characters (it
    // has 8 at least).
    QString WithTypeAndLevel(QString leader) const;
    // The type box's item whose first character is the code; empty when none.
    QString TypeCaption(const QString &code) const;
    // The item of a leader box that begins with the code; -1 when none.
    static int IndexOfCode(const QComboBox *combo, QChar code);

    // The sort button, and the navigation buttons.
    void SetSortAction(QAction *action);
    void EnablePrior(bool on);
    void EnableNext(bool on);

    // The tabs.
    enum class TTab { Html, Text, Json, Xml };
    void ShowTab(TTab tab);
    bool IsTabShown(TTab tab) const;
    // The JSON tab marked when the record came with JSON.
    void MarkJsonTab(bool json);

    // The HTML view.
    void ShowHtml(const QString &html);
    void ShowHtmlFile(const QUrl &url);
    QUrl HtmlSource() const;
    void ClearHtml();
    // The view marked as showing a cut record, or not.
    void MarkHtmlCut(bool cut);
    QPixmap HtmlPicture() const;

    // The XML pane and the JSON pane.
    QPlainTextEdit &XmlPane() const;
    QString XmlText() const;
    void SetXmlText(const QString &text);
    QPlainTextEdit &JsonPane() const;
    void ClearJsonText();
    // The JSON tab: its tree, its box of the document's values, the path of
    // the value shown, and its buttons.
    QTreeView &JsonTree() const;
    QComboBox &JsonNodeBox() const;
    QLabel &JsonNodeLabel() const;
    enum class TJsonButton { Load, Save, Expand, Xml, ToMarc, Copy };
    QToolButton &JsonButton(TJsonButton button) const;
    // The find button of the JSON tab.
    void SetFindAction(QAction *action);
    // The XML tab's text tools and its XSL button.
    enum class TXmlButton { Format, Copy, NoMarc, Marc, ToMarc, ApplyXsl };
    QToolButton &XmlButton(TXmlButton button) const;

    // The authority panel: shown or not, its list, its message line.
    bool AuthoritiesShown() const;
    void ShowAuthorities(bool on);
    void SetAuthorityTitle(const QString &title);
    void SetAuthorityPalette(const QPalette &palette);
    QTreeWidget &AuthorityList() const;
    void ClearAuthorities();
    void ShowAuthorityMessage(const QString &text, const QColor &colour);
    void ClearAuthorityMessage();
    // A click on the panel (not on its list) puts it away.
    void AdvTPClick();

Q_SIGNALS:
    void navigateRequested(bool forward);
    void typeOrLevelEdited();
    // The leader's menu: "Modifier le leader".
    void leaderEditRequested();
    // The cataloguer left the MARC text's tab for another.
    void textTabLeft();
    void linkClicked(const QUrl &url);
    void marcTextChanged();
    void langChanged(const QString &language);
    void countryChanged(const QString &country);
    // A character-set tool of the XML page, by its button's name.
    void xmlToolClicked(const QString &tool);
    // Another tab is shown.
    void tabChanged();

public:
    // Whether the site box's text is one of its sites (as written).
    bool SiteListed() const { return ui.cSite->findText(ui.cSite->currentText()) >= 0; }

private:
    friend struct TestAccess;
    Ui::TRecordPage ui;
    QWidget *TabPage(TTab tab) const;
    // The tab shown last, to tell when the MARC text's one is left.
    int fShownTab = 0;
};
