// The configuration download on its own, without a search component: what a
// server lists is fetched into the folder, the installation's own files and
// names that are not plain file names are not, and a new site joins the
// user's sites.

#include "search/ConfigFileDownload.h"

#include "platform/Registry.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

const QString kSitesKey = u"\\Software\\Brelum\\downloadalone"_s;

HttpReply served(const HttpRequest &request)
{
    const QByteArray path = request.path();
    QByteArray body;
    if (path == "/filelist.txt")
        body = "notes.txt~1\r\ncfgNEW.xml\r\nown.ini\r\n..%2Fevil.txt\r\nrun.exe\r\n";
    else if (path == "/notes.txt")
        body = "notes";
    else if (path == "/cfgNEW.xml")
        body = "not a datapacket";
    else
        return HttpReply::error(404, "Not Found");
    HttpReply reply = HttpReply::text(body, "text/plain");
    reply.headers.append("Last-Modified: Wed, 01 Jan 2025 10:00:00 GMT");
    return reply;
}

} // namespace

TEST(ConfigFileDownloadAlone, FetchesWhatTheServerListsIntoTheFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    HttpTestServer server(served);
    QString why;
    ASSERT_TRUE(server.start(&why)) << why.toStdString();
    TRegistry().DeleteKey(kSitesKey);
    RecordingMessageSink messages;

    TConfigFileDownload d;
    d.CfgURL = server.baseUrl();
    d.CfgFilePath = folder.path() + u'/';
    d.OwnFiles = {u"/somewhere/own.ini"_s};
    d.SettingsKey = kSitesKey;
    d.Http.connectTimeoutMs = 2000;
    d.Http.timeoutMs = 5000;
    QStringList log;
    QStringList memoLines;
    d.OnLog = [&log](const QString &message) { log.append(message); };
    d.OnMemoLine = [&memoLines](const QString &line) { memoLines.append(line); };
    QStringList memo;

    EXPECT_TRUE(d.DownloadFilesFromServer(&memo));

    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{u"cfgNEW.xml"_s, u"notes.txt"_s}));
    EXPECT_EQ(readFile(folder.filePath(u"notes.txt"_s)), "notes");
    EXPECT_EQ(memo, memoLines);
    EXPECT_EQ(d.SiteListServer, QStringList{u"NEW"_s});
    EXPECT_EQ(d.SiteList, QStringList{u"NEW"_s});
    EXPECT_EQ(d.RemoteTime, QDateTime(QDate(2025, 1, 1), QTime(10, 0), QTimeZone::utc()));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kSitesKey, false));
    EXPECT_EQ(reg.ReadString(u"Sites"_s), u"NEW"_s);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_TRUE(messages.messages().first().contains(u"NEW"_s));
    // Neither the own ini nor the name leaving the folder was asked for.
    for (const HttpRequest &r : server.requests())
        EXPECT_TRUE(!r.path().contains("own.ini") && !r.path().contains("evil"))
            << r.target.constData();
    EXPECT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
}
