// The HTTP layer against local servers: a plain one whose answers each test
// chooses, and an HTTPS one whose certificate a test authority signed.

#include "platform/HttpClient.h"

#include "support/HttpTestServer.h"
#include "support/HttpsTestServer.h"
#include "support/TrickleServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// Fixture for the plain-HTTP tests: the library is set up once for the suite, and each test gets
// its own freshly started server and options with a 2 s connect and 5 s overall limit, so a
// request that hangs fails the test quickly.
class PlainHttp : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { http::GlobalInit(); }

    void SetUp() override
    {
        QString why;
        // A server that cannot start ends the test here, with its reason, rather than letting
        // every request fail for an unrelated cause.
        ASSERT_TRUE(server.start(&why)) << why.toStdString();
        options.connectTimeoutMs = 2000;
        options.timeoutMs = 5000;
    }

    HttpTestServer server;
    http::Options options;
};

TEST(HttpClient, EncodesWhatMayNotStandInAnAddress)
{
    // Each pair is input and expected output. Escapes that are already valid, such as %3D and %22,
    // are kept; a % not followed by two hex digits becomes %25, so 100% gives 100%25 and %4 gives
    // %254; non-ASCII goes as UTF-8 bytes, é as %C3%A9; CR LF become %0D%0A so they cannot end the
    // request line; the last case's characters all pass unchanged.
    const std::pair<QString, QString> cases[] = {
        {u"http://h/a?q=dc.title%3D%22x%22&b=1"_s, u"http://h/a?q=dc.title%3D%22x%22&b=1"_s},
        {u"http://h/a?q=\"le monde\""_s, u"http://h/a?q=%22le%20monde%22"_s},
        {u"http://h/é?x=ü"_s, u"http://h/%C3%A9?x=%C3%BC"_s},
        {u"http://h/?a=<b>{c}|d\\e^f`g"_s, u"http://h/?a=%3Cb%3E%7Bc%7D%7Cd%5Ce%5Ef%60g"_s},
        {u"http://h/?p=100%&q=%zz&r=%4"_s, u"http://h/?p=100%25&q=%25zz&r=%254"_s},
        {u"http://h/?a=1\r\nHost: x"_s, u"http://h/?a=1%0D%0AHost:%20x"_s},
        {u"http://u@h:8/p;x=1/(a)*+,!$'~#f"_s, u"http://u@h:8/p;x=1/(a)*+,!$'~#f"_s},
    };
    for (const auto &[in, out] : cases) {
        EXPECT_EQ(http::EncodeUrl(in), out) << in.toStdString();
        // Feeding the output back must change nothing, so no escape is escaped a second time.
        EXPECT_EQ(http::EncodeUrl(out), out) << "encoding twice changes " << out.toStdString();
    }
}

