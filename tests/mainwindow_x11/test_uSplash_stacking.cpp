// The start-up splash on a real X server, with a window manager and without
// one: a window that the start opens while the splash is up (the first-use
// window of a first start, the box of a start that fails) lies above the
// splash, so that it can be read and answered, and the splash above the main
// window. A screenshot of the whole screen shows them (the centred splash
// lies under the window opened).

#include "dialogs/uCheckVirtuaWndName.h"
#include "dialogs/uSplash.h"
#include "gui/GuiMessageSink.h"
#include "gui/LanguageDispatcher.h"
#include "mainwindow/Halvik.h"
#include "mainwindow/uMain.h"
#include "platform/ProgramFolder.h"
#include "support/ProgramForms.h"
#include "support/Screenshots.h"
#include "support/TestSupport.h"
#include "support/X11TestDisplay.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <functional>

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Status) would clash with the names above.
#include <X11/Xlib.h>

using namespace Qt::StringLiterals;

namespace {

// The X window that stands for the Qt window among the screen's windows:
// the window manager's frame around it, or the window itself without one.
::Window topLevelOf(Display *display, ::Window window)
{
    for (;;) {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root)
            return window;
        window = parent;
    }
}

// The window's place among the screen's windows, from the bottom; -1 when
// it is not there.
int stackingPlace(Display *display, ::Window window)
{
    const ::Window top = topLevelOf(display, window);
    ::Window root = 0;
    ::Window parent = 0;
    ::Window *children = nullptr;
    unsigned count = 0;
    int place = -1;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i)
            if (children[i] == top)
                place = int(i);
        if (children)
            XFree(children);
    }
    return place;
}

bool viewable(Display *display, ::Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// The program folder with the shipped configuration and translations, and
// no user settings: the start is a first one. Without the installation's
// ini file, the start fails and shows why while the splash is up.
void layOutFirstStart(bool withIniFile = true)
{
    const QString programName =
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QDir folder(program::Folder());
    folder.removeRecursively();
    folder.mkpath(u"."_s);
    const QDir config(QStringLiteral(HALVIK_SOURCE_DIR "/resources/config"));
    for (const QString &name : config.entryList(QDir::Files)) {
        if (name == u"halvik.ini"_s && !withIniFile)
            continue;
        QFile::copy(config.filePath(name),
                    folder.filePath(name == u"halvik.ini"_s ? programName + u".ini"_s : name));
    }
    QFile::copy(QStringLiteral(HALVIK_SOURCE_DIR "/resources/halvik.sib"),
                folder.filePath(programName + u".sib"_s));
    QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Brelum"_s).removeRecursively();
}

// The places among the screen's windows, from the bottom, of the splash, of
// a window the start opened above it and of the main window, taken once
// both the splash and that window were shown; -1 when they never were.
struct Stacking
{
    int splash = -1;
    int opened = -1;
    int main = -1;
    // What else the start showed meanwhile.
    QStringList others;
};

// Starts the program in the language and waits for the modal window that
// `wanted` recognises to be shown over the splash: notes the stacking,
// saves a screenshot of the whole screen under the name and closes the
// window. Any other message box is noted and closed.
Stacking stackingAtStart(Display *display, QLocale::Language language,
                         const std::function<bool(QWidget *modal)> &wanted,
                         const QString &screenshot)
{
    Stacking found;
    TLanguageDispatcher::Instance().UnloadFile();
    QLocale::setDefault(QLocale(language));
    QTimer poll;
    QDeadlineTimer deadline(testsupport::kHangMs);
    bool seen = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!modal)
            return;
        // Once seen, what the program shows next (the log it shows when it
        // closes) is closed.
        if (seen) {
            modal->reject();
            return;
        }
        if (!wanted(modal)) {
            // Another box would stop the start: it is noted and closed.
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                found.others << box->text();
                box->accept();
            }
            return;
        }
        if (deadline.hasExpired()) {
            QWidget *active = QApplication::activeWindow();
            found.others << u"splash %1, focus on %2"_s.arg(
                fMain->Splash() ? u"shown"_s : u"gone"_s,
                active ? active->objectName() : u"nothing"_s);
            seen = true;
            modal->reject();
            return;
        }
        if (!fMain->Splash() || !modal->isVisible())
            return;
        const ::Window opened = modal->winId();
        const ::Window splash = fMain->Splash()->winId();
        XSync(display, False);
        // With a window manager, the window is placed once it has the focus.
        // A window is painted once the server has shown it.
        if (!viewable(display, opened) || !viewable(display, splash) ||
            !modal->windowHandle()->isExposed() ||
            (qEnvironmentVariable("HALVIK_X11_WM") != u"none"_s &&
             QApplication::activeWindow() != modal))
            return;
        found.splash = stackingPlace(display, splash);
        found.opened = stackingPlace(display, opened);
        found.main = stackingPlace(display, fMain->winId());
        // Painted now, and on the screen, before the screen is taken.
        modal->repaint();
        QGuiApplication::sync();
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        QDir().mkpath(QStringLiteral(HALVIK_SCREENSHOTS));
        screen.save(QStringLiteral(HALVIK_SCREENSHOTS "/") + screenshot + u".png"_s);
        seen = true;
        modal->reject();
    });
    poll.start(20);
    CreateTestForms();
    fMain->show();
    EXPECT_TRUE(testsupport::waitUntil([] { return fMain->StartupDone(); }));
    fMain->close();
    DestroyTestForms();
    QLocale::setDefault(QLocale::c());
    return found;
}

const struct
{
    QLocale::Language language;
    const char *name;
} kLanguages[] = {{QLocale::French, "fr"}, {QLocale::English, "en"}, {QLocale::German, "de"}};

} // namespace

TEST(SplashStacking, TheFirstUseWindowOfAFirstStartIsAboveTheSplash)
{
    HALVIK_REQUIRE_X11();
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    TGuiMessageSink sink;
    for (const auto &l : kLanguages) {
        SCOPED_TRACE(l.name);
        layOutFirstStart();
        const Stacking found = stackingAtStart(
            display, l.language,
            [](QWidget *modal) { return qobject_cast<TfCheckVirtuaWndName *>(modal) != nullptr; },
            u"splash-first-use-"_s + QString::fromLatin1(l.name));
        ASSERT_GE(found.splash, 0) << "the first-use window and the splash were never both shown; "
                                   << found.others.join(u"; "_s).toStdString();
        EXPECT_GT(found.opened, found.splash);
        // The splash itself is still seen over the main window.
        EXPECT_GT(found.splash, found.main);
    }
    XCloseDisplay(display);
}

// A start that fails (the installation's ini file is missing) says why in a
// box that comes above the splash, so that it can be read and answered.
TEST(SplashStacking, AStartUpErrorIsAboveTheSplash)
{
    HALVIK_REQUIRE_X11();
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    TGuiMessageSink sink;
    for (const auto &l : kLanguages) {
        SCOPED_TRACE(l.name);
        layOutFirstStart(false);
        QString said;
        const Stacking found = stackingAtStart(
            display, l.language,
            [&said](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                if (box && box->objectName() == u"MyMessageDialog"_s)
                    said = box->text();
                return !said.isEmpty();
            },
            u"splash-error-"_s + QString::fromLatin1(l.name));
        ASSERT_GE(found.splash, 0) << "the error and the splash were never both shown; "
                                   << found.others.join(u"; "_s).toStdString();
        EXPECT_TRUE(said.contains(u".ini"_s)) << said.toStdString();
        EXPECT_GT(found.opened, found.splash);
        EXPECT_GT(found.splash, found.main);
    }
    XCloseDisplay(display);
}
