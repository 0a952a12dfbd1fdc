/*
 * Runs the connection test on the worker. A search component of the worker's own loads each site's
 * profile and searches once, and each outcome, then the end, is posted to the owner's callbacks. A
 * failed connection is told apart by a name lookup of the host.
 */
#include "search/ConnectionTest.h"

#include "search/uZ3950compo.h"
#include "search/uZ3950compo_thrd.h"

#include <QScopeGuard>

#include <yaz/zoom.h>

#include <netdb.h>
#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace {

// A connection that failed: a host that no name server knows reads
// differently from a host where nothing answers on the port.
QString connectFailure(const TZ3950 &z)
{
    // Resolves the host name alone, with no service; only the return code matters, so any address
    // list found is freed at once.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int rc = getaddrinfo(z.Host.toUtf8().constData(), nullptr, &hints, &found);
    if (found)
        freeaddrinfo(found);
    // A lookup failure means no name server knows the host; a host that resolves but took no
    // connection gets the port message instead.
    if (rc != 0)
        return u"Unknown host %1 (%2)"_s.arg(z.Host, QString::fromLocal8Bit(gai_strerror(rc)));
    return u"Nothing answers on port %1 of %2"_s.arg(QString::number(z.Port), z.Host);
}

} // namespace

TConnectionTest::TConnectionTest(QObject *parent)
    : TWorkerThread(parent)
{}

TConnectionTest::~TConnectionTest()
{
    Stop();
}

QString TConnectionTest::Query()
{
    return u"@attr 1=4 test"_s;
}

QString TConnectionTest::SiteLine(const QString &name, const TZ3950 &z)
{
    return name + u" = "_s + z.Host + u':' + QString::number(z.Port) + u'/' + z.Database;
}

QStringList TConnectionTest::ReadProgramSettings(const QString &iniName, TClientDataSet &scratch,
                                                 TConnectionTestRequest &request)
{
    TZ3950 z;
    z.Notice->CDSTemp = &scratch;
    // The guard unhooks the caller's scratch table before z is destroyed, even when Initialize
    // throws.
    const auto release = qScopeGuard([&z] { z.Notice->CDSTemp = nullptr; });
    z.InitializeSteps.reset();
    z.Initialize(iniName, false);
    request.Settings = z.SearchSettings();
    request.CfgFilePath = z.CfgFilePath;
    return z.SiteList;
}

bool TConnectionTest::Start(TConnectionTestRequest request)
{
    // The request moves once into shared storage that the worker's closure keeps for the whole
    // run.
    auto shared = std::make_shared<TConnectionTestRequest>(std::move(request));
    return StartWorker([this, shared] { run(*shared); });
}

void TConnectionTest::run(const TConnectionTestRequest &request)
{
    const std::unique_ptr<TZ3950> component =
        MakeWorkerComponent(request.CfgFilePath, request.ProfileTable, request.Settings, {});
    TZ3950 &z = *component;
    // Terminated is checked before each site, so a stop takes effect between two sites.
    for (int i = 0; i < request.Sites.size() && !Terminated; ++i) {
        const QString &name = request.Sites.at(i);
        QString line;
        QString error;
        try {
            // Clearing the component and its message first keeps one site's error from reaching
            // the next site.
            z.Clear();
            z.ErrorMsg.clear();
            if (!z.LoadFromProfile(name)) {
                line = name;
                error = u"Site not found"_s;
            } else {
                line = SiteLine(name, z);
                z.QueryString = Query();
                // At most one record is asked for, since only whether the server answers matters.
                z.MaxRec = 1;
                z.Search();
                error = z.ErrorMsg;
                // Only a connect error gets the reason appended, as in "...: Nothing answers on
                // port 210 of host".
                if (!error.isEmpty() && z.ErrorCode == ZOOM_ERROR_CONNECT)
                    error += u": "_s + connectFailure(z);
            }
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        }
        // A stop during the search drops that site's outcome without posting it.
        if (Terminated)
            break;
        if (error.isEmpty()) {
            // The lambda runs later on the owner's thread, so index, line and error are captured
            // by copy.
            post([this, i, line] {
                if (OnConnected)
                    OnConnected(i, line);
            });
        } else {
            post([this, i, line, error] {
                if (OnFailed)
                    OnFailed(i, line, error);
            });
        }
    }
    // Posted after a stop too, so the owner always learns the run ended; Finish runs before
    // OnDone.
    post([this] {
        Finish();
        if (OnDone)
            OnDone();
    });
}