TEST(HttpClient, DecodesAnAnswerByWhatItSays)
{
    struct Case
    {
        QByteArray body;
        QByteArray contentType;
        QString text;
    };
    // The cases show the order of choice: a byte-order mark wins over the header's charset, as the
    // UTF-8 mark over iso-8859-1 here; a UTF-16LE mark turns c 00 E9 00 into cé; a charset in
    // Content-Type comes next, then an XML declaration's encoding; bytes with nothing said decode
    // as UTF-8 when they are valid UTF-8, and otherwise as windows-1252, where 0x93 and 0x94 are
    // curly quotes.
    const Case cases[] = {
        {"caf\xC3\xA9", "", u"café"_s},
        {"\xEF\xBB\xBF"
         "caf\xC3\xA9",
         "text/plain; charset=iso-8859-1", u"café"_s},
        {QByteArray("\xFF\xFE"
                    "c\0\xE9\0",
                    6),
         "", u"cé"_s},
        {"caf\xE9", "text/xml; charset=ISO-8859-1", u"café"_s},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>", "text/xml",
         u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>é</a>"_s},
        // Not UTF-8 and nothing said: the Windows code page.
        {"\x93quoted\x94 caf\xE9", "", u"“quoted” café"_s},
        {"caf\xE9", "text/plain; charset=windows-1252", u"café"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(http::DecodeBody(c.body, c.contentType), c.text) << c.body.toStdString();
}

TEST(HttpClient, ProxyFromTheSettings)
{
    struct Case
    {
        QString host, port;
        bool used;
    };
    // A proxy is used here only with a non-empty host and a usable port: port 0, an empty port and
    // a port that is not a number all leave it off, and spaces around host and port are trimmed.
    const Case cases[] = {
        {u"proxy.local"_s, u"8080"_s, true}, {u"proxy.local"_s, u"0"_s, false},
        {u"proxy.local"_s, u""_s, false},    {u"proxy.local"_s, u"http"_s, false},
        {u""_s, u"8080"_s, false},           {u" proxy.local "_s, u" 3128 "_s, true},
    };
    for (const Case &c : cases) {
        const http::Proxy p =
            http::Proxy::FromSettings(c.host, c.port, u"u"_s, u"p"_s, http::ProxyAuth::Ntlm);
        // An empty host is how FromSettings says that no proxy is to be used.
        EXPECT_EQ(!p.host.isEmpty(), c.used) << c.host.toStdString() << ":" << c.port.toStdString();
        if (c.used) {
            EXPECT_EQ(p.host, u"proxy.local"_s);
            EXPECT_EQ(p.port, c.port.trimmed().toInt());
            EXPECT_EQ(p.auth, http::ProxyAuth::Ntlm);
        }
    }
}

// A server that never answers ends at the idle time-out, one that sends a
// byte now and then at the request's deadline, and a cancel ends either at
// once: never the longer time-out of the other.
TEST(HttpClient, SlowServerEndsAtItsDeadlineOrWhenCancelled)
{
    // A plain TEST has no fixture, so it sets up the library itself.
    http::GlobalInit();
    using namespace std::chrono_literals;
    // The headers promise 100000 bytes, so the answer is still incomplete when each case ends and
    // the client keeps waiting for more.
    const QByteArray drip =
        "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + QByteArray(100000, 'x');
    struct Case
    {
        const char *what;
        QByteArray answer;
        int idleMs;
        int deadlineMs;
        bool cancel;
        const char *error;
    };
    // Silent with a 300 ms idle limit: the idle time-out ends it, and the message reports 1 s for
    // those 300 ms. Dripping with a 5 s idle limit and a 1.5 s deadline: the bytes keep the idle
    // limit from firing, so the deadline ends it. The cancelled cases have idle 0 and a two-minute
    // deadline, leaving the cancel as what ends them.
    const Case cases[] = {
        {"silent, idle time-out", {}, 300, 120000, false, "no answer for 1 s"},
        {"dripping, deadline", drip, 5000, 1500, false, "timed out"},
        {"silent, cancelled", {}, 0, 120000, true, "cancelled"},
        {"dripping, cancelled", drip, 0, 120000, true, "cancelled"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TrickleServer server(c.answer, 20ms);
        QString why;
        ASSERT_TRUE(server.start(&why)) << why.toStdString();
        // Read by the request through options.cancel while the canceller thread sets it, hence
        // atomic.
        std::atomic<bool> cancel = false;
        http::Options options;
        options.idleTimeoutMs = c.idleMs;
        options.timeoutMs = c.deadlineMs;
        options.cancel = &cancel;
        // The canceller waits until the server has a connection and, for the drip, has sent a
        // byte, so the cancel lands during the request and not before it starts.
        std::thread canceller;
        if (c.cancel)
            canceller = std::thread([&] {
                // Once the request is under way (a byte sent, for the drip).
                while (server.connections() == 0 ||
                       (!c.answer.isEmpty() && server.bytesSent() == 0))
                    std::this_thread::sleep_for(5ms);
                cancel = true;
            });
        QElapsedTimer timer;
        timer.start();
        const http::Response r = http::Get(server.baseUrl() + u"slow"_s, options);
        // Joined before the checks and before the iteration ends, since the thread's lambda holds
        // references to server, c and cancel, which go out of scope with this iteration.
        if (canceller.joinable())
            canceller.join();
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QString::fromLatin1(c.error))) << r.error.toStdString();
        // Far below the two-minute deadline that neither case reached.
        EXPECT_LT(timer.elapsed(), 60000);
        // One connection in every case: a time-out or a cancel is not tried again.
        EXPECT_EQ(server.connections(), 1);
    }
}

// Each of these error statuses leaves ok false but keeps the status, the full status line with its
// reason phrase and the server's body, and the error names the code; the 200 answer afterwards
// shows the same server and options succeed.
TEST_F(PlainHttp, ErrorStatusIsAFailureThatKeepsTheServersWords)
{
    for (int status : {400, 403, 404, 500, 503}) {
        server.setHandler([status](const HttpRequest &) {
            return HttpReply::error(status, "Refused", "<diagnostic>not allowed</diagnostic>");
        });
        const http::Response r = http::Get(server.baseUrl() + u"sru"_s, options);
        EXPECT_FALSE(r.ok) << status;
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.statusLine, u"HTTP/1.1 %1 Refused"_s.arg(status));
        EXPECT_TRUE(r.error.contains(QString::number(status))) << r.error.toStdString();
        EXPECT_EQ(r.body, "<diagnostic>not allowed</diagnostic>");
    }
    server.setHandler([](const HttpRequest &) { return HttpReply::text("fine"); });
    const http::Response r = http::Get(server.baseUrl(), options);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.statusLine, u"HTTP/1.1 200 OK"_s);
    // The content type is reported as the server sent it with HttpReply::text.
    EXPECT_EQ(r.contentType, "text/xml; charset=utf-8");
    EXPECT_EQ(r.body, "fine");
}

