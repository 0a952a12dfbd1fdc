// Compiled as a dialog is: it must fail, as the main window's headers are out
// of the dialogs' reach.
#include "dialogs/IMainWindow.h"
#include "mainwindow/uMain.h"
