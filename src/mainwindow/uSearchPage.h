#pragma once

// The page "Z39.50 / SRU" of the main window: the Z39.50, SRU and OAI-PMH search
// pages with their terms, sites and options.
// The page's own handlers (criteria menus, Enter in a term, the exact-match
// box, ticking the sites, the site list's columns) are here; the launch and
// the option resets belong to the main window, which asks the page for what
// it shows through the operations below.

#include <QStringList>
#include <QWidget>

#include <array>

#include "gui/TestAccess.h"
#include "ui_uSearchPage.h"

class QAction;
class QButtonGroup;
class QDate;
class QFont;
class QIcon;
class QListWidgetItem;
class QMenu;
class TSearchRecord;
struct TRequestReading;

class TSearchPage : public QWidget
{
    Q_OBJECT

public:
    explicit TSearchPage(QWidget *parent = nullptr);

    // The tabs of the page.
    enum class TTab { Z3950, SRU, OAI };
    void ShowTab(TTab tab);

    // The widgets of the SRU tab, which the SRU page (TSruPage) drives.
    struct TSruWidgets
    {
        QWidget *TabSRU;
        QComboBox *CSRUSites;
        QLabel *lRecNr;
        QLineEdit *eSRUUrl;
        QComboBox *cSRUIndex1;
        QLineEdit *eSRUSearchString1;
        QSpinBox *eSRUMaxRec;
        QSpinBox *ePacketSize;
        QComboBox *cbSRUSort;
        QCheckBox *cSRUFusion;
        QCheckBox *cFullFormat;
        QCheckBox *cExactMatch;
        QPushButton *BLaunchSRU;
        QPushButton *BCancel;
        QPushButton *BSRUSuppressFilter;
    };
    TSruWidgets SruWidgets() const;
    // The widgets of the OAI-PMH tab, which the OAI page (TOaiPage) drives.
    struct TOaiWidgets
    {
        QWidget *TabOai;
        QComboBox *cOaiSites;
        QLineEdit *eOAIURL;
        QDateEdit *eDateFrom;
        QDateEdit *eDateTo;
        QComboBox *cbOAISort;
        QLineEdit *eVerb;
        QComboBox *eListMetadataFormats;
        QLineEdit *eSet;
        QLineEdit *eresumptionToken;
        QToolButton *TntButton1;
        QCheckBox *cOAIFusion;
        QPushButton *BSearchOAI;
        QPushButton *BStop;
    };
    TOaiWidgets OaiWidgets() const;
    // The widgets of the XML source pane, which the XML panels (TXmlPanels)
    // drive.
    struct TXmlWidgets
    {
        QTabWidget *PXML;
        QWidget *TOutput;
        QToolButton *BXMLOpen;
        QToolButton *BCopyToGrid;
        QToolButton *BXMLSave;
        QToolButton *bXSLOpen;
        QToolButton *BXSLSave;
        QPlainTextEdit *MSource;
        QPlainTextEdit *MOutPut;
    };
    TXmlWidgets XmlWidgets() const;

    // Term n (1 to 3): its edit, its criterion combo and its menu of more
    // criteria (MCriteria1, Mcriteria2, MCriteria3).
    QLineEdit *SearchEdit(int n) const;
    QComboBox *Criterion(int n) const;
    QMenu *CriteriaMenu(int n) const;

    // The operator chosen in rOperator (n 1) or rOperator2 (n 2): 0 "et",
    // 1 "ou", 2 "sauf".
    int OperatorIndex(int n) const;
    void SetOperatorIndex(int n, int index);
    // RApplyOptionsTo: 0 to 2 for one term, 3 for all three, -1 for none
    // (which gives no term the options).
    int ApplyOptionsTo() const;
    void SetApplyOptionsTo(int index);
    // The option combos of the attribute types 2 to 6, in that order.
    std::array<QComboBox *, 5> OptionCombos() const;

    // The SRU page's term n (1 to 3): its edit and its index combo.
    QLineEdit *SRUSearchEdit(int n) const;
    QComboBox *SRUIndex(int n) const;
    // The operator chosen in rSRUOperator (n 1) or rSRUOperator2 (n 2).
    int SRUOperatorIndex(int n) const;
    void SetSRUOperatorIndex(int n, int index);

    // A saved request's part of the pages: the maximum, the ticked sites,
    // the search page's query and options and the SRU page's query. Shown
    // in the request file's order, stopping where its reading stopped; the
    // sites it names are ticked, the others are left as they are.
    void FillRequest(TSearchRecord &Request) const;
    void ShowRequest(const TRequestReading &Reading);

    // "Sauver la recherche" becomes available once a term holds text.
    void EnableSaveRequest();

    // cExactMatchZ ticked: every non-empty term without a double quote goes
    // between double quotes; unticked: every double quote of the terms goes.
    void ApplyExactMatch();
    // The same for the SRU page's cExactMatch and terms; returns whether it
    // is ticked.
    bool ApplySRUExactMatch();
    // Ticks the sites without an image tag (the bibliographic ones), and
    // unticks the others.
    void BCheckAllClick();
    void BUncheckAllClick();
    // "...Autorités": exactly the authority sites ticked.
    void BCheckAuthClick();

