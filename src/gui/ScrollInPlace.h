#pragma once

// A part of a window that is taller (or wider) than a small screen leaves
// room: put in a scroll area where it stood, so that the window fits the
// screen and every control is reached by scrolling.

class QScrollArea;
class QWidget;

// The scroll area that now holds the widget in its parent's layout; null
// when the widget is in no layout.
QScrollArea *ScrollInPlace(QWidget *widget);
