// The hand-over to the cataloguing client on a recording desktop: which keys
// and pauses, in which order, and where it stops. The same protocol against a
// real X server and a stand-in client is tested in tests/x11.

#include "search/uZ3950compo.h"

#include "support/PrintQt.h"
#include "support/RecordingWindowDriver.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// The texts that the component is expected to report, one at most per call. Each is compared whole
// with what the message sink holds, so a change of wording in the component must be made here too.
const QString kNotFound = u"Virtua window not found"_s;
const QString kOpening = u"Virtua grid opening sequence not defined"_s;
const QString kImporting = u"Virtua grid importing sequence not defined"_s;
// Expected both when no client window can be brought to the front before the first key and when
// another program takes the focus partway through a sequence.
const QString kNotInFront =
    u"The Virtua window is no longer in front: nothing more was sent to it"_s;
// Expected after the whole opening sequence has been typed but before Ctrl is pressed. So the
// clipboard is checked between the menu keys and the paste.
const QString kLineBreak = u"The text to paste into Virtua holds a line break: it was not pasted"_s;

// A client with its main window and editor, and our own main window.
struct Desktop
{
    // Every action of the component is recorded as one text line in driver.events. Members start
    // in declaration order, so the driver exists before the three windows are added to it.
    RecordingWindowDriver driver;
    // ReadFromVirtua needs this class: ReadFromVirtuaNeedsTheMainFormClass shows that a window
    // with the same title and another class is not found.
    WindowHandle main = driver.addWindow(u"TVirtuaMainForm"_s, u"virtua"_s);
    // Its title is what ReadFromVirtua activates once the main window has been activated, as the
    // trace of ReadFromVirtuaTypesTheImportSequenceInTheEditor shows.
    WindowHandle editor = driver.addWindow(u"TeditorWindow"_s, u"MARC Editor - 1"_s);
    // The "activation refused" case makes this window the active one, to check that nothing is
    // typed into it.
    WindowHandle own = driver.addWindow(u"TfMain"_s, u"Halvik"_s, 0);
};

// Drops the activate and pause lines, so the stop cases compare only what reached the client,
// whatever the timing.
QStringList keysOnly(const QStringList &events)
{
    QStringList keys;
    for (const QString &e : events)
        if (e.startsWith(u"down "_s) || e.startsWith(u"up "_s) || e.startsWith(u"paste "_s))
            keys.append(e);
    return keys;
}

} // namespace

// CopyDelay 50 sets every pause here. There is one pause before Alt, one after each letter, one
// more before Ctrl+V and two after the paste, then Return. Only the first letter, F, is wrapped in
// Alt.
TEST(VirtuaBridge, WriteToVirtuaTypesTheOpeningSequenceAndPastesTheName)
{
    Desktop desktop;
    RecordingMessageSink messages;
    TZ3950 z;
    z.CopyDelay = 50;
    // The blanks around the letters send no key: only F, O and E are pressed.
    z.Notice->VirtuaKeyCodes = u" FOE "_s;
    // The paste line carries this clipboard text, which is not the path given to WriteToVirtua
    // below.
    desktop.driver.setClipboardText(u"Z:\\tmp\\x.rec"_s);

    z.WriteToVirtua(u"/tmp/x.rec"_s);

    EXPECT_EQ(desktop.driver.events, (QStringList{u"activate virtua"_s,
                                                  u"activate virtua"_s,
                                                  u"pause 50"_s,
                                                  u"down ALT"_s,
                                                  u"down F"_s,
                                                  u"up F"_s,
                                                  u"up ALT"_s,
                                                  u"pause 50"_s,
                                                  u"down O"_s,
                                                  u"up O"_s,
                                                  u"pause 50"_s,
                                                  u"down E"_s,
                                                  u"up E"_s,
                                                  u"pause 50"_s,
                                                  u"pause 50"_s,
                                                  u"down CTRL"_s,
                                                  u"down V"_s,
                                                  u"paste Z:\\tmp\\x.rec"_s,
                                                  u"up V"_s,
                                                  u"up CTRL"_s,
                                                  u"pause 50"_s,
                                                  u"pause 50"_s,
                                                  u"down RETURN"_s,
                                                  u"up RETURN"_s}));
    // A hand-over that reaches Return reports nothing.
    EXPECT_TRUE(messages.messages().isEmpty());
}

