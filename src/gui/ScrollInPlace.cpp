/*
 * Swaps a widget for a frameless, resizable scroll area in its parent's layout, then moves the
 * widget into that area.
 */
#include "gui/ScrollInPlace.h"

#include <QLayout>
#include <QScrollArea>
#include <QWidget>

QScrollArea *ScrollInPlace(QWidget *widget)
{
    QWidget *parent = widget->parentWidget();
    QLayout *layout = parent ? parent->layout() : nullptr;
    if (!layout)
        return nullptr;
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(widget->objectName() + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    QLayoutItem *old = layout->replaceWidget(widget, scroll, Qt::FindChildrenRecursively);
    // Null means the widget was not found in that layout; the unused area is deleted.
    if (!old) {
        delete scroll;
        return nullptr;
    }
    delete old;
    scroll->setWidget(widget);
    return scroll;
}
