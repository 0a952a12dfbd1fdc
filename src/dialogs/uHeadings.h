#pragma once

// The headings window: the accepted and rejected forms of the result
// records' authority headings, looked up in a web authority site (GND,
// IdRef), kept in "headings.xml" beside the program, made into display forms
// by a style sheet and added to the records for a printed bibliography; or,
// in replace mode, the records' headings replaced by their accepted forms.
// The look-ups run on a worker (headings::TLookup); the window repaints
// meanwhile and "Stop" ends the run before its next record.

#include <QDialog>
#include <QMessageBox>

#include "dialogs/IMainWindow.h"
#include "platform/ClientDataSet.h"

#include "gui/TestAccess.h"
#include "ui_uHeadings.h"

#include <functional>

class TfHeadings : public QDialog
{
    Q_OBJECT

public:
    explicit TfHeadings(IMainWindow &mainWindow, QWidget *parent = nullptr);
    ~TfHeadings() override;

    // The table of headings (bound to "headings.xml" in the program folder).
    TClientDataSet HCDS;

    // Questions and file choices; tests answer them.
    std::function<QMessageBox::StandardButton(const QString &text, QMessageBox::StandardButtons)>
        Ask;
    std::function<QString(const QString &filter)> AskOpenFileName;
    std::function<QString(const QString &filter)> AskSaveFileName;

    void BSearchClick();
    void BApplyResultClick();
    void BStopClick();
    void BEmptyClick();
    void BTagsClick();
    void Button1Click();
    void Button3Click();
    void BAddZonesToRecordClick();
    void DelNFCharClick();
    void BExportClick();
    void cFilterClick();
    void cSortChange();

    // True while a search runs.
    bool Running() const { return fRunning; }
    // The file of the table.
    static QString TableFile();

Q_SIGNALS:
    // A search has ended, after its closing message.
    void searchEnded();

protected:
    void showEvent(QShowEvent *event) override;

public:
    // Closing asks "Save?" (Cancel keeps the window open); during a run it
    // stops the run instead.
    void done(int result) override;

private:
private:
    friend struct TestAccess;
    Ui::TfHeadings ui;
    QString Text(const QString &id) const;
    void LoadTable();
    void SaveTable();
    // The grid shows the table's view.
    void ShowTable();
    void ToKeepEdited(QTableWidgetItem *item);
    // The controls during a run: only "Stop" works.
    void SetRunning(bool on);

    IMainWindow &fMainWindow;
    bool fRunning = false;
    // The table file that could not be read at the opening (for messages);
    // empty when it was read or did not exist.
    QString fUnreadFile;
    bool fTerminated = false;
    bool fCloseAfterRun = false;
    bool fFilling = false;
};
