#pragma once

// The hand-over of a record file to the cataloguing client and back, driven
// like a user would, through the installed WindowDriver, on the GUI thread.
// Every pause keeps the event loop running (the clipboard the client pastes
// is served by this program), and before every burst of keys and every
// paste the client must be the active program; otherwise the hand-over
// stops with a message and nothing more is sent.

#include "handover/WindowDriver.h"

#include <QString>

class TVikNotice;

class TVirtuaBridge
{
public:
    // The record object holds the client's key sequences and window titles;
    // `copyDelay` is the pause between keys, in milliseconds.
    TVirtuaBridge(TVikNotice &notice, int copyDelay);

    // The client's main window: the top-level window titled "virtua", else
    // one of class "TVirtuaMainForm"; 0, with the message "Virtua window not
    // found", when there is neither.
    WindowHandle GetWndExe();
    // Makes the client open the record file: Alt with the first letter of
    // the record object's VirtuaKeyCodes, then the others, CopyDelay ms
    // apart; then Ctrl+V of the file name, which the caller has put on the
    // clipboard in the form the client reads (wine::WindowsPath), and Enter.
    void WriteToVirtua(const QString &FileName);
    // Makes the client save its current record under the name the caller
    // has put on the clipboard (VirtuaKeyCodesImport in the editor window,
    // Ctrl+V, Enter). False when the client or its sequence is missing or
    // not every key could be sent; the client itself never answers.
    bool ReadFromVirtua();
    // The client's language from its registry key (the Wine prefix's user
    // registry); when there is one, the record object's key sequences and
    // editor window titles are set for it. Returns "" when there is none.
    QString CheckVirtuaLanguage();

private:
    TVikNotice &m_notice;
    int m_copyDelay;
};
