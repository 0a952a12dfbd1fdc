// The start-up splash on a real X server, with a window manager and without
// one: a window that the start opens while the splash is up (the first-use
// window of a first start) lies above the splash, so that it can be read and
// answered, and the splash above the main window. A screenshot of the whole
// screen shows them (the centred splash lies under the first-use window).

#include "dialogs/uCheckVirtuaWndName.h"
#include "dialogs/uSplash.h"
#include "gui/GuiMessageSink.h"
#include "gui/LanguageDispatcher.h"
#include "mainwindow/Halvik.h"
#include "mainwindow/uMain.h"
#include "platform/ProgramFolder.h"
#include "support/Screenshots.h"
#include "support/TestSupport.h"
#include "support/X11TestDisplay.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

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
// no user settings: the start is a first one.
void layOutFirstStart()
{
    const QString programName =
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QDir folder(program::Folder());
    folder.removeRecursively();
    folder.mkpath(u"."_s);
    const QDir config(QStringLiteral(HALVIK_SOURCE_DIR "/resources/config"));
    for (const QString &name : config.entryList(QDir::Files))
        QFile::copy(config.filePath(name),
                    folder.filePath(name == u"halvik.ini"_s ? programName + u".ini"_s : name));
    QFile::copy(QStringLiteral(HALVIK_SOURCE_DIR "/resources/halvik.sib"),
                folder.filePath(programName + u".sib"_s));
    QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Brelum"_s).removeRecursively();
}

} // namespace

TEST(SplashStacking, TheFirstUseWindowOfAFirstStartIsAboveTheSplash)
{
    HALVIK_REQUIRE_X11();
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    TGuiMessageSink sink;
    const struct
    {
        QLocale::Language language;
        const char *name;
    } languages[] = {{QLocale::French, "fr"}, {QLocale::English, "en"}, {QLocale::German, "de"}};
    for (const auto &l : languages) {
        SCOPED_TRACE(l.name);
        layOutFirstStart();
        TLanguageDispatcher::Instance().UnloadFile();
        QLocale::setDefault(QLocale(l.language));
        int splashPlace = -1;
        int firstUsePlace = -1;
        int mainPlace = -1;
        QStringList others;
        QTimer poll;
        QDeadlineTimer deadline(60000);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            // Another box would stop the start: it is noted and closed.
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                others << box->text();
                box->accept();
                return;
            }
            auto *firstUse = qobject_cast<TfCheckVirtuaWndName *>(modal);
            if (firstUse && deadline.hasExpired()) {
                QWidget *active = QApplication::activeWindow();
                others << u"splash %1, focus on %2"_s.arg(
                    fSplash ? u"shown"_s : u"gone"_s, active ? active->objectName() : u"nothing"_s);
                poll.stop();
                firstUse->reject();
                return;
            }
            if (!firstUse || !fSplash || !firstUse->isVisible())
                return;
            const ::Window dialog = firstUse->winId();
            const ::Window splash = fSplash->winId();
            XSync(display, False);
            // With a window manager, the window is placed once it has the focus.
            if (!viewable(display, dialog) || !viewable(display, splash) ||
                (qEnvironmentVariable("HALVIK_X11_WM") != u"none"_s &&
                 QApplication::activeWindow() != firstUse))
                return;
            splashPlace = stackingPlace(display, splash);
            firstUsePlace = stackingPlace(display, dialog);
            mainPlace = stackingPlace(display, fMain->winId());
            const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
            QDir().mkpath(QStringLiteral(HALVIK_SCREENSHOTS));
            screen.save(QStringLiteral(HALVIK_SCREENSHOTS "/splash-first-use-") +
                        QString::fromLatin1(l.name) + u".png"_s);
            poll.stop();
            firstUse->reject();
        });
        poll.start(20);
        halvik::CreateForms();
        fMain->show();
        EXPECT_TRUE(testsupport::waitUntil([] { return fMain->StartupDone(); }, 30000));
        fMain->close();
        halvik::DestroyForms();
        ASSERT_GE(splashPlace, 0) << "the first-use window and the splash were never both shown; "
                                  << others.join(u"; "_s).toStdString();
        EXPECT_GT(firstUsePlace, splashPlace);
        // The splash itself is still seen over the main window.
        EXPECT_GT(splashPlace, mainPlace);
    }
    QLocale::setDefault(QLocale::c());
    XCloseDisplay(display);
}