TEST_F(PlainHttp, RequestThatGotNothingIsSentOnceMore)
{
    // Closed once without a word, then answered.
    std::atomic<int> seen = 0;
    server.setHandler([&seen](const HttpRequest &) {
        // The first request is closed with no answer; every later one gets a body.
        return ++seen == 1 ? HttpReply::closed() : HttpReply::text("second");
    });
    http::Response r = http::Get(server.baseUrl() + u"x"_s, options);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.body, "second");
    // Two requests: the empty close was retried once and the retry succeeded.
    EXPECT_EQ(server.requests().size(), 2);

    // Always closed: two tries, then the failure.
    server.clearRequests();
    server.setHandler([](const HttpRequest &) { return HttpReply::closed(); });
    r = http::Get(server.baseUrl() + u"x"_s, options);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(server.requests().size(), 2);

    // A server error is an answer: not repeated.
    server.clearRequests();
    server.setHandler([](const HttpRequest &) { return HttpReply::error(500, "Oops"); });
    r = http::Get(server.baseUrl() + u"x"_s, options);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(PlainHttp, RedirectsAreFollowedWithinBounds)
{
    const QString base = server.baseUrl();
    server.setHandler([base](const HttpRequest &request) {
        const QByteArray path = request.path();
        if (path == "/moved")
            return HttpReply::redirect(base + u"here"_s);
        if (path == "/here")
            return HttpReply::text("arrived");
        if (path == "/loop")
            return HttpReply::redirect(base + u"loop"_s);
        if (path == "/file")
            return HttpReply::redirect(u"file:///etc/passwd"_s);
        if (path == "/ftp")
            return HttpReply::redirect(u"ftp://127.0.0.1/x"_s);
        return HttpReply::error(404, "Not Found");
    });
    http::Response r = http::Get(base + u"moved"_s, options);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.body, "arrived");

    server.clearRequests();
    r = http::Get(base + u"loop"_s, options);
    EXPECT_FALSE(r.ok);
    // A redirect to itself must stop after a bounded number of hops: the first request plus at
    // most five repeats.
    EXPECT_LE(server.requests().size(), 6);

    // Redirects to file: and ftp: addresses are refused, and nothing from a local file reaches the
    // body.
    for (const QString &path : {u"file"_s, u"ftp"_s}) {
        r = http::Get(base + path, options);
        EXPECT_FALSE(r.ok) << path.toStdString();
        EXPECT_FALSE(r.body.contains("root:")) << path.toStdString();
    }
}

