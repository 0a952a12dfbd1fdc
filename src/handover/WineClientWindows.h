#pragma once

// The client's controls through the helper program (src/handover/wine)
// that runs with Wine in the client's prefix: started at the first request,
// kept for the session, asked one request per line. A helper that ends or
// does not answer in time is started again at the next request.

#include "handover/ClientWindows.h"

#include <QStringList>

#include <memory>

class QProcess;

class WineClientWindows final : public ClientWindows
{
public:
    // `helper` is the helper's .exe, `clientClass` the class of the client's
    // main window (the helper reaches only that program's windows). The
    // prefix is $WINEPREFIX, else Wine's default.
    WineClientWindows(const QString &helper, const QString &clientClass);
    ~WineClientWindows() override;

    ClientWindow find(const QString &className, const QString &title,
                      ClientWindow parent = 0) override;
    std::optional<QString> text(ClientWindow window) override;
    bool setText(ClientWindow window, const QString &text) override;
    bool replaceText(ClientWindow window, const QString &text) override;
    std::optional<QRect> rect(ClientWindow window) override;
    bool click(ClientWindow window, QPoint at, bool down) override;
    bool postKey(ClientWindow window, quint16 virtualKey, bool down) override;
    WindowHandle desktopWindow(ClientWindow window) override;
    bool setClipboardText(const QString &text) override;
    bool toFront(ClientWindow window) override;

    // The helper beside the program, when Wine and the helper are both
    // there: the client runs under Wine on this desktop. nullptr otherwise.
    static std::unique_ptr<WineClientWindows> ForThisDesktop(const QString &programFolder);

private:
    // The answer's fields after "ok"; nullopt for any other answer.
    std::optional<QStringList> ask(const QStringList &request);
    // The window handle of a one-field answer; 0 for any other answer.
    quint64 askHandle(const QStringList &request);
    bool start();

    QString m_helper;
    QString m_clientClass;
    std::unique_ptr<QProcess> m_process;
};
