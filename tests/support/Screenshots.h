#pragma once

// Screenshots of the window tests, saved as PNG under the build tree's
// screenshots/ folder (HALVIK_SCREENSHOTS, given by the window tests' main).

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace testsupport {

inline void saveScreenshot(QWidget *window, const QString &name)
{
    // Layouts that a change asked for run before the picture is taken.
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    // A name may hold folders ("windows/TfMain-fr").
    const QString file = QStringLiteral(HALVIK_SCREENSHOTS "/") + name + QStringLiteral(".png");
    QDir().mkpath(QFileInfo(file).absolutePath());
    window->grab().save(file);
}

} // namespace testsupport
