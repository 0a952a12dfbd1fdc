#pragma once

// The batch lookup window: a list of values, one a line, each searched on one
// index of one site (TBatchLookup runs the searches on a worker); each hit
// gives a result line, and its entry joins the main result list, which
// "&Grille" shows in the main window.

#include <QDialog>

#include "dialogs/IMainWindow.h"
#include "search/BatchLookup.h"

#include "gui/TestAccess.h"
#include "ui_uHLISO.h"

class TFHLISO : public QDialog
{
    Q_OBJECT

public:
    explicit TFHLISO(IMainWindow &mainWindow, QWidget *parent = nullptr);
    ~TFHLISO() override;

    // The Bib-1 use attribute of the run: the number in CIndex's parentheses.
    QString IndexValue;

    // The index's use attribute: the text after "(" without its last
    // character, or the whole text when it holds no "(".
    static QString IndexOf(const QString &indexText);

    void BFindClick();
    void BAbortClick();
    void BEmptyClick();
    void BPasteClick();
    void BCopyClick();
    void BGridClick();
    void CBSiteClick();
    void cExactMatchClick();
    // True while a lookup runs.
    bool Running() const { return fLookup.Running(); }

Q_SIGNALS:
    // A run has ended, after its closing message.
    void lookupEnded(bool errors);

protected:
    void showEvent(QShowEvent *event) override;
    // Every way out (Quit, the close box, Escape, Grid) ends here.
    void done(int result) override;

private:
    friend struct TestAccess;
    Ui::TFHLISO ui;
    void ShowSiteAddress();
    void SetStatus(const QString &text, bool bold);
    void LookupDone(bool errors);

    IMainWindow &fMainWindow;
    TBatchLookup fLookup;
    int fResultLines = 0;
    bool fClosing = false;
    // A lookup emptied the main result list since the tree last showed it.
    bool fListChanged = false;
};
