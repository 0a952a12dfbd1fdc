// The configuration download against python3's own http.server (which sends
// Last-Modified), with files dated by touch -d and compared by cmp.

#include "search/uZ3950compo.h"

#include "search/WindowConfigDownload.h"

#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/RtlText.h"
#include "search/ProfileTable.h"
#include "support/CatalogueServers.h"
#include "support/HttpTestServer.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

const QString kKey = QString::fromUtf16(TZ3950::UserSettingsKey);

QString regSites()
{
    TRegistry reg;
    return reg.OpenKeyReadOnly(kKey) ? reg.ReadString(u"Sites"_s) : u"<no key>"_s;
}

void setSites(const QString &sites)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString(u"Sites"_s, sites);
}

QDateTime utc(const char *text)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(text), u"yyyy-MM-dd HH:mm:ss"_s);
    t.setTimeSpec(Qt::UTC);
    return t;
}

void touch(const QString &path, const char *utcDate, const char *which = "-m")
{
    const auto r = runProgram(u"touch"_s, {QString::fromLatin1(which), u"-d"_s,
                                           QString::fromLatin1(utcDate) + u" UTC"_s, path});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
}

bool sameFiles(const QString &a, const QString &b)
{
    return runProgram(u"cmp"_s, {a, b}).exitCode == 0;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

class Download : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveProgram(u"python3"_s) || !haveProgram(u"touch"_s) || !haveProgram(u"cmp"_s))
            GTEST_SKIP() << "python3, touch or cmp not installed";
        ASSERT_TRUE(m_root.isValid());
        for (const char *folder : {"server", "second", "cfg"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(QString::fromLatin1(folder)));
        TRegistry().DeleteKey(kKey);
        z.WebInitialize(); // the profile table's name, to be left alone
        z.CfgFilePath = cfg() + u'/';
        z.DownloadHttp.connectTimeoutMs = 2000;
        z.DownloadHttp.timeoutMs = 5000;
    }

    QString path(const char *folder, const QString &name = QString()) const
    {
        const QString dir = QDir(m_root.path()).filePath(QString::fromLatin1(folder));
        return name.isEmpty() ? dir : QDir(dir).filePath(name);
    }
    QString cfg(const QString &name = QString()) const { return path("cfg", name); }

    // A file of a folder ("server", "second", "cfg"), dated when asked.
    void put(const char *folder, const QString &name, const QByteArray &bytes,
             const char *utcDate = nullptr)
    {
        writeFile(path(folder, name), bytes);
        if (utcDate)
            touch(path(folder, name), utcDate);
    }

    void startServer(FileHttpServer &server)
    {
        QString why;
        ASSERT_TRUE(server.start(&why)) << why.toStdString();
    }

    QStringList logLines() const
    {
        QStringList out;
        for (const QString &line : z.LogMsg)
            out.append(line.section(u'\t', 2));
        return out;
    }

    QTemporaryDir m_root;
    TZ3950 z;
    RecordingMessageSink messages;
};

} // namespace

