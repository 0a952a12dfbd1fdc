#include "gui/ShellOpen.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

std::function<void(const QUrl &)> &handler()
{
    static std::function<void(const QUrl &)> h;
    return h;
}

// False only when the desktop's list of applications says that none opens
// this kind of address or file. xdg-open itself starts in any case and
// fails later, out of sight; without xdg-mime nothing can be told before.
bool desktopHasApplicationFor(const QUrl &url)
{
    const QString xdgMime = QStandardPaths::findExecutable(u"xdg-mime"_s);
    if (xdgMime.isEmpty())
        return true;
    const QString kind = url.isLocalFile()
                             ? QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name()
                             : u"x-scheme-handler/"_s + url.scheme().toLower();
    QProcess query;
    query.setProcessChannelMode(QProcess::SeparateChannels);
    query.start(xdgMime, {u"query"_s, u"default"_s, kind});
    // A shell script that reads a few files: a hang is no answer.
    if (!query.waitForFinished(10000)) {
        query.kill();
        query.waitForFinished();
        return true;
    }
    return query.exitCode() != 0 || !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

bool ShellOpen(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || !(scheme == u"http"_s || scheme == u"https"_s || url.isLocalFile()))
        return false;
    if (handler()) {
        handler()(url);
        return true;
    }
    if (!desktopHasApplicationFor(url))
        return false;
    return QDesktopServices::openUrl(url);
}

void SetShellOpenHandler(std::function<void(const QUrl &)> h)
{
    handler() = std::move(h);
}
