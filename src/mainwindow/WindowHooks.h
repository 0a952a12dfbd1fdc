#pragma once

// What the parts that drive the main window's pages (the SRU and OAI pages,
// the JSON and XML panels) ask of the window around them. The window fills
// it when it makes them; each part uses what it needs.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

struct TWindowHooks
{
    // Status bar panels 0 to 3.
    std::function<QString(int)> StatusPanel;
    std::function<void(int, const QString &)> SetStatusPanel;
    // The window's message dialog; the text is HTML.
    std::function<void(const QString &)> ShowMyMessage;
    // One of the window's pages (search, list, record) brought to the front.
    std::function<void(QWidget *)> ShowPage;
    // The wait cursor, on or off.
    std::function<void(bool)> SetBusyCursor;
    // The result tree rebuilt from the main search's list.
    std::function<void()> ShowGrid;
    // The field grid filled from MARC text lines.
    std::function<void(const QStringList &)> LoadGrid;
    // The order chosen in the sort box of a search page (which the window's
    // other sort boxes follow already).
    std::function<void(int)> SortChanged;
};