// Of a list that names a new site's profile, a document, the program, its
// profile table, a file outside the folder and the program's own ini, only
// the profile is asked for; it arrives as it was sent, its site joins the
// user's list and is announced, and nothing lands outside the folder.
TEST_F(Download, OnlyConfigurationFilesAreFetchedAndANewSiteIsRegistered)
{
    const QString ownIni = QFileInfo(TZ3950::GetIniFile(u".ini"_s)).fileName();
    put("server", u"filelist.txt"_s,
        "cfgNEW.xml~2024-05-01 10:00\r\ndoc.pdf\r\nHALVIK.EXE\r\nhalvik.cds\r\n"
        "../escape.txt\r\n" +
            ownIni.toUtf8() + "\r\n");
    put("server", u"cfgNEW.xml"_s,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATAPACKET "
        "Version=\"2.0\"><ROW HostName=\"NEW\" Description=\"Bibliothèque\"/></DATAPACKET>\r\n");
    for (const QString &other :
         {u"doc.pdf"_s, u"HALVIK.EXE"_s, u"halvik.cds"_s, u"escape.txt"_s, ownIni})
        put("server", other, "served");
    setSites(u"DNB;BN"_s);
    FileHttpServer server(path("server"));
    startServer(server);
    z.CfgURL = server.baseUrl();
    QStringList progress;
    z.OnCheckfilesFromServer = [&progress](TZ3950 *, const QString &s, int count) {
        progress.append(s + u'/' + QString::number(count));
    };

    EXPECT_TRUE(z.DownloadFilesFromServer());

    EXPECT_EQ(server.requests(),
              QStringList({u"GET /filelist.txt"_s, u"HEAD /cfgNEW.xml"_s, u"GET /cfgNEW.xml"_s}));
    EXPECT_TRUE(sameFiles(path("server", u"cfgNEW.xml"_s), cfg(u"cfgNEW.xml"_s)));
    EXPECT_EQ(entries(cfg()), QStringList({u"cfgNEW.xml"_s}));
    EXPECT_EQ(entries(m_root.path()), QStringList({u"cfg"_s, u"second"_s, u"server"_s}));
    EXPECT_EQ(regSites(), u"BN;DNB;NEW"_s);
    EXPECT_EQ(z.SiteList, QStringList({u"BN"_s, u"DNB"_s, u"NEW"_s}));
    EXPECT_EQ(z.SiteListServer, QStringList({u"NEW"_s}));
    EXPECT_EQ(messages.messages(),
              QStringList({u"New site / Nouveau réservoir / Neue Datenbank: NEW"_s}));
    EXPECT_EQ(progress, QStringList({u"Download: cfgNEW.xml/6"_s}));
    EXPECT_EQ(logLines(), QStringList({u"Files: ../escape.txt : not a file name of the "
                                       "configuration folder"_s}));

    // Asked for one file by another caller, the same names are refused.
    for (const QString &name : {u"../escape.txt"_s, u"sub/escape.txt"_s}) {
        QDateTime none;
        EXPECT_FALSE(z.Downloadfile(name, none, nullptr)) << name.toStdString();
    }
    EXPECT_EQ(server.requests().size(), 3);
    EXPECT_EQ(entries(m_root.path()), QStringList({u"cfg"_s, u"second"_s, u"server"_s}));
}

// On a worker, the download works on a copy of the component's settings,
// from the server and into the folder given: each memo line reaches the
// owner's thread in order, then the user's sites and what was logged; the
// component itself is left as it was.
TEST_F(Download, OnAWorkerEachLineComesInOrderAndTheSitesComeBack)
{
    put("server", u"filelist.txt"_s, "cfgNEW.xml\r\n../escape.txt\r\n");
    put("server", u"cfgNEW.xml"_s,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATAPACKET "
        "Version=\"2.0\"><ROW HostName=\"NEW\"/></DATAPACKET>\r\n");
    setSites(u"DNB"_s);
    FileHttpServer server(path("server"));
    startServer(server);
    z.CfgURL = u"http://127.0.0.1:%1/"_s.arg(freeLoopbackPort());
    z.CfgFilePath = path("second") + u'/';
    const QStringList sites = z.SiteList;

    TWindowConfigDownload download;
    QStringList lines;
    std::optional<TWindowConfigDownloadResult> done;
    download.OnMemoLine = [&lines, &done](const QString &line) {
        EXPECT_FALSE(done.has_value());
        lines.append(line);
    };
    download.OnDone = [&done](const TWindowConfigDownloadResult &result) { done = result; };
    ASSERT_TRUE(download.Start(z, server.baseUrl(), cfg() + u'/'));
    EXPECT_FALSE(download.Start(z, server.baseUrl(), cfg() + u'/'));
    ASSERT_TRUE(waitUntil([&done] { return done.has_value(); }, kHangMs));
    EXPECT_FALSE(download.Running());

    ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines[0], u"Local date (GMT)\t\tRemote date (GMT)\tFileName"_s);
    EXPECT_TRUE(lines[2].endsWith(u"\tcfgNEW.xml"_s)) << lines[2].toStdString();
    EXPECT_TRUE(sameFiles(path("server", u"cfgNEW.xml"_s), cfg(u"cfgNEW.xml"_s)));
    EXPECT_TRUE(entries(path("second")).isEmpty());
    EXPECT_EQ(done->SiteList, QStringList({u"DNB"_s, u"NEW"_s}));
    EXPECT_EQ(done->SiteListServer, QStringList({u"NEW"_s}));
    EXPECT_EQ(done->Log, QStringList({u"Files: ../escape.txt : not a file name of the "
                                      "configuration folder"_s}));
    EXPECT_EQ(z.SiteList, sites);
    EXPECT_TRUE(z.LogMsg.isEmpty());
    EXPECT_EQ(z.CfgFilePath, path("second") + u'/');
}

