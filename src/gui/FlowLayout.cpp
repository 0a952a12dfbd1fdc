/*
 * Lays its items out left to right and starts a new line when the next item would pass the right
 * edge. arrange does both the measuring and the placing: heightForWidth calls it with place false
 * on a zero-height rect to learn the height a width needs, and setGeometry calls it with place
 * true. Replace turns an existing horizontal box row into one of these in place.
 */
#include "gui/FlowLayout.h"

#include <QBoxLayout>
#include <QWidget>

#include <algorithm>

TFlowLayout::TFlowLayout(QWidget *parent, int spacing)
    : QLayout(parent)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

TFlowLayout::~TFlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void TFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int TFlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *TFlowLayout::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem *TFlowLayout::takeAt(int index)
{
    // An index out of range gives null, which ends the destructor's loop once the list is empty.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations TFlowLayout::expandingDirections() const
{
    // Claiming no direction means the layout asks for no more room than its hint.
    return {};
}

bool TFlowLayout::hasHeightForWidth() const
{
    return true;
}

int TFlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize TFlowLayout::minimumSize() const
{
    // As narrow as the widest control; as high as one line.
    QSize size;
    for (const QLayoutItem *item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TFlowLayout::sizeHint() const
{
    // Everything on one line.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        width += item->sizeHint().width() + (width > 0 ? spacing() : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void TFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int TFlowLayout::arrange(const QRect &rect, bool place) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        // No item is made wider than the area, so one too wide for any line still fits alone on
        // its own line.
        const QSize size = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
        // The first item of a line never wraps. Example: spacing 4, width 100, two items 60 wide
        // and 20 high: the second would start at 64 and end at 124, so it moves to y 24 and 44 is
        // returned.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + spacing();
            lineHeight = 0;
        }
        if (place)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + spacing();
        lineHeight = std::max(lineHeight, size.height());
    }
    const QMargins m = contentsMargins();
    return y + lineHeight - rect.y() + m.bottom();
}

TFlowLayout *TFlowLayout::Replace(QBoxLayout *row)
{
    auto *parent = qobject_cast<QBoxLayout *>(row->parent());
    auto *flow = new TFlowLayout(nullptr, row->spacing());
    // A widget is re-added as a new widget item, so its old item is deleted; a nested layout keeps
    // its item.
    while (QLayoutItem *item = row->takeAt(0)) {
        // Stretches have no place in a wrapping row.
        if (item->spacerItem())
            delete item;
        else if (QWidget *w = item->widget())
            delete item, flow->addWidget(w);
        else
            flow->addItem(item);
    }
    // When the row's parent is not a box layout, the flow is returned without a place and the
    // caller must install it.
    if (parent) {
        const int index = parent->indexOf(row);
        parent->removeItem(row);
        parent->insertLayout(index, flow);
    }
    // The row is empty by now, so deleting it deletes none of the moved controls.
    delete row;
    return flow;
}