// Unlike the writing path, the activations wait fixed times (200 ms, then 300 ms for the editor),
// and so do the menu keys (100 ms). CopyDelay 70 sets only the pause before Ctrl+V and the single
// pause after it.
TEST(VirtuaBridge, ReadFromVirtuaTypesTheImportSequenceInTheEditor)
{
    Desktop desktop;
    RecordingMessageSink messages;
    TZ3950 z;
    z.CopyDelay = 70;
    z.Notice->VirtuaKeyCodesImport = u"fs"_s; // letters whatever their case
    desktop.driver.setClipboardText(u"Z:\\tmp\\in.rec"_s);

    // True once Return has been sent to the client.
    EXPECT_TRUE(z.ReadFromVirtua());
    EXPECT_EQ(desktop.driver.events, (QStringList{u"activate virtua"_s,
                                                  u"pause 200"_s,
                                                  u"activate virtua"_s,
                                                  u"pause 200"_s,
                                                  u"activate MARC Editor - 1"_s,
                                                  u"pause 300"_s,
                                                  u"down ALT"_s,
                                                  u"down F"_s,
                                                  u"up F"_s,
                                                  u"up ALT"_s,
                                                  u"pause 100"_s,
                                                  u"down S"_s,
                                                  u"up S"_s,
                                                  u"pause 100"_s,
                                                  u"pause 70"_s,
                                                  u"down CTRL"_s,
                                                  u"down V"_s,
                                                  u"paste Z:\\tmp\\in.rec"_s,
                                                  u"up V"_s,
                                                  u"up CTRL"_s,
                                                  u"pause 70"_s,
                                                  u"down RETURN"_s,
                                                  u"up RETURN"_s}));
    EXPECT_TRUE(messages.messages().isEmpty());
}

// Without an editor, the trace differs only where the editor would be activated. In its place
// comes another 200 ms pause before the 300 ms one, so the first six lines hold two activations
// and four pauses.
TEST(VirtuaBridge, ReadFromVirtuaLooksTwiceForTheEditorThenTypesIntoTheMainWindow)
{
    Desktop desktop;
    desktop.driver.removeWindow(desktop.editor);
    TZ3950 z;
    z.Notice->VirtuaKeyCodesImport = u"FS"_s;
    desktop.driver.setClipboardText(u"x"_s);

    EXPECT_TRUE(z.ReadFromVirtua());
    const QStringList &e = desktop.driver.events;
    EXPECT_EQ(e.mid(0, 6), (QStringList{u"activate virtua"_s, u"pause 200"_s, u"activate virtua"_s,
                                        u"pause 200"_s, u"pause 200"_s, u"pause 300"_s}));
    // Alt at index 6 shows that no other activation comes between the pauses and the keys, so the
    // sequence goes to the main window already in front.
    EXPECT_EQ(e.at(6), u"down ALT"_s);
}

