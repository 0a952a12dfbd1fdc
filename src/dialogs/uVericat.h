#pragma once

// The validation window of the outside validator; created at start and
// reused. Validate writes one record as an ISO 2709 file, runs the validator
// on it with the validation file for the record's type and level, and lists
// the record in the grid when the validator's error file reports errors.
//
// The validator is the program of the setting VericatProgram (by default
// "vericat.exe" of VericatDirectory; a Windows program runs through wine,
// its three files given in Windows form). It is started with an argument
// list; what follows its end runs when it has ended, the window's thread
// going on meanwhile: Stop ends it, and so does the time-out VericatTimeout
// (seconds).

#include <QDialog>
#include <QStringList>

#include <exception>
#include <functional>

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
    // passed over) with its leader, then calls then with whether Stop was
    // pressed: at once when no validator runs, else once it has ended.
    void Validate(QObject *Sender, const QString &Leader, const QString &Record,
                  const std::function<void(bool stop)> &then);
    // A validator runs.
    bool Running() const { return fRunning != nullptr; }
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
    // Starts the validator; done follows its end: ran when it ended
    // normally, else the failure to tell (none after Stop).
    void RunValidator(const QString &program, const QStringList &arguments, const QString &folder,
                      const std::function<void(const QString &failure, bool ran)> &done);
    // The validator's error file read and its errors listed in the grid.
    void ListAnswer(const QString &errorFile, const QString &bibId, const QString &title,
                    const QString &validationName);
    void reportFailure(const std::exception &e);
    void BStopClick();
    void BcopyToclipboardClick();
    void BNoVirtuaCopyClick();
    void SGVDblClickCell(int row);
    QString Text(const QString &id) const;

    IMainWindow &fMainWindow;
    QProcess *fRunning = nullptr;
};