TEST_F(PlainHttp, AddressArrivesPercentEncoded)
{
    server.setHandler([](const HttpRequest &) { return HttpReply::text("ok"); });
    const http::Response r =
        http::Get(server.baseUrl() + u"sru?query=dc.title=\"l'été à Genève\"&x=a b"_s, options);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const HttpRequest sent = server.requests().value(0);
    // The quotes, spaces and non-ASCII letters are sent as %22, %20 and UTF-8 escapes, while = and
    // the apostrophe stay; decoding the query on the server gives the original text back.
    EXPECT_EQ(sent.target,
              "/sru?query=dc.title=%22l'%C3%A9t%C3%A9%20%C3%A0%20Gen%C3%A8ve%22&x=a%20b");
    EXPECT_EQ(sent.query().queryItemValue(u"query"_s, QUrl::FullyDecoded),
              u"dc.title=\"l'été à Genève\""_s);
}

TEST_F(PlainHttp, UserAgentAndHeadersAreSent)
{
    server.setHandler([](const HttpRequest &) { return HttpReply::text("ok"); });
    options.userAgent = "Mozilla/5.0 (test)";
    options.headers = {"Connection: keep-alive", "Accept: application/json"};
    // The user agent and each extra header reach the server exactly as given.
    ASSERT_TRUE(http::Get(server.baseUrl(), options).ok);
    const HttpRequest sent = server.requests().value(0);
    EXPECT_EQ(sent.header("User-Agent"), "Mozilla/5.0 (test)");
    EXPECT_EQ(sent.header("Connection"), "keep-alive");
    EXPECT_EQ(sent.header("Accept"), "application/json");
}

TEST_F(PlainHttp, PostSendsItsBodyAndContentType)
{
    server.setHandler([](const HttpRequest &) { return HttpReply::text("{\"id\":\"7\"}"); });
    options.headers = {"Authorization: secret", "Accept: application/json"};
    // Larger than the size at which curl would wait for a "100 Continue".
    const QByteArray body = "<record>" + QByteArray(4000, 'x') + "</record>";
    const http::Response r =
        http::Post(server.baseUrl() + u"bibs"_s, body, "application/marcxml+xml", options);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.body, "{\"id\":\"7\"}");
    const HttpRequest sent = server.requests().value(0);
    EXPECT_EQ(sent.method, "POST");
    // The body arrives whole, with the type passed to Post as its Content-Type and the extra
    // headers alongside.
    EXPECT_EQ(sent.body, body);
    EXPECT_EQ(sent.header("Content-Type"), "application/marcxml+xml");
    EXPECT_EQ(sent.header("Authorization"), "secret");
    EXPECT_EQ(sent.header("Accept"), "application/json");
}