// Missing files and files older than the server's are fetched byte for byte;
// a copy as new as the server's, or newer, is only asked for its date. A user
// without sites gets the sites the server has profiles for.
TEST_F(Download, FetchesWhatIsMissingOrOlderByteForByte)
{
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte.append(char(b));
    put("server", u"filelist.txt"_s, "all256.cds\r\ncfgOLD.xml~x\r\ncfgKEPT.xml\r\nsame.txt\r\n");
    put("server", u"all256.cds"_s, everyByte, "2024-01-01 12:00:00");
    put("server", u"cfgOLD.xml"_s, "<new>\r\n\xC3\xA9</new>\n", "2024-01-01 12:00:00");
    put("server", u"cfgKEPT.xml"_s, "<server/>", "2024-01-01 12:00:00");
    put("server", u"same.txt"_s, "server", "2024-01-01 12:00:00");
    put("cfg", u"cfgOLD.xml"_s, "<old/>", "2023-06-01 00:00:00");
    put("cfg", u"cfgKEPT.xml"_s, "<mine/>", "2025-01-01 00:00:00");
    put("cfg", u"same.txt"_s, "mine", "2024-01-01 12:00:00");
    setSites(QString());
    FileHttpServer server(path("server"));
    startServer(server);
    z.CfgURL = server.baseUrl();
    QStringList checked;
    z.OnCheckFile = [&checked](TZ3950 *, const QString &name) { checked.append(name); };

    QStringList memo;
    EXPECT_FALSE(z.DownloadFilesFromServer(&memo)); // the last one was not fetched

    EXPECT_TRUE(sameFiles(path("server", u"all256.cds"_s), cfg(u"all256.cds"_s)));
    EXPECT_EQ(readFile(cfg(u"all256.cds"_s)), everyByte);
    EXPECT_TRUE(sameFiles(path("server", u"cfgOLD.xml"_s), cfg(u"cfgOLD.xml"_s)));
    EXPECT_EQ(readFile(cfg(u"cfgKEPT.xml"_s)), "<mine/>");
    EXPECT_EQ(readFile(cfg(u"same.txt"_s)), "mine");
    EXPECT_EQ(server.requests(),
              QStringList({u"GET /filelist.txt"_s, u"HEAD /all256.cds"_s, u"GET /all256.cds"_s,
                           u"HEAD /cfgOLD.xml"_s, u"GET /cfgOLD.xml"_s, u"HEAD /cfgKEPT.xml"_s,
                           u"HEAD /same.txt"_s}));
    EXPECT_EQ(checked, QStringList({u"cfgOLD.xml"_s, u"cfgKEPT.xml"_s, u"same.txt"_s}));

    // Files that were there are not new sites; the user's list is the server's.
    EXPECT_EQ(regSites(), QString());
    EXPECT_EQ(z.SiteList, QStringList({u"OLD"_s, u"KEPT"_s}));
    EXPECT_TRUE(messages.messages().isEmpty());

    const QString server2024 = rtl::DateTimeToStr(utc("2024-01-01 12:00:00"));
    EXPECT_EQ(memo, QStringList({
                        u"Local date (GMT)\t\tRemote date (GMT)\tFileName"_s,
                        u" "_s,
                        u"\t"_s + server2024 + u"\tall256.cds"_s,
                        rtl::DateTimeToStr(utc("2023-06-01 00:00:00")) + u'\t' + server2024 +
                            u"\tcfgOLD.xml"_s,
                        u"2023-06-01 00:00:00\t2024-01-01 12:00:00\tcfgOLD.xml"_s,
                        rtl::DateTimeToStr(utc("2025-01-01 00:00:00")) + u'\t' + server2024 +
                            u"\tcfgKEPT.xml"_s,
                        server2024 + u'\t' + server2024 + u"\tsame.txt"_s,
                    }));
}

