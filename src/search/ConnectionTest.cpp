#include "search/ConnectionTest.h"

#include "search/uZ3950compo_thrd.h"

#include <QMetaObject>

using namespace Qt::StringLiterals;

TConnectionTest::TConnectionTest(QObject *parent)
    : QObject(parent)
{}

TConnectionTest::~TConnectionTest()
{
    Terminated = true;
    Wait();
}

void TConnectionTest::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

QString TConnectionTest::Query()
{
    return u"@attr 1=4 test"_s;
}

QString TConnectionTest::SiteLine(const QString &name, const TZ3950 &z)
{
    return name + u" = "_s + z.Host + u':' + QString::number(z.Port) + u'/' + z.Database;
}

void TConnectionTest::post(std::function<void()> f)
{
    {
        std::lock_guard lock(m_pendingLock);
        m_pending.push_back(std::move(f));
    }
    QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
}

void TConnectionTest::Deliver()
{
    for (;;) {
        std::function<void()> f;
        {
            std::lock_guard lock(m_pendingLock);
            if (m_pending.empty())
                return;
            f = std::move(m_pending.front());
            m_pending.pop_front();
        }
        f();
    }
}

bool TConnectionTest::Start(TConnectionTestRequest request)
{
    if (m_running)
        return false;
    Wait();
    Terminated = false;
    m_running = true;
    auto shared = std::make_shared<TConnectionTestRequest>(std::move(request));
    m_thread = std::thread([this, shared] { run(*shared); });
    return true;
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
        Wait();
        m_running = false;
        if (OnDone)
            OnDone();
    });
}
