#pragma once

// Helpers of the window tests: a program folder laid out from the project's
// resources, the program's windows started as the program starts them, a
// watcher that answers the modal dialogs a step opens, and screenshots
// under the build tree.

#include "support/PrintQt.h"
#include "support/ProgramForms.h"
#include "support/Screenshots.h"
#include "support/TestSupport.h"

#include "PageWidgets.h"

#include "dialogs/uConfig.h"
#include "gui/GuiMessageSink.h"
#include "gui/LanguageDispatcher.h"
#include "mainwindow/Halvik.h"
#include "mainwindow/uMain.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "search/uZ3950compo.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QLockFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace guitest {

using namespace Qt::StringLiterals;

inline QString sourcePath(const QString &relative)
{
    return QStringLiteral(HALVIK_SOURCE_DIR "/") + relative;
}

using testsupport::waitUntil;

// The program folder ($HALVIK_HOME of the test) emptied, then filled with the
// shipped configuration, start pages and, when asked, the translation file;
// the user's settings removed. The ini and translation files are named after
// the program that will use them: the running test program, unless another
// name is given.
inline void layOutProgramFolder(bool withTranslations = true, QString programName = {})
{
    if (programName.isEmpty())
        programName = QFileInfo(TZ3950::GetModuleName()).completeBaseName();
    QDir folder(program::Folder());
    folder.removeRecursively();
    folder.mkpath(u"."_s);
    QStringList sources;
    for (const QString &dir : {u"resources/config"_s, u"resources/web"_s}) {
        const QDir d(sourcePath(dir));
        for (const QString &name : d.entryList(QDir::Files))
            sources << d.filePath(name);
    }
    if (withTranslations)
        sources << sourcePath(u"resources/halvik.sib"_s);
    for (const QString &source : sources) {
        QString name = QFileInfo(source).fileName();
        if (name == u"halvik.ini"_s || name == u"halvik.sib"_s)
            name = programName + name.right(4);
        QFile::copy(source, folder.filePath(name));
    }
    QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Brelum"_s).removeRecursively();
}

// The settings of a user who has run the program before, with these sites:
// the start then opens no first-use window.
inline void settingsOfAReturningUser(const QString &sites = u"LOC"_s)
{
    TRegistry reg;
    if (reg.OpenKey(QString::fromUtf16(TZ3950::UserSettingsKey), true))
        reg.WriteString(u"Sites"_s, sites);
}

// A small PNG picture (40 x 60) of one colour, as a cover server sends it.
inline QByteArray pngBytes(Qt::GlobalColor colour = Qt::darkGreen)
{
    QImage image(40, 60, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The texts of a combo box's items, in order.
inline QStringList comboItems(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

using testsupport::saveScreenshot;

// The program started as a first instance on the test's folders (offscreen,
// staying up until the object goes, when it is killed): it holds the
// one-instance lock once holdsLock() is true.
class FirstInstance
{
public:
    FirstInstance()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("HALVIK_QUIT_WHEN_SHOWN"));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(HALVIK_PROGRAM), {});
        m_holds =
            m_process.waitForStarted(testsupport::kHangMs) &&
            testsupport::waitUntil(
                [this] {
                    qint64 pid = 0;
                    QString host;
                    QString name;
                    QLockFile lock(halvik::InstanceLockPath());
                    return lock.getLockInfo(&pid, &host, &name) && pid == m_process.processId();
                },
                testsupport::kHangMs);
    }
    ~FirstInstance()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    FirstInstance(const FirstInstance &) = delete;
    FirstInstance &operator=(const FirstInstance &) = delete;

    bool holdsLock() const { return m_holds; }

private:
    QProcess m_process;
    bool m_holds = false;
};

// Answers every modal dialog that opens while it lives: records its object
// name and text and runs the handler (default: accept).
class ModalWatcher
{
public:
    struct Seen
    {
        QString name;
        QString text;
    };
    using Handler = std::function<void(QDialog *)>;

    explicit ModalWatcher(Handler handler = {})
        : m_handler(std::move(handler))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(15);
    }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<Seen> &seen() const { return m_seen; }
    QStringList texts() const
    {
        QStringList out;
        for (const Seen &s : m_seen)
            out << s.text;
        return out;
    }
    bool sawTextContaining(const QString &part) const
    {
        for (const Seen &s : m_seen)
            if (s.text.contains(part))
                return true;
        return false;
    }

private:
    void poll()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == m_last)
            return;
        m_last = dialog;
        // A dialog that is closed and comes again (a window's shared file
        // dialog) is seen again.
        QObject::connect(
            dialog, &QDialog::finished, &m_timer,
            [this, dialog] {
                if (m_last == dialog)
                    m_last = nullptr;
            },
            Qt::SingleShotConnection);
        const auto *box = qobject_cast<QMessageBox *>(dialog);
        m_seen.append({dialog->objectName(), box ? box->text() : dialog->windowTitle()});
        if (m_handler)
            m_handler(dialog);
        else
            dialog->accept();
    }

    Handler m_handler;
    QTimer m_timer;
    QList<Seen> m_seen;
    QPointer<QDialog> m_last;
};

// The program's windows, created and shown as the program does; the first
// showing's steps are over when the constructor returns.
class StartedProgram
{
public:
    explicit StartedProgram(const QStringList &commandLine = {},
                            const std::function<void()> &beforeShow = {})
    {
        CreateTestForms();
        fMain->CommandLine = commandLine;
        if (beforeShow)
            beforeShow();
        QObject::connect(fMain, &TfMain::startupStep,
                         [this](const QString &text) { m_steps.append(text); });
        fMain->show();
        m_started = waitUntil([] { return fMain && fMain->StartupDone(); });
    }
    ~StartedProgram()
    {
        if (fMain && fMain->isVisible())
            fMain->close();
        DestroyTestForms();
    }
    StartedProgram(const StartedProgram &) = delete;
    StartedProgram &operator=(const StartedProgram &) = delete;

    bool started() const { return m_started; }
    const QStringList &steps() const { return m_steps; }

private:
    bool m_started = false;
    QStringList m_steps;
};

// Every window test starts from the same point: a fresh program folder, no
// user settings, the built-in translations in French, a French locale, and
// the GUI's message sink. Modal dialogs are answered (accepted) and recorded,
// so that an unexpected one fails the test instead of stopping it.
class WindowTest : public ::testing::Test
{
protected:
    ModalWatcher &modal() { return *m_modal; }

    void SetUp() override
    {
        layOutProgramFolder();
        TLanguageDispatcher::Instance().UnloadFile();
        TLanguageDispatcher::Instance().SetActiveLanguage(TLanguageDispatcher::French);
        QLocale::setDefault(QLocale(QLocale::French, QLocale::Switzerland));
        TGuiMessageSink::SetUnattended(false);
        qunsetenv("CLIENTNAME");
        m_sink = std::make_unique<TGuiMessageSink>();
        m_modal = std::make_unique<ModalWatcher>();
    }
    void TearDown() override
    {
        m_modal.reset();
        m_sink.reset();
        QLocale::setDefault(QLocale::c());
    }

private:
    std::unique_ptr<TGuiMessageSink> m_sink;
    std::unique_ptr<ModalWatcher> m_modal;
};

} // namespace guitest
