// The program's version, and its check against the web site's version file.

#include "mainwindow/uMain.h"

#include "gui/GuiMessageSink.h"
#include "mainwindow/uDownLoadVersion.h"
#include "platform/HttpClient.h"
#include "platform/IniFile.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "search/uZ3950compo.h"

using namespace Qt::StringLiterals;

// The text compared, after trimming, with the web site's version file; any difference opens the
// update window.
QString TfMain::Version()
{
    return u"4.6"_s;
}

// Reads the web site from the ini file's URL section and fetches its version file off the window's
// thread. A trailing slash is added first so that "version/" resolves under the site's last path
// segment instead of replacing it: a site S gives S/version/version.txt. The proxy is read here
// from the same ini file.
void TfMain::StartVersionCheck()
{
    const TIniFile ini(TZ3950::GetIniFile(u".ini"_s));
    const QString site = rtl::Trim(ini.ReadString(u"URL"_s, u"WebSite"_s));
    if (site.isEmpty())
        return; // no web site set: no check, nothing on the network
    const QUrl base(site.endsWith(u'/') ? site : site + u'/');
    const QUrl folder = base.resolved(QUrl(u"version/"_s));
    const QString address = folder.resolved(QUrl(u"version.txt"_s)).toString();
    const QString domain = base.host();

    http::Options options;
    options.connectTimeoutMs = VersionCheckTimeoutMs;
    options.timeoutMs = VersionCheckTimeoutMs;
    // The body is capped at 64 KiB.
    options.maxBytes = 64 * 1024;
    options.userAgent = http::BrowserUserAgent;
    options.headers.append(QByteArrayLiteral("Connection: keep-alive"));
    // The component has not read the settings yet.
    TProxy proxy;
    proxy.Read(ini);
    options.proxy = proxy.ForHttp();

    // A check already running is cancelled before the new job replaces it.
    fVersionCheck.Cancel();
    // The answer is dropped if the window is gone when it comes.
    fVersionCheck = StartJob<std::pair<bool, QString>>(
        this,
        [address, options](const TJobReport<std::pair<bool, QString>> &report) mutable {
            // The job's cancel flag goes to the request, so cancelling the job can stop the
            // download.
            options.cancel = report.CancelFlag();
            const http::Response answer = http::Get(address, options);
            // The body is decoded only on success; a failure carries an empty text.
            report({answer.ok,
                    answer.ok ? http::DecodeBody(answer.body, answer.contentType) : QString()});
        },
        [this, domain, folder](const std::pair<bool, QString> &answer) {
            VersionChecked(answer.first, answer.second, domain, folder);
        });
}

// Before startup is done, the answer is stored as a closure that repeats this call later. Only the
// latest answer is kept, and versionChecked is not emitted yet. After startup, a failure is logged
// when running unattended or for the automatic export, and is shown otherwise.
void TfMain::VersionChecked(bool ok, const QString &text, const QString &domain, const QUrl &folder)
{
    if (!fStartupDone) {
        fPendingVersionAnswer = [this, ok, text, domain, folder] {
            VersionChecked(ok, text, domain, folder);
        };
        return;
    }
    if (ok) {
        const QString version = rtl::Trim(text);
        if (version != Version()) {
            auto *update = new TFUpdateVersion(version, folder, this);
            // The update window deletes itself when closed; nothing else keeps it.
            update->setAttribute(Qt::WA_DeleteOnClose);
            update->show();
        }
    } else {
        const QString message = domain + u" site unreachable"_s;
        if (forAutoExport || TGuiMessageSink::Unattended())
            Z3950->WriteLog(message);
        else
            ShowMessage(message);
    }
    Q_EMIT versionChecked();
}
