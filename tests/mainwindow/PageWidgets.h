#pragma once

// A control of one of the main window's pages, found by its name: the tests
// drive and read the controls the cataloguer sees, which the pages keep to
// themselves.

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace guitest {

template <class W>
W *PageWidget(const QWidget *page, const QString &name)
{
    W *widget = page ? page->findChild<W *>(name) : nullptr;
    if (!widget)
        qFatal("The page has no control %s of that kind", qPrintable(name));
    return widget;
}

} // namespace guitest
