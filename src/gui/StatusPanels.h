#pragma once

// The panels of a window's status bar: labels side by side, the last one
// taking the room that is left.

#include <QList>

class QLabel;
class QStatusBar;

// Adds count panels named "sBarPanel0", "sBarPanel1", ... to the bar, each
// but the last at least minimumWidth wide.
QList<QLabel *> AddStatusPanels(QStatusBar *bar, int count, int minimumWidth);
