#include "gui/ShellOpen.h"

#include <QDesktopServices>

using namespace Qt::StringLiterals;

namespace {

std::function<void(const QUrl &)> &handler()
{
    static std::function<void(const QUrl &)> h;
    return h;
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
    return QDesktopServices::openUrl(url);
}

void SetShellOpenHandler(std::function<void(const QUrl &)> h)
{
    handler() = std::move(h);
}