// A file the first address cannot give is reported and asked of the second;
// the check goes on with the next file. The second address gives no dates, so
// it never replaces a local copy.
TEST_F(Download, TheSecondAddressStandsInForTheFirst)
{
    FileHttpServer first(path("server"));
    FileHttpServer second(path("second"));
    startServer(first);
    startServer(second);
    z.CfgURL = first.baseUrl();
    z.CfgURL2 = second.baseUrl();
    put("server", u"filelist.txt"_s, "gone.txt\r\nonly2.txt\r\nb.txt\r\n");
    put("server", u"b.txt"_s, "b from the first");
    put("second", u"only2.txt"_s, "from the second");

    z.DownloadFilesFromServer();
    EXPECT_EQ(readFile(cfg(u"only2.txt"_s)), "from the second");
    EXPECT_EQ(readFile(cfg(u"b.txt"_s)), "b from the first");
    EXPECT_FALSE(QFile::exists(cfg(u"gone.txt"_s)));
    EXPECT_EQ(second.requests(), QStringList({u"GET /gone.txt"_s, u"GET /only2.txt"_s}));
    const QStringList log = logLines();
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(log[0].startsWith(u"Files: "_s + first.baseUrl() + u"gone.txt : "_s));
    EXPECT_TRUE(log[1].startsWith(u"Unable to load "_s + second.baseUrl() + u"gone.txt : "_s));
    EXPECT_TRUE(log[2].startsWith(u"Files: "_s + first.baseUrl() + u"only2.txt : "_s));

    // The first server down: the list and a missing file come from the
    // second; an older local copy stays.
    first.stop();
    z.LogMsg.clear();
    put("second", u"filelist.txt"_s, "new.txt\r\nold.txt\r\n");
    put("second", u"new.txt"_s, "new");
    put("second", u"old.txt"_s, "newer", "2024-01-01 00:00:00");
    put("cfg", u"old.txt"_s, "older", "2020-01-01 00:00:00");
    setSites(u"BN"_s);
    z.SiteList = QStringList({u"BN"_s});
    const qsizetype asked = second.requests().size();
    z.DownloadFilesFromServer();
    EXPECT_EQ(readFile(cfg(u"new.txt"_s)), "new");
    EXPECT_EQ(readFile(cfg(u"old.txt"_s)), "older");
    EXPECT_EQ(second.requests().mid(asked),
              QStringList({u"GET /filelist.txt"_s, u"GET /new.txt"_s}));
    EXPECT_TRUE(messages.messages().isEmpty());

    // Both down: said once, nothing fetched, the sites kept.
    second.stop();
    QFile::remove(cfg(u"new.txt"_s));
    z.DownloadFilesFromServer();
    EXPECT_EQ(messages.messages(), QStringList({z.CfgURL2 + u"filelist.txt unreachable"_s}));
    EXPECT_FALSE(QFile::exists(cfg(u"new.txt"_s)));
    EXPECT_EQ(z.SiteList, QStringList({u"BN"_s}));
}

