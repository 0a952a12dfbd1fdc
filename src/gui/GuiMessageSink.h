#pragma once

// The message sink of the windows: every plain message of the record model
// and the search engine is shown in a message box on the GUI thread, one box
// at a time, in the order the messages were sent. A worker thread never
// waits: its message is queued to the GUI thread. A message sent on the GUI
// thread is shown before the call returns, unless a box is already open, in
// which case it follows that one.
//
// In an unattended run (or when no one is there to click) the messages go to
// stderr instead and nothing waits.

#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/MessageSink.h"

class QMessageBox;

// Makes the box wide enough for its title beside the title bar's buttons,
// however short its text.
void WidenForTitle(QMessageBox &box);

class TGuiMessageSink : public QObject
{
    Q_OBJECT

public:
    // Installs itself as the program's sink; the previous one comes back when
    // it is destroyed. Create it on the GUI thread.
    explicit TGuiMessageSink(QObject *parent = nullptr);
    ~TGuiMessageSink() override;

    // Messages to stderr from now on, or to boxes again.
    static void SetUnattended(bool unattended);
    static bool Unattended();

private:
    void post(const QString &text);
    void showPending();

    QStringList m_pending;
    bool m_showing = false;
    MessageSinkFunction m_previous;
};
