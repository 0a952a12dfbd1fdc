#pragma once

// The page "Z39.50 / SRU" of the main window: the Z39.50, SRU and OAI-PMH search
// pages with their terms, sites and options.
// The main window reaches the controls through ui. The page's own handlers
// (criteria menus, Enter in a term, the exact-match box, ticking the sites)
// are here; the launch and the option resets belong to the main window.

#include <QWidget>

#include <array>

#include "ui_uSearchPage.h"

class QButtonGroup;
class QMenu;
class TSearchRecord;
struct TRequestReading;

class TSearchPage : public QWidget
{
    Q_OBJECT

public:
    explicit TSearchPage(QWidget *parent = nullptr);

    Ui::TSearchPage ui;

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

    // The ticked sites of lbSiteMain, in list order, by their names (the
    // item text after its image tag).
    QStringList TickedSites() const;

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

Q_SIGNALS:
    // Enter in a term edit.
    void launchRequested();
    // Enter in an SRU term edit.
    void sruLaunchRequested();
    // "Au sujet de..." of the page's pop-up.
    void aboutRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildCriteriaMenus();

    std::array<QMenu *, 3> fCriteriaMenus{};
    QButtonGroup *fOperator1 = nullptr;
    QButtonGroup *fOperator2 = nullptr;
    QButtonGroup *fApplyOptionsTo = nullptr;
    QButtonGroup *fSRUOperator1 = nullptr;
    QButtonGroup *fSRUOperator2 = nullptr;
};
