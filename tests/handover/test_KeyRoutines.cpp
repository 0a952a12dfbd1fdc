/*
 * Checks the routines that find windows and send keys, with a RecordingWindowDriver standing in
 * for the desktop. Each test builds its own driver, adds windows by class and title, and sets
 * which one is active or which keys and activations it refuses. It then compares the driver's
 * event strings, such as "down CTRL" or "paste <text>", with what each routine should have sent.
 * The documents folder and language name tests read the real home folder, user-dirs file and
 * locale instead of the driver.
 */
#include "handover/KeyRoutines.h"

#include "support/RecordingWindowDriver.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>

using namespace Qt::StringLiterals;
using testsupport::RecordingWindowDriver;

TEST(KeyRoutines, WithoutADesktopNothingIsFoundOrSent)
{
    // No RecordingWindowDriver exists in this test, so every routine reports failure: false from
    // each key sender and handle 0 from the focus lookup.
    EXPECT_FALSE(KeyDown(vk::Return));
    EXPECT_FALSE(PressKey('A'));
    EXPECT_FALSE(PasteKeys());
    EXPECT_FALSE(SendKeyInput(u's', false, false, true));
    EXPECT_EQ(GetFocusedControl(u"TVirtuaMainForm"_s, {}), 0u);
}

TEST(KeyRoutines, PasteReleasesCtrlWhenVCannotBeSent)
{
    RecordingWindowDriver desktop;
    // Refusing V lets Ctrl go down but not V; the expected events show Ctrl is still released, so
    // no modifier stays held after a failed paste.
    desktop.refuseKey('V');
    EXPECT_FALSE(PasteKeys());
    EXPECT_EQ(desktop.events, (QStringList{u"down CTRL"_s, u"up CTRL"_s}));
}

TEST(KeyRoutines, NoReleaseWithoutThePress)
{
    RecordingWindowDriver desktop;
    // The press itself is refused, so the event list stays empty: a release is sent only after its
    // press succeeded.
    desktop.refuseKey(vk::Return);
    EXPECT_FALSE(PressKey(vk::Return));
    EXPECT_TRUE(desktop.events.isEmpty());
}

