#include "gui/StatusPanels.h"

#include <QLabel>
#include <QStatusBar>

using namespace Qt::StringLiterals;

QList<QLabel *> AddStatusPanels(QStatusBar *bar, int count, int minimumWidth)
{
    QList<QLabel *> panels;
    for (int i = 0; i < count; ++i) {
        const bool last = i == count - 1;
        auto *panel = new QLabel(bar);
        panel->setObjectName(u"sBarPanel%1"_s.arg(i));
        panel->setMinimumWidth(last ? 0 : minimumWidth);
        // The last takes the room left and no more: a long message (a search's
        // failed sites, one after the other) would otherwise widen the window,
        // and have it painted whole again, in the middle of a search.
        if (last)
            panel->setSizePolicy(QSizePolicy::Ignored, panel->sizePolicy().verticalPolicy());
        bar->addWidget(panel, last ? 1 : 0);
        panels.append(panel);
    }
    return panels;
}