// Where the hand-over stops, what it says and what it has sent by then. The
// client's windows and sequences are as in Desktop with "FOE" and "FS"
// unless a case changes them.
TEST(VirtuaBridge, StopsWithAMessageAndSendsNoMoreKeys)
{
    // Each case changes a fresh Desktop and component, then both entry points are run. write and
    // read hold only the key and paste lines that keysOnly keeps.
    struct Case
    {
        const char *name;
        std::function<void(Desktop &, TZ3950 &)> change;
        QString writeMessage, readMessage; // "" for none
        QStringList write;                 // keys and pastes of WriteToVirtua
        QStringList read;                  // of ReadFromVirtua
        bool readResult;
    };
    // The full trace of WriteToVirtua with "FOE". Its slices mark where a stop falls: mid(0, 4)
    // ends after Alt+F is released, and mid(0, 8) ends after E.
    const QStringList allWrite{u"down ALT"_s,
                               u"down F"_s,
                               u"up F"_s,
                               u"up ALT"_s,
                               u"down O"_s,
                               u"up O"_s,
                               u"down E"_s,
                               u"up E"_s,
                               u"down CTRL"_s,
                               u"down V"_s,
                               u"paste /tmp/x.rec"_s,
                               u"up V"_s,
                               u"up CTRL"_s,
                               u"down RETURN"_s,
                               u"up RETURN"_s};
    const Case cases[] = {
        {"no client",
         [](Desktop &d, TZ3950 &) {
             // With both client windows gone, neither entry point sends a key, and ReadFromVirtua
             // returns false.
             d.driver.removeWindow(d.main);
             d.driver.removeWindow(d.editor);
         },
         kNotFound,
         kNotFound,
         {},
         {},
         false},
        {"main window found by its class",
         [](Desktop &d, TZ3950 &) {
             d.driver.removeWindow(d.main);
             // A window of the same class but with another title still receives both whole
             // sequences.
             d.main = d.driver.addWindow(u"TVirtuaMainForm"_s, u"VTLS Virtua"_s);
         },
         {},
         {},
         allWrite,
         QStringList{u"down ALT"_s, u"down F"_s, u"up F"_s, u"up ALT"_s, u"down S"_s, u"up S"_s,
                     u"down CTRL"_s, u"down V"_s, u"paste /tmp/x.rec"_s, u"up V"_s, u"up CTRL"_s,
                     u"down RETURN"_s, u"up RETURN"_s},
         true},
        {"empty sequences",
         [](Desktop &, TZ3950 &z) {
             // Blanks alone count as an empty opening sequence. The cleared import sequence gives
             // the import message, kImporting.
             z.Notice->VirtuaKeyCodes = u"   "_s;
             z.Notice->VirtuaKeyCodesImport.clear();
         },
         kOpening,
         kImporting,
         {},
         {},
         false},
        // Only letters and digits are keys of a sequence.
        {"a sequence that is not letters",
         [](Desktop &, TZ3950 &z) {
             z.Notice->VirtuaKeyCodes = u"F-E"_s;
             // The second letter is outside A to Z. ReadFromVirtua is expected to reject it with
             // kOpening, the opening message, not kImporting.
             z.Notice->VirtuaKeyCodesImport = u"F\u00c9"_s;
         },
         kOpening,
         kOpening,
         {},
         {},
         false},
        // Our own window keeps the focus: nothing is typed into it.
        {"activation refused",
         [](Desktop &d, TZ3950 &) {
             // Our window stays in front and both client windows refuse to come forward, so the
             // in-front check fails before the first key.
             d.driver.setActive(d.own);
             d.driver.refuseActivation(d.main);
             d.driver.refuseActivation(d.editor);
         },
         kNotInFront,
         kNotInFront,
         {},
         {},
         false},
        // Another program takes the focus after the first letter: Alt is
        // already released and nothing more is sent.
        {"focus taken during the sequence",
         [](Desktop &d, TZ3950 &) {
             // onEvent runs after each recorded line. Moving the focus on "up ALT" makes the check
             // before O (or S) fail, so both traces stop at mid(0, 4).
             const WindowHandle other = d.driver.addWindow(u"Other"_s, u"mail"_s, 2);
             d.driver.onEvent = [&d, other](const QString &line) {
                 if (line == u"up ALT"_s)
                     d.driver.setActive(other);
             };
         },
         kNotInFront, kNotInFront, allWrite.mid(0, 4), allWrite.mid(0, 4), false},
        // A dialog of the client in front is the client.
        {"a dialog of the client in front",
         [](Desktop &d, TZ3950 &) {
             // This dialog takes the focus after the last sequence key, just before the paste. The
             // full traces expected below show that it still passes the in-front check.
             const WindowHandle dialog = d.driver.addWindow(u"TEditDialog"_s, u"Open"_s);
             d.driver.onEvent = [&d, dialog](const QString &line) {
                 if (line == u"up E"_s || line == u"up S"_s)
                     d.driver.setActive(dialog);
             };
         },
         {},
         {},
         allWrite,
         QStringList{u"down ALT"_s, u"down F"_s, u"up F"_s, u"up ALT"_s, u"down S"_s, u"up S"_s,
                     u"down CTRL"_s, u"down V"_s, u"paste /tmp/x.rec"_s, u"up V"_s, u"up CTRL"_s,
                     u"down RETURN"_s, u"up RETURN"_s},
         true},
        {"a line break on the clipboard",
         [](Desktop &d, TZ3950 &) { d.driver.setClipboardText(u"/tmp/x.rec\r\n"_s); }, kLineBreak,
         kLineBreak, allWrite.mid(0, 8), allWrite.mid(0, 4) + QStringList{u"down S"_s, u"up S"_s},
         false},
        // Ctrl is released all the same.
        {"V cannot be sent", [](Desktop &d, TZ3950 &) { d.driver.refuseKey('V'); }, kOpening,
         kOpening, allWrite.mid(0, 8) + QStringList{u"down CTRL"_s, u"up CTRL"_s},
         allWrite.mid(0, 4) + QStringList{u"down S"_s, u"up S"_s, u"down CTRL"_s, u"up CTRL"_s},
         false},
    };
    // SCOPED_TRACE names the case and the entry point in any failure, since both share these
    // expectations.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new Desktop and component for each entry point, so a stop in one run leaves nothing
        // behind for the other.
        for (bool write : {true, false}) {
            SCOPED_TRACE(write ? "WriteToVirtua" : "ReadFromVirtua");
            Desktop desktop;
            TZ3950 z;
            // These defaults are set before c.change, so a case can override them.
            z.Notice->VirtuaKeyCodes = u"FOE"_s;
            z.Notice->VirtuaKeyCodesImport = u"FS"_s;
            desktop.driver.setClipboardText(u"/tmp/x.rec"_s);
            c.change(desktop, z);
            RecordingMessageSink messages;
            if (write) {
                z.WriteToVirtua(u"/tmp/x.rec"_s);
            } else {
                // Only ReadFromVirtua's result is compared; WriteToVirtua is checked through its
                // messages and keys alone.
                EXPECT_EQ(z.ReadFromVirtua(), c.readResult);
            }
            const QString &expectedMessage = write ? c.writeMessage : c.readMessage;
            // An empty expected text means no message at all; otherwise exactly that one message
            // is expected.
            EXPECT_EQ(messages.messages(),
                      expectedMessage.isEmpty() ? QStringList() : QStringList{expectedMessage});
            EXPECT_EQ(keysOnly(desktop.driver.events), write ? c.write : c.read);
        }
    }
}