// A server that stops sending in the middle of a file, closes the connection
// there, or sends more than the cap allows leaves the old copy as it was and
// no partial file behind; the next file is fetched.
TEST_F(Download, AnInterruptedFileLeavesTheOldOneInPlace)
{
    const QByteArray newer(4000, 'n');
    put("server", u"filelist.txt"_s, "hang.txt\r\ncut.txt\r\nbig.txt\r\nafter.txt\r\n");
    for (const QString &name : {u"hang.txt"_s, u"cut.txt"_s}) {
        put("server", name, newer.left(1000), "2024-01-01 00:00:00");
        put("cfg", name, "old " + name.toUtf8(), "2020-01-01 00:00:00");
    }
    put("server", u"big.txt"_s, newer, "2024-01-01 00:00:00");
    put("cfg", u"big.txt"_s, "old big.txt", "2020-01-01 00:00:00");
    put("server", u"after.txt"_s, "after");
    FileHttpServer server(path("server"));
    server.breakFile(u"hang.txt"_s, FileHttpServer::Break::Hang);
    server.breakFile(u"cut.txt"_s, FileHttpServer::Break::Cut);
    startServer(server);
    z.CfgURL = server.baseUrl();
    z.DownloadHttp.timeoutMs = 1500;
    z.DownloadHttp.maxBytes = 2000;

    EXPECT_TRUE(z.DownloadFilesFromServer());

    for (const QString &name : {u"hang.txt"_s, u"cut.txt"_s, u"big.txt"_s})
        EXPECT_EQ(readFile(cfg(name)), "old " + name.toUtf8()) << name.toStdString();
    EXPECT_EQ(readFile(cfg(u"after.txt"_s)), "after");
    EXPECT_EQ(entries(cfg()),
              QStringList({u"after.txt"_s, u"big.txt"_s, u"cut.txt"_s, u"hang.txt"_s}));
    const QStringList log = logLines();
    ASSERT_EQ(log.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(log[i].startsWith(u"Files: "_s + z.CfgURL +
                                      QStringList({u"hang"_s, u"cut"_s, u"big"_s})[i] +
                                      u".txt : "_s))
            << log[i].toStdString();
}

// A component the program initialises fetches the files itself, once.
TEST_F(Download, InitializeDownloadsIntoTheProgramFolder)
{
    put("server", u"filelist.txt"_s, "cfgNEW.xml\r\n");
    put("server", u"cfgNEW.xml"_s, "<profile/>");
    FileHttpServer server(path("server"));
    startServer(server);
    const QString ini = TZ3950::GetIniFile(u".ini"_s);
    TIniFile(ini).WriteString(u"URL"_s, u"CfgURL"_s, server.baseUrl());
    const QString fetched = QDir(qEnvironmentVariable("HALVIK_HOME")).filePath(u"cfgNEW.xml"_s);

    TZ3950 program;
    program.Initialize(QString(), false);
    program.Initialize(QString(), false);

    EXPECT_EQ(readFile(fetched), "<profile/>");
    EXPECT_EQ(server.requests(),
              QStringList({u"GET /filelist.txt"_s, u"HEAD /cfgNEW.xml"_s, u"GET /cfgNEW.xml"_s}));
    EXPECT_EQ(regSites(), u"Alexandria;BN;BNE;DNB;HEBIS;LOC;NEW;NLM;OVRA;Renouvaud;SLSP;SUDOC"_s);
    EXPECT_TRUE(program.SiteList.contains(u"NEW"_s));
    QFile::remove(fetched);
    QFile::remove(ini);
}

TEST(DownloadNames, SiteProfileFiles)
{
    const std::pair<const char16_t *, bool> cases[] = {
        {u"cfgNEW.xml", true},  {u"CFGup.XML", true},       {u"Cfg_x-1.Xml", true},
        {u"mycfg.xml", false},  {u"cfgNEW.xml.bak", false}, {u"cfg.xml", false},
        {u"cfgNEW.txt", false}, {u"NEW.xml", false},
    };
    for (const auto &[name, profile] : cases)
        EXPECT_EQ(TZ3950::IsSiteProfileFile(QString::fromUtf16(name)), profile)
            << QString::fromUtf16(name).toStdString();
}

// The two date look-ups that the program offers beside the check.
TEST_F(Download, FileAndAddressDates)
{
    put("server", u"dated.txt"_s, "x", "2024-02-03 04:05:07");
    touch(path("server", u"dated.txt"_s), "2024-02-03 04:05:07", "-a");
    EXPECT_EQ(TZ3950::GetFileLastAccessTime(path("server", u"dated.txt"_s)),
              utc("2024-02-03 04:05:06"));
    EXPECT_FALSE(TZ3950::GetFileLastAccessTime(path("server", u"none.txt"_s)).isValid());

    FileHttpServer server(path("server"));
    startServer(server);
    EXPECT_EQ(z.GetLastModifiedInternetFileDate(server.baseUrl() + u"dated.txt"_s),
              utc("2024-02-03 04:05:07"));
    EXPECT_EQ(z.GetLastModifiedInternetFileDate(server.baseUrl() + u"none.txt"_s), std::nullopt);
}

// A server that lists thousands of new profiles and hundreds of files: the
// download takes a bounded share of them, registers the new sites in one
// message and says what it left for the next one.
TEST_F(Download, WhatAServerListsIsBoundedAndTheNewSitesAnnouncedOnce)
{
    QByteArray list;
    for (int i = 0; i < 3000; ++i)
        list += "cfgS" + QByteArray::number(i).rightJustified(4, '0') + ".xml\r\n";
    for (int i = 0; i < 600; ++i) {
        const QString name = u"t%1.txt"_s.arg(i);
        list += name.toUtf8() + "\r\n";
        put("cfg", name, "mine");
    }
    setSites(u"MINE"_s);
    HttpTestServer server([&list](const HttpRequest &r) {
        if (r.path() == "/filelist.txt")
            return HttpReply::text(list, "text/plain");
        return HttpReply::text("<profile/>");
    });
    QString why;
    ASSERT_TRUE(server.start(&why)) << why.toStdString();
    z.CfgURL = server.baseUrl();

    z.DownloadFilesFromServer();

    const QStringList sites = regSites().split(u';');
    EXPECT_EQ(sites.size(), TZ3950::MaxNewSites + 1);
    EXPECT_TRUE(sites.contains(u"MINE"_s));
    EXPECT_TRUE(sites.contains(u"S0049"_s));
    EXPECT_FALSE(sites.contains(u"S0050"_s));
    int profiles = 0;
    for (const QString &name : entries(cfg()))
        profiles += name.startsWith(u"cfgS"_s) ? 1 : 0;
    EXPECT_EQ(profiles, TZ3950::MaxNewSites);
    // One request for the list, then at most the bound of files.
    EXPECT_LE(server.requests().size(), 1 + 2 * TZ3950::MaxDownloadFiles);
    ASSERT_EQ(messages.messages().size(), 1);
    const QString message = messages.messages().first();
    EXPECT_TRUE(
        message.startsWith(u"New site / Nouveau réservoir / Neue Datenbank: S0000, S0001, S0002"_s))
        << message.toStdString();
    const int filesLeft = 600 - (TZ3950::MaxDownloadFiles - TZ3950::MaxNewSites);
    EXPECT_TRUE(message.contains(u"%1 new sites and %2 other files were left for the next "
                                 u"download"_s.arg(3000 - TZ3950::MaxNewSites)
                                     .arg(filesLeft)))
        << message.toStdString();
    EXPECT_TRUE(message.contains(server.baseUrl())) << message.toStdString();
    // Nothing of the user's was touched.
    EXPECT_EQ(readFile(cfg(u"t599.txt"_s)), "mine");
}

// A server whose HEAD never answers: the whole download ends at its
// deadline, and the one Initialize runs at start-up at its own shorter one,
// whatever each request's time-out; the files stay as they were.
TEST_F(Download, TheWholeDownloadEndsAtItsDeadline)
{
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
        put("cfg", QString::fromLatin1(name), "mine");
    z.DownloadHttp.timeoutMs = 600000;
    z.DownloadHttp.connectTimeoutMs = 600000;
    const struct
    {
        const char *what;
        bool atStartUp;
    } cases[] = {{"a download", false}, {"the start-up's", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> released = false;
        HttpTestServer server([&released](const HttpRequest &r) {
            if (r.path() == "/filelist.txt")
                return HttpReply::text("a.txt\r\nb.txt\r\nc.txt\r\nd.txt\r\ne.txt\r\n",
                                       "text/plain");
            for (int waited = 0; !released && waited < 60000; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return HttpReply::text("new");
        });
        // Lets the server's handler go before the server is stopped.
        const auto release = qScopeGuard([&released] { released = true; });
        QString why;
        ASSERT_TRUE(server.start(&why)) << why.toStdString();
        z.CfgURL = server.baseUrl();
        const qsizetype before = messages.messages().size();
        z.DownloadDeadlineMs = c.atStartUp ? 600000 : 1000;
        z.StartupDownloadDeadlineMs = c.atStartUp ? 1000 : 600000;
        QElapsedTimer timer;
        timer.start();
        if (c.atStartUp)
            EngineInitializeSteps()->DownloadFilesFromServer(z);
        else
            z.DownloadFilesFromServer();
        EXPECT_LT(timer.elapsed(), 60000);
        const QStringList said = messages.messages().mid(before);
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said.first().contains(u"4 other files were left for the next download (the "
                                          u"download took longer than 1 s)"_s))
            << said.first().toStdString();
        EXPECT_EQ(z.DownloadDeadlineMs, c.atStartUp ? 600000 : 1000);
        EXPECT_EQ(z.DownloadHttp.timeoutMs, 600000);
        for (const char *name : {"a.txt", "e.txt"})
            EXPECT_EQ(readFile(cfg(QString::fromLatin1(name))), "mine");
    }
}

// A downloaded site profile is written by the rule of the profile table's own
// save: readable by its owner only when it holds a Z39.50 password or an API
// key (and when it cannot be read to tell), with the usual mode otherwise.
TEST_F(Download, AProfileHoldingASecretIsWrittenForItsOwnerOnlyAsTheTableSaveWritesIt)
{
    const auto profile = [](const QByteArray &row) {
        return "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
               "<FIELD attrname=\"HostName\" fieldtype=\"string.uni\" WIDTH=\"40\"/>"
               "<FIELD attrname=\"Z3950PWD\" fieldtype=\"string.uni\" WIDTH=\"40\"/>"
               "<FIELD attrname=\"VARIA_3\" fieldtype=\"bin.hex\" SUBTYPE=\"WideText\"/>"
               "</FIELDS><PARAMS/></METADATA><ROWDATA>" +
               row + "</ROWDATA></DATAPACKET>";
    };
    const int ownerOnly = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool secret;
    } cases[] = {
        {"cfgPWD.xml", profile("<ROW HostName=\"PWD\" Z3950PWD=\"pw\"/>"), true},
        {"cfgKEY.xml", profile("<ROW HostName=\"KEY\" VARIA_3=\"x&#13;&#10;APIKEY=k\"/>"), true},
        {"cfgPLAIN.xml", profile("<ROW HostName=\"PLAIN\"/>"), false},
        {"cfgBROKEN.xml", "<DATAPACKET Z3950PWD=\"pw\"", true},
    };
    QByteArray list;
    for (const auto &c : cases) {
        put("server", QString::fromLatin1(c.name), c.bytes);
        list += QByteArray(c.name) + "\r\n";
    }
    put("server", u"filelist.txt"_s, list);
    FileHttpServer server(path("server"));
    startServer(server);
    z.CfgURL = server.baseUrl();
    z.DownloadFilesFromServer();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = cfg(QString::fromLatin1(c.name));
        EXPECT_EQ(readFile(file), c.bytes);
        const int mode = int(QFile::permissions(file)) & 0x7077;
        if (c.secret)
            EXPECT_EQ(mode, ownerOnly);
        else
            EXPECT_NE(mode & 0x0044, 0);
        if (c.name == QByteArray("cfgBROKEN.xml"))
            continue;
        // The table's own save of the same profile gets the same mode.
        TClientDataSet table;
        table.LoadFromFile(file);
        const QString saved = path("second", QString::fromLatin1(c.name));
        SaveProfileTable(table, saved);
        EXPECT_EQ(int(QFile::permissions(saved)) & 0x7077, mode);
    }
}
