#pragma once

// The connection test ("HLV connection test"): every Z39.50 site the user
// searches is tried once, on a worker, and sorted into "Connected" and
// "Errors"; the window stays responsive meanwhile.

#include <QDialog>

#include "dialogs/IMainWindow.h"
#include "platform/ClientDataSet.h"
#include "search/ConnectionTest.h"

#include "gui/TestAccess.h"
#include "ui_uTestPorts.h"

class TfTestPorts : public QDialog
{
    Q_OBJECT

public:
    explicit TfTestPorts(IMainWindow &mainWindow, QWidget *parent = nullptr);
    ~TfTestPorts() override;

    // "Test": lists the sites and starts the worker; "ok" when it is done.
    void TestClick();
    bool Running() const { return fTest.Running(); }

    // The copy that proves the program folder can be written.
    static QString TestIniName();

private:
    friend struct TestAccess;
    Ui::TfTestPorts ui;
    void Finish();
    // A text of the window in the active language.
    static QString Text(const QString &id);
    static QString LocalError(const QString &error);

    IMainWindow &fMainWindow;
    // The window's own scratch profile table, lent to its component.
    TClientDataSet CDSTemp;
    TConnectionTest fTest;
    bool fCursorSet = false;
    // The sites of the run under way and those that failed.
    int fTriedSites = 0;
    int fFailedSites = 0;
};
