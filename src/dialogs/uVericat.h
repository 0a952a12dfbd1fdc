#pragma once

// The validation window of the outside validator; created at start and
// reused. Validate writes one record as an ISO 2709 file, runs the validator
// on it with the validation file for the record's type and level, and lists
// the record in the grid when the validator's error file reports errors.
//
// The validator is the program of the setting VericatProgram (by default
// "vericat.exe" of VericatDirectory; a Windows program runs through wine,
// its three files given in Windows form). It is started with an argument
// list and waited for with the event loop running: Stop ends it, and so does
// the time-out VericatTimeout (seconds).

#include <QDialog>
#include <QStringList>

#include "gui/TestAccess.h"
#include "ui_uVericat.h"

class IMainWindow;
class QProcess;
class TClientDataSet;

class TFVericat : public QDialog
{
    Q_OBJECT

public:
    explicit TFVericat(IMainWindow &mainWindow, QWidget *parent = nullptr);
    ~TFVericat() override;

    // The last error file's remaining lines.
    QStringList sLog;
    // Convert each record to the local format before validating it (the
    // main window's choice).
    bool transf = false;
    // Stop was pressed.
    bool StopValidate = false;
    // Whether the last Validate had the validator's answer; false when the
    // configuration, the program or its error file failed.
    bool Validated = false;

    // The validation files by level and type ("BibLevel", "DocType",
    // "FileName"), not owned; null when there is none.
    TClientDataSet *ValidationFiles = nullptr;

    // Validates one record (MARC text, one field a line; an LDR line is
    // passed over) with its leader; true when Stop was pressed.
    bool Validate(QObject *Sender, const QString &Leader, const QString &Record);
    // The validation file's name for a leader: the first row of the table
    // whose BibLevel is position 07 and DocType position 06, else
    // "vtlsbimo.val".
    static QString ValidationFileName(TClientDataSet *table, const QString &leader);
    // Empties the grid to its header row.
    void ClearGrid();
    // Sets the counter's text and status image.
    void SetCounter(const QString &text, int image);
    // The counter's text.
    QString Counter() const;
    // The number of error lines in the grid.
    int ErrorCount() const;
    // "Pas de copie" may be pressed: the copy to the client waits on it.
    void EnableNoClientCopy();

private:
    friend struct TestAccess;
    Ui::TFVericat ui;
    // Runs the validator and waits; true when it ended normally.
    bool RunValidator(const QString &program, const QStringList &arguments, const QString &folder,
                      QString &failure);
    void BStopClick();
    void BcopyToclipboardClick();
    void BNoVirtuaCopyClick();
    void SGVDblClickCell(int row);
    QString Text(const QString &id) const;

    IMainWindow &fMainWindow;
    QProcess *fRunning = nullptr;
};
