#pragma once

// A row of controls that wraps: what does not fit beside the others goes to
// the next line, so that a window's row of buttons never makes the window
// wider than the screen and every control stays in view.

#include <QLayout>
#include <QList>

class QBoxLayout;

class TFlowLayout : public QLayout
{
public:
    explicit TFlowLayout(QWidget *parent = nullptr, int spacing = 4);
    ~TFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

    // Puts the items of a horizontal row into a flow layout that takes the
    // row's place in its parent layout, and returns it.
    static TFlowLayout *Replace(QBoxLayout *row);

private:
    // Lays the items out in the width; only measures when place is false.
    int arrange(const QRect &rect, bool place) const;

    QList<QLayoutItem *> m_items;
};