TEST(KeyRoutines, SetWindowEditTextPastesIntoTheWindowOfThatTitleOnly)
{
    // The cataloguing client's open dialog, its main window in front.
    struct Case
    {
        const char *title;
        bool activates;
        bool found;
        QStringList events;
    };
    // The name holds a space and is pasted as it is, with no quoting.
    const QString name = u"/tmp/notices/x y.rec"_s;
    // Title matching ignores case ("EDIT LOCAL RECORD" finds the dialog) but must be whole ("Edit"
    // finds nothing), and an empty title matches no window; the activation event always carries
    // the window's own title.
    const Case cases[] = {
        {"Edit Local Record",
         true,
         true,
         {u"activate Edit Local Record"_s, u"down CTRL"_s, u"down V"_s,
          u"paste /tmp/notices/x y.rec"_s, u"up V"_s, u"up CTRL"_s}},
        {"EDIT LOCAL RECORD",
         true,
         true,
         {u"activate Edit Local Record"_s, u"down CTRL"_s, u"down V"_s,
          u"paste /tmp/notices/x y.rec"_s, u"up V"_s, u"up CTRL"_s}},
        // Found but not brought to the front: no key goes elsewhere.
        {"Edit Local Record", false, true, {u"activate Edit Local Record"_s}},
        {"Edit", true, false, {}},
        {"Halvik", true, false, {}},
        {"", true, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        RecordingWindowDriver desktop;
        const WindowHandle client = desktop.addWindow(u"TVirtuaMainForm"_s, u"virtua"_s);
        // Each case builds a fresh desktop with the client active and the dialog behind it, so
        // finding the dialog alone is not enough: it must be brought to the front before any key.
        const WindowHandle dialog = desktop.addWindow(u"#32770"_s, u"Edit Local Record"_s);
        desktop.setActive(client);
        if (!c.activates)
            desktop.refuseActivation(dialog);
        desktop.setClipboardText(u"before"_s);
        EXPECT_EQ(SetWindowEditText(QString::fromUtf8(c.title), name), c.found);
        EXPECT_EQ(desktop.events, c.events);
        EXPECT_EQ(desktop.clipboardText(), c.events.size() > 1 ? name : u"before"_s);
    }
}

TEST(KeyRoutines, FocusedControlOnlyInsideAnotherProgramsWindow)
{
    RecordingWindowDriver desktop;
    const WindowHandle own = desktop.addWindow(u"TfMain"_s, u"Halvik"_s, 0);
    const WindowHandle client = desktop.addWindow(u"TVirtuaMainForm"_s, u"virtua"_s);
    desktop.addWindow(u"TeditorWindow"_s, u"MARC Editor"_s);

    desktop.setActive(client);
    // A window is matched by class and title, either of which may be empty to skip that test; the
    // title comparison ignores case, as "VIRTUA" shows.
    EXPECT_EQ(GetFocusedControl(u"TVirtuaMainForm"_s, u"virtua"_s), client);
    EXPECT_EQ(GetFocusedControl({}, u"VIRTUA"_s), client);
    // The focus is in another window of the client.
    EXPECT_EQ(GetFocusedControl(u"TeditorWindow"_s, {}), 0u);
    // No window of this class exists at all.
    EXPECT_EQ(GetFocusedControl(u"TAddTagDlg"_s, {}), 0u);
    // One of our own windows, even with the focus.
    desktop.setActive(own);
    // The program's own window gives 0 even while it is active.
    EXPECT_EQ(GetFocusedControl(u"TfMain"_s, u"Halvik"_s), 0u);
}

TEST(KeyRoutines, DocumentsFolderOrTheHomeFolder)
{
    // Never the current folder, which is the program's: what the user saves
    // is the user's.
    const QDir home(QDir::homePath());
    // With no Documents folder under home, the home folder itself is returned.
    EXPECT_EQ(GetMyDocumentsFolder(), QDir::homePath());

    home.mkpath(u"Documents"_s);
    EXPECT_EQ(GetMyDocumentsFolder(), home.filePath(u"Documents"_s));

    // The folder the user named in the desktop's user-dirs file.
    home.mkpath(u"Dokumente"_s);
    // A user-dirs entry, with $HOME expanded, wins over an existing Documents folder.
    testsupport::writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/user-dirs.dirs"_s,
                           "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(GetMyDocumentsFolder(), home.filePath(u"Dokumente"_s));
    // Both folders and the file are removed so the home-only case holds again on a later run.
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/user-dirs.dirs"_s);
    QDir(home.filePath(u"Dokumente"_s)).removeRecursively();
    QDir(home.filePath(u"Documents"_s)).removeRecursively();
}

// The locale is read once per process, so each case runs in a child: this
// test program again, asked to print the name.
TEST(KeyRoutines, UserLanguageNameFromTheLocale)
{
    // The child branch prints the name between brackets so the parent can pick it out of the test
    // framework's own output.
    if (qEnvironmentVariableIsSet("HALVIK_PRINT_USER_LANGUAGE")) {
        std::printf("language=[%s]\n", GetUserLanguageName().toUtf8().constData());
        return;
    }
    const struct
    {
        const char *locale;
        QString name;
    } cases[] = {
        {"fr_FR.UTF-8", u"français"_s},
        {"de_DE.UTF-8", u"Deutsch"_s},
        {"C", u"English"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HALVIK_PRINT_USER_LANGUAGE"_s, u"1"_s);
        // LC_ALL and LANG are both set so the child's locale is the case's whatever the parent
        // environment holds.
        env.insert(u"LC_ALL"_s, QString::fromLatin1(c.locale));
        env.insert(u"LANG"_s, QString::fromLatin1(c.locale));
        child.setProcessEnvironment(env);
        // The filter makes the child run only this test, which then takes the printing branch.
        child.start(QCoreApplication::applicationFilePath(),
                    {u"--gtest_filter=KeyRoutines.UserLanguageNameFromTheLocale"_s});
        // ASSERT stops the loop when a child hangs, instead of reading output that never came.
        ASSERT_TRUE(child.waitForFinished(testsupport::kHangMs));
        EXPECT_TRUE(QString::fromUtf8(child.readAllStandardOutput())
                        .contains(u"language=["_s + c.name + u']'))
            << child.readAllStandardError().toStdString();
    }
}