TEST_F(PlainHttp, PostFollowsOnlyTheRedirectsThatKeepItAndItsCredentials)
{
    const int port = server.port();
    server.setHandler([port](const HttpRequest &request) {
        const QByteArray path = request.path();
        const auto to = [](int status, const QString &location) {
            HttpReply reply = HttpReply::redirect(location);
            reply.status = status;
            reply.reason = "Moved";
            return reply;
        };
        const QString own = u"http://127.0.0.1:%1/"_s.arg(port);
        if (path == "/found")
            return to(302, own + u"here"_s);
        if (path == "/see")
            return to(303, own + u"here"_s);
        if (path == "/temporary")
            return to(307, own + u"here"_s);
        if (path == "/permanent")
            return to(308, own + u"here"_s);
        if (path == "/elsewhere")
            return to(307, u"http://localhost:%1/here"_s.arg(port));
        if (path == "/file")
            return to(307, u"file:///etc/passwd"_s);
        if (path == "/loop")
            return to(307, own + u"loop"_s);
        if (path == "/here")
            return HttpReply::text("arrived");
        return HttpReply::error(404, "Not Found");
    });
    options.headers = {"Authorization: secret"};
    struct Case
    {
        const char *path;
        bool ok;
        // What reached /here, when anything did.
        bool arrived;
        QByteArray authorizationThere;
    };
    // 302 and 303 are refused, so the POST is never sent on as a GET; 307 and 308 on the same host
    // are followed with method, body and Authorization kept; the move to another host name is
    // followed but without Authorization; file: and a self-loop fail.
    const Case cases[] = {
        {"found", false, false, {}},         {"see", false, false, {}},
        {"temporary", true, true, "secret"}, {"permanent", true, true, "secret"},
        {"elsewhere", true, true, {}},       {"file", false, false, {}},
        {"loop", false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        server.clearRequests();
        const http::Response r = http::Post(server.baseUrl() + QString::fromLatin1(c.path),
                                            "<bib/>", "application/xml", options);
        EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
        const QList<HttpRequest> requests = server.requests();
        ASSERT_FALSE(requests.isEmpty());
        // The first request always carries the credentials, so their absence at /here can only
        // come from the redirect.
        EXPECT_EQ(requests.first().header("Authorization"), "secret");
        EXPECT_LE(requests.size(), 6);
        const HttpRequest last = requests.last();
        EXPECT_EQ(last.path() == "/here", c.arrived);
        for (const HttpRequest &request : requests) {
            // Never turned into a GET on the way.
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.body, "<bib/>");
        }
        if (c.arrived) {
            EXPECT_EQ(r.body, "arrived");
            EXPECT_EQ(last.header("Authorization"), c.authorizationThere);
        } else {
            EXPECT_FALSE(r.error.isEmpty());
        }
    }
}

TEST_F(PlainHttp, PostThatGetsNothingIsNotSentAgain)
{
    server.setHandler([](const HttpRequest &) { return HttpReply::closed(); });
    // Unlike the GET in RequestThatGotNothingIsSentOnceMore, a POST closed without an answer is
    // not retried.
    const http::Response r = http::Post(server.baseUrl(), "<bib/>", "application/xml", options);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    // The server may have stored the record before it hung up.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(PlainHttp, HeadAsksForTheHeadersAndLastModifiedIsRead)
{
    server.setHandler([](const HttpRequest &request) {
        if (request.path() == "/undated")
            return HttpReply::text("no date");
        HttpReply reply = HttpReply::text("dated");
        reply.headers.append("Last-Modified: Sun, 03 Mar 2024 10:20:30 GMT");
        return reply;
    });
    // The expected value is the Last-Modified header read as UTC.
    const QDateTime date(QDate(2024, 3, 3), QTime(10, 20, 30), Qt::UTC);
    http::Response r = http::Head(server.baseUrl() + u"dated"_s, options);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Head sends the HEAD method and gives back no body, while lastModified is still filled from
    // the headers.
    EXPECT_EQ(server.requests().value(0).method, "HEAD");
    EXPECT_EQ(r.lastModified, date);
    EXPECT_TRUE(r.body.isEmpty());

    r = http::Get(server.baseUrl() + u"dated"_s, options);
    EXPECT_EQ(r.body, "dated");
    EXPECT_EQ(r.lastModified, date);

    r = http::Head(server.baseUrl() + u"undated"_s, options);
    EXPECT_TRUE(r.ok);
    // With no Last-Modified header the date stays an invalid QDateTime.
    EXPECT_FALSE(r.lastModified.isValid());

    // A missing file is a failure for HEAD as for GET.
    server.setHandler([](const HttpRequest &) { return HttpReply::error(404, "Not Found"); });
    EXPECT_FALSE(http::Head(server.baseUrl() + u"gone"_s, options).ok);
}

TEST_F(PlainHttp, ProxyGetsTheRequestAndItsCredentials)
{
    // The test server stands in for the proxy; the address behind it is never
    // reached directly.
    server.setHandler([](const HttpRequest &) { return HttpReply::text("via proxy"); });
    const QString port = QString::number(server.port());
    // The .invalid top-level name never resolves, so an answer can only have come through the
    // proxy.
    const QString target = u"http://catalogue.invalid/sru?q=x"_s;

    // The password holds : and @ to show the credentials go over as given: Basic sends the base64
    // of user:password without escaping them.
    options.proxy = http::Proxy::FromSettings(u"127.0.0.1"_s, port, u"anna"_s, u"p:ss@w"_s,
                                              http::ProxyAuth::Basic);
    http::Response r = http::Get(target, options);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.body, "via proxy");
    HttpRequest sent = server.requests().value(0);
    // Through the proxy, the request line carries the whole absolute address, not just the path.
    EXPECT_EQ(sent.target, target.toUtf8());
    EXPECT_EQ(sent.header("Proxy-Authorization"), "Basic " + QByteArray("anna:p:ss@w").toBase64());

    server.clearRequests();
    options.proxy.auth = http::ProxyAuth::Ntlm;
    r = http::Get(target, options);
    sent = server.requests().value(0);
    // With NTLM the header opens with NTLM and does not carry the base64 password that Basic would
    // send.
    EXPECT_TRUE(sent.header("Proxy-Authorization").startsWith("NTLM "))
        << sent.header("Proxy-Authorization").toStdString();
    EXPECT_FALSE(sent.header("Proxy-Authorization").contains(QByteArray("p:ss@w").toBase64()));

    // Port "0": no proxy, so the made-up host is asked directly and fails.
    server.clearRequests();
    options.proxy = http::Proxy::FromSettings(u"127.0.0.1"_s, u"0"_s, u"anna"_s, u"pw"_s,
                                              http::ProxyAuth::Basic);
    r = http::Get(target, options);
    EXPECT_FALSE(r.ok);
    // The test server received nothing, so the request went around it.
    EXPECT_TRUE(server.requests().isEmpty());
}