    // --- what the main window asks of the page (uSearchPage_state.cpp) ---
    // The site list: the text of an item as the page keeps it (the name,
    // after an image tag for authority and web-search sites), the names of
    // the sites, and of those ticked, in list order.
    static QString SiteItemText(const QListWidgetItem *item);
    QStringList SiteNames() const;
    QStringList TickedSites() const;
    // A site deleted from the profile table leaves the list.
    void RemoveSite(const QString &name);
    // The site lists of the three tabs emptied; a site added to the Z39.50
    // tab's list, unticked (text: the name as the page keeps it, see
    // SiteItemText), to the SRU tab's, or to the OAI-PMH tab's (once).
    void ClearSites();
    void AddSite(const QIcon &icon, const QString &name, const QString &text);
    void AddSRUSite(const QString &name);
    void AddOaiSite(const QString &name);
    // The SRU tab shows the site, when it lists it; the OAI-PMH tab shows the
    // site, or its first one when it does not list it.
    void ShowSRUSite(const QString &name);
    void ShowOaiSite(const QString &name);
    // Columns of the site list (1, or 2 for a long list).
    int SiteListColumns() const { return fSiteColumns; }
    void SetSiteListColumns(int columns);
    // The columns the list takes for its number of sites.
    void FitSiteListColumns();
    // The sites chosen on the SRU and OAI-PMH pages.
    QString SRUSite() const;
    QString OaiSite() const;
    // "Liste d'index" (cIndex): the result tree lists index terms.
    bool IndexListChecked() const;
    // "Fusion": the results of a search are merged into the list.
    bool MergeChecked() const;
    void SetMerge(bool on);
    void EnableMerge(bool on);
    // "Ne pas afficher" and "Marc complet".
    bool NoDisplay() const;
    void SetNoDisplay(bool on);
    void SetFullFormat(bool on);
    // "Sauver dans un fichier": the results go to the export.
    bool SaveInFileChecked() const;
    // The three search options (index list, save in a file, no display)
    // unticked.
    void ClearSearchOptions();
    // The maximum of records of the Z39.50 tab, which the SRU tab's follows
    // (and the other way round); set, it is set on both.
    int MaxRecords() const;
    void SetMaxRecords(int maximum);
    // The filter button of the Z39.50 tab triggers the window's action.
    void SetFilterAction(QAction *action);
    void EnableLaunch(bool on);
    void EnableOAIStop(bool on);
    void EnableSuppressFilter(bool on);
    // The sort boxes of the three pages: the Z39.50 page's, which the others
    // follow, and the SRU page's follow the sort window's captions and order
    // (quietly; a box without the order's item keeps its own).
    void ShowSortCaptions(const QStringList &captions, int index);
    void ShowSortOrder(int index);
    void SetSortIndex(int index);
    // The SRU page's sort box follows, when it has the item.
    void SetSRUSortIndex(int index);
    // The three sort boxes filled with the sort window's captions, the index
    // current; or the OAI-PMH page's alone, its index kept.
    void SetSortCaptions(const QStringList &captions, int index);
    void SetOAISortCaptions(const QStringList &captions);
    // The harvest's dates, from and to.
    void SetHarvestDates(const QDate &from, const QDate &to);
    // The hit count of the SRU page's search.
    void ShowSRUHits(quint32 count);
    // The font of the record texts on the first count terms.
    void SetTermsFont(const QFont &font, int count);
    // The XML source pane: its text, the style sheet named, and the style
    // sheet's output.
    QString XmlSource() const;
    void SetXmlSource(const QString &text);
    void ShowXmlSourcePane();
    QString StyleSheet() const;
    void SetStyleSheet(const QString &fileName);
    QString XmlOutput() const;
    // What oai.ini keeps of a harvest: the metadata format, the verb, the set
    // and the style sheet.
    void SetHarvestSettings(const QString &metadataFormat, const QString &verb, const QString &set,
                            const QString &styleSheet);

Q_SIGNALS:
    // "Lancer" of the Z39.50 tab, or Enter in a term edit.
    void launchRequested();
    // "Supprimer Filtre et tri..." of the Z39.50 tab.
    void suppressFilterRequested();
    // An order chosen in the Z39.50 tab's sort box (its index).
    void sortChosen(int index);
    // One of the search options (index list, no display, save in a file)
    // clicked.
    void searchOptionClicked();
    // Enter in an SRU term edit.
    void sruLaunchRequested();
    // "Au sujet de..." of the page's pop-up.
    void aboutRequested();
    // "Sauver la recherche" and "Charger une recherche" of the Z39.50 and
    // SRU pages.
    void saveRequestRequested();
    void loadRequestRequested();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend struct TestAccess;

    void BuildCriteriaMenus();

    Ui::TSearchPage ui;

    std::array<QMenu *, 3> fCriteriaMenus{};
    QButtonGroup *fOperator1 = nullptr;
    QButtonGroup *fOperator2 = nullptr;
    QButtonGroup *fApplyOptionsTo = nullptr;
    QButtonGroup *fSRUOperator1 = nullptr;
    QButtonGroup *fSRUOperator2 = nullptr;
    int fSiteColumns = 1;
};
