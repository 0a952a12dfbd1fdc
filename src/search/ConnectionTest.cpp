#include "search/ConnectionTest.h"

#include "search/uZ3950compo_thrd.h"

using namespace Qt::StringLiterals;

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

bool TConnectionTest::Start(TConnectionTestRequest request)
{
    auto shared = std::make_shared<TConnectionTestRequest>(std::move(request));
    return StartWorker([this, shared] { run(*shared); });
}

void TConnectionTest::run(const TConnectionTestRequest &request)
{
    const std::unique_ptr<TZ3950> component =
        MakeWorkerComponent(request.CfgFilePath, request.ProfileTable, request.Settings, {});
    TZ3950 &z = *component;
    for (int i = 0; i < request.Sites.size() && !Terminated; ++i) {
        const QString &name = request.Sites.at(i);
        QString line;
        QString error;
        try {
            z.Clear();
            z.ErrorMsg.clear();
            if (!z.LoadFromProfile(name)) {
                line = name;
                error = u"Site not found"_s;
            } else {
                line = SiteLine(name, z);
                z.QueryString = Query();
                z.MaxRec = 1;
                z.Search();
                error = z.ErrorMsg;
            }
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        }
        if (Terminated)
            break;
        if (error.isEmpty()) {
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
    post([this] {
        Finish();
        if (OnDone)
            OnDone();
    });
}
