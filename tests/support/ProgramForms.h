#pragma once

// The program's windows made by a test as the program makes them
// (halvik::CreateForms), and the test's handles to them: each empties when
// its window goes.

#include "dialogs/uBrowse.h"
#include "dialogs/uConfig.h"
#include "dialogs/uFilter.h"
#include "dialogs/uFilterRecord.h"
#include "dialogs/uImportDlg.h"
#include "dialogs/uVericat.h"
#include "dialogs/uWaitForResults.h"
#include "mainwindow/Halvik.h"
#include "mainwindow/uCheckAuthorities.h"
#include "mainwindow/uGoogle.h"
#include "mainwindow/uMain.h"

#include <QPointer>

#include <memory>

inline std::unique_ptr<TfMain> &TestProgram()
{
    static std::unique_ptr<TfMain> program;
    return program;
}

inline QPointer<TfMain> fMain;
inline QPointer<TfWaitForResults> fWaitForResults;
inline QPointer<TfConfig> fConfig;
inline QPointer<TfFilter> fFilter;
inline QPointer<TfFilterRecord> fFilterRecord;
inline QPointer<TFVericat> FVericat;
inline QPointer<TfImportDLG> fImportDLG;
inline QPointer<TfBrowse> fBrowse;
inline QPointer<TFGoogle> FGoogle;
inline QPointer<TFCheckAuthorities> FCheckAuthorities;

inline void CreateTestForms()
{
    TestProgram() = halvik::CreateForms();
    TfMain &main = *TestProgram();
    fMain = &main;
    fWaitForResults = main.fWaitForResults.get();
    fConfig = main.fConfig.get();
    fFilter = main.fFilter.get();
    fFilterRecord = main.fFilterRecord.get();
    FVericat = main.FVericat.get();
    fImportDLG = main.fImportDLG.get();
    fBrowse = main.fBrowse.get();
    FGoogle = main.FGoogle.get();
    FCheckAuthorities = main.FCheckAuthorities.get();
}

// The main window and the windows it owns destroyed, as at the program's end.
inline void DestroyTestForms()
{
    TestProgram().reset();
}
