#pragma once

// The transformation-script editor: opens, creates and saves the "T_*.xml"
// scripts of the rule engine, edits their rows (one row of the grid is shown
// in the boxes below it), applies the open script to every entry of the main
// result list, and exports a script as sentences or as a table
// ("export.htm" in the program folder).
//
// A script is a table of the engine's columns (ScriptFieldDefs), stored as an
// XML datapacket. Scripts of an older form declare their three values as
// 255-character strings; opening one rewrites those three declarations and
// opens the upgraded file.

#include <QDialog>

#include "dialogs/IMainWindow.h"
#include "platform/ClientDataSet.h"

#include "gui/TestAccess.h"
#include "ui_uTransform.h"

#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QMenuBar;
class TRecord;
class TTransform;
class TVikNotice;

class TfTransform : public QDialog
{
    Q_OBJECT

public:
    explicit TfTransform(IMainWindow &mainWindow, QWidget *parent = nullptr);
    ~TfTransform() override;

    // The open script; inactive when none is open.
    TClientDataSet CDS;
    // The Sequence the next appended row receives.
    int LastSequence = 0;

    // The file dialogs; tests put their answers here. An empty answer is a
    // cancel.
    std::function<QString(const QString &folder)> AskOpenFileName;
    std::function<QString(const QString &presetFileName)> AskSaveFileName;
    // The export chooser: 0 code, 1 table, -1 cancelled.
    std::function<int()> AskExportType;
    // A Yes/No question; tests answer it.
    std::function<bool(const QString &text)> AskYes;

    // Commands.
    void aOpenExecute();
    void aNewExecute();
    void aSaveExecute();
    void aApplyExecute();
    void aInsertExecute();
    void aDeleteExecute();
    void bNewClick();
    void BUpClick();
    void BDownClick();
    void BsortClick();
    void BExportClick();
    void BCloseClick();
    // 0 by Sequence, 1 by zone, 2 by action.
    void SetSortOrder(int order);

    // Opens a script file (upgrading an older one); false, with the reason
    // shown, when it cannot be opened. The file is left as it was then.
    bool OpenScript(const QString &fileName);
    // Posts the row being edited after the row checks; false when they
    // refuse it (the row stays in edit).
    bool PostRow();
    // The open script was changed since it was opened or saved.
    bool ScriptChanged() const { return fChanged; }

    // Status bar panels 0 to 2.
    QString StatusPanel(int index) const;

    // The sentence of the current row, as the code export writes it.
    QString RowSentence();
    // The export page of the open script: 0 code, 1 table.
    QString ExportPage(int type);

    // Rewrites the three 255-character value declarations of an older
    // script as the current ones; false when the text holds none of them.
    static bool UpgradeScriptText(QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    friend struct TestAccess;
    Ui::TfTransform ui;
    // The boxes below the grid and the column each one edits.
    struct Binding
    {
        QLineEdit *edit;
        QString field;
    };

    void setupActions();
    void afterOpen(const QString &panel2);
    void closeScript();
    void enableCommands(bool on);
    void setPanel(int index, const QString &text);
    void message(const QString &text);
    QString text(const QString &id) const;

    // The grid and the boxes follow the dataset.
    void fillGrid();
    void showCurrentRow();
    void actionDisplay();
    void updateMoveButtons();
    void gridRowChosen(int row);
    // A box was edited: the current row goes into edit and takes the value.
    void setField(const QString &field, const QString &value);
    void actionChosen(int index);
    void operatorChosen(int index);

    // The new-row steps: indicators "#", Sequence and id.
    void startNewRow(bool insert, int sequence);
    int highestSequence();
    // Rows from position recNo to the last, in the view's order, get the
    // values first, first + 1, ... (and the same id when withId).
    void numberRows(int recNo, int first, bool withId);
    void exchangeWithNeighbour(int step);

    // Apply, one entry.
    enum class EntryOutcome { Done, Stopped };
    // How a Save ended: written; nothing to write; the row being edited was
    // refused or the file could not be written (the reason shown); the file
    // dialog was cancelled.
    enum class SaveOutcome { Saved, Nothing, Refused, Cancelled };
    SaveOutcome saveScript();
    // Whether the window may close, a changed script saved first (always
    // when asked to save); false keeps it open.
    bool mayClose(bool alwaysSave);
    // An error of a row stops the run; its text goes to error.
    EntryOutcome applyToEntry(TTransform &engine, TVikNotice &notice, const QString &folder,
                              TRecord &rec, const QList<bool> &leaderRows, bool &deleted,
                              QString &error);

    IMainWindow &fMainWindow;
    QList<Binding> fBindings;
    QButtonGroup *fSortGroup = nullptr;
    QList<QLabel *> fPanels;
    bool fChanged = false;
    bool fRunning = false;
    bool fLoading = false;
    // The name last chosen in the Open dialog.
    QString fOpenedName;
};