// Fixture with a plain server that answers every path and an HTTPS server in RawAnswers mode that
// returns stored raw replies by name: data answers, to-http redirects to the plain server and
// to-https redirects back to itself. caFile makes the client trust the test authority that signed
// the HTTPS certificate.
class HttpsRedirects : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { http::GlobalInit(); }

    void SetUp() override
    {
        QString why;
        ASSERT_TRUE(plain.start(&why)) << why.toStdString();
        if (!secure.start(&why, HttpsTestServer::Mode::RawAnswers))
            GTEST_FAIL() << why.toStdString();
        plain.setHandler([](const HttpRequest &) { return HttpReply::text("plain answer"); });
        secure.addFile(u"data"_s,
                       "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nsecure answer");
        secure.addFile(u"to-http"_s, "HTTP/1.0 302 Found\r\nLocation: " + plain.baseUrl().toUtf8() +
                                         "data\r\n\r\n");
        secure.addFile(u"to-https"_s, "HTTP/1.0 302 Found\r\nLocation: " +
                                          secure.baseUrl().toUtf8() + "data\r\n\r\n");
        options.caFile = secure.caFile();
        options.connectTimeoutMs = 2000;
        options.timeoutMs = 5000;
    }

    HttpTestServer plain;
    HttpsTestServer secure;
    http::Options options;
};

TEST_F(HttpsRedirects, HttpsStaysOnHttps)
{
    http::Response r = http::Get(secure.baseUrl() + u"to-https"_s, options);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.body, "secure answer");

    // However the scheme is written.
    for (const QString &base :
         {secure.baseUrl(), secure.baseUrl().replace(u"https"_s, u"HTTPS"_s)}) {
        r = http::Get(base + u"to-http"_s, options);
        EXPECT_FALSE(r.ok) << base.toStdString();
        EXPECT_TRUE(r.body.isEmpty());
        // The plain server got no request: the downgrade was refused before anything was sent.
        EXPECT_TRUE(plain.requests().isEmpty());
    }

    // The plain server itself is reachable: only the downgrade was refused.
    r = http::Get(plain.baseUrl() + u"data"_s, options);
    EXPECT_TRUE(r.ok);
}

} // namespace