TEST(VirtuaBridge, ReadFromVirtuaNeedsTheMainFormClass)
{
    Desktop desktop;
    desktop.driver.removeWindow(desktop.main);
    // Same title as the client's main window but another class: it is expected to be reported as
    // not found, with no key sent.
    desktop.driver.addWindow(u"TApplication"_s, u"virtua"_s);
    RecordingMessageSink messages;
    TZ3950 z;
    z.Notice->VirtuaKeyCodesImport = u"FS"_s;
    EXPECT_FALSE(z.ReadFromVirtua());
    EXPECT_EQ(messages.messages(), QStringList{kNotFound});
    EXPECT_TRUE(keysOnly(desktop.driver.events).isEmpty());
}

// The client's language from the Wine prefix's user registry.
TEST(VirtuaBridge, CheckVirtuaLanguageSetsSequencesAndTitles)
{
    // registryValue is the line written under the client's Language key in the user registry.
    struct Case
    {
        const char *registryValue; // nullptr: no key
        QString language;
        QString keyCodes, importCodes;
        QString wndName, localWndName, editionWndName;
    };
    // The titles before: one in each language, one holding a title twice.
    const QString french = u"Editeur MARC"_s;
    const QString english = u"MARC Editor"_s;
    // For example, French gives FOE and FS and turns "Editeur MARC / MARC Editor" into "Editeur
    // MARC / Editeur MARC". German gives DAB and DH and "MARC Editor / MARC Editor". English gives
    // FRE and FS.
    const Case cases[] = {
        // "Contains": French among other words.
        {"\"LanguageName\"=\"French (Switzerland)\"", u"French (Switzerland)"_s, u"FOE"_s, u"FS"_s,
         u"Editeur MARC - local"_s, u"Editeur MARC"_s, u"Editeur MARC / Editeur MARC"_s},
        // German keeps (or gets back) the English titles; only the first
        // occurrence changes.
        {"\"LanguageName\"=\"German\"", u"German"_s, u"DAB"_s, u"DH"_s, u"MARC Editor - local"_s,
         u"MARC Editor"_s, u"MARC Editor / MARC Editor"_s},
        {"\"LanguageName\"=\"English (United States)\"", u"English (United States)"_s, u"FRE"_s,
         u"FS"_s, u"MARC Editor - local"_s, u"MARC Editor"_s, u"MARC Editor / MARC Editor"_s},
        // Another language keeps the sequences but gets the English titles.
        {"\"LanguageName\"=\"Italian\"", u"Italian"_s, u"XYZ"_s, u"XY"_s, u"MARC Editor - local"_s,
         u"MARC Editor"_s, u"MARC Editor / MARC Editor"_s},
        // "Contains" minds the case, as the client writes its names.
        {"\"LanguageName\"=\"french\"", u"french"_s, u"XYZ"_s, u"XY"_s, u"MARC Editor - local"_s,
         u"MARC Editor"_s, u"MARC Editor / MARC Editor"_s},
        // No language: nothing changes.
        {"\"LanguageName\"=\"\"", u""_s, u"XYZ"_s, u"XY"_s, u"MARC Editor - local"_s,
         u"Editeur MARC"_s, u"Editeur MARC / MARC Editor"_s},
        {nullptr, u""_s, u"XYZ"_s, u"XY"_s, u"MARC Editor - local"_s, u"Editeur MARC"_s,
         u"Editeur MARC / MARC Editor"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.registryValue ? c.registryValue : "no key");
        // The registry text holds only this header when registryValue is null, so the Language key
        // is then absent.
        QByteArray userReg = "WINE REGISTRY Version 2\n;; All keys relative to "
                             "\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win32\n\n";
        if (c.registryValue)
            userReg += QByteArray("[Software\\\\VTLS, Inc\\\\VTLS Virtua\\\\Language] 1700000000\n"
                                  "#time=1d9e3b0a2c4f1a0\n") +
                       c.registryValue + '\n';
        const WinePrefix prefix(userReg);
        TZ3950 z;
        // XYZ and XY are the expected values wherever a language leaves the sequences as they
        // were.
        z.Notice->VirtuaKeyCodes = u"XYZ"_s;
        z.Notice->VirtuaKeyCodesImport = u"XY"_s;
        z.Notice->VirtuaWndName = english + u" - local"_s;
        z.Notice->VirtuaLocalWndName = french;
        z.Notice->VirtuaEditionWndName = french + u" / "_s + english;

        // The returned language is the LanguageName value as written, empty when that value is
        // empty or the key is absent.
        EXPECT_EQ(z.CheckVirtuaLanguage(), c.language);
        EXPECT_EQ(z.Notice->VirtuaKeyCodes, c.keyCodes);
        EXPECT_EQ(z.Notice->VirtuaKeyCodesImport, c.importCodes);
        EXPECT_EQ(z.Notice->VirtuaWndName, c.wndName);
        EXPECT_EQ(z.Notice->VirtuaLocalWndName, c.localWndName);
        EXPECT_EQ(z.Notice->VirtuaEditionWndName, c.editionWndName);
    }
}
