// The HTTPS GET and the title look-up of related records, against a local
// HTTPS server whose certificate a test authority signed.

#include "platform/HttpClient.h"
#include "search/DocumentService.h"

#include "support/HttpsTestServer.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// Each test gets a fresh server, started here with three documents, and options that trust the
// server's test authority; a plain TEST in this file has to set things up itself.
class HttpsTest : public ::testing::Test
{
protected:
    // Runs once, before any test of the suite; SilentServerEndsAtTheTimeOut does not use this
    // fixture and calls GlobalInit itself.
    static void SetUpTestSuite() { http::GlobalInit(); }

    void SetUp() override
    {
        QString why;
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // server.
        if (!server.start(&why))
            GTEST_FAIL() << why.toStdString();
        server.addFile(
            u"api/documents/1987"_s,
            QByteArrayLiteral(R"({"metadata": {"title": [{"_text": "Annales valaisannes"}]}})"));
        // The path is registered with the slash already encoded as %2F, so only a request that
        // sends "75/02" as one encoded segment finds it; the JSON escapes put a CR LF into the
        // title, which the look-up must turn into two blanks ("Cahier  2").
        server.addFile(u"api/documents/75%2F02"_s,
                       QByteArrayLiteral(R"({"metadata": {"title": [{"_text": "Cahier\r\n2"}]}})"));
        // Served for the "not JSON" error in ReviewNameFailures.
        server.addFile(u"api/documents/broken"_s, QByteArrayLiteral("<html>not json</html>"));
        // Without this file the server cannot be verified, as RefusesAServerItCannotVerify shows.
        options.caFile = server.caFile();
        // The answers come at once; only a hang reaches these.
        options.connectTimeoutMs = kHangMs;
        options.timeoutMs = kHangMs;
    }

    // Tests append a raw identifier, or use it as the base address handed to FetchReviewName.
    QString documents() const { return server.baseUrl() + u"api/documents/"_s; }

    HttpsTestServer server;
    http::Options options;
};

TEST(HttpClient, EncodesOnePathSegment)
{
    // Unreserved characters (letters, digits, "-", "_", ".", "~") pass unchanged; "/", space, "?",
    // "#" and "%" become %XX; "é" becomes its two UTF-8 bytes; a segment that is only "." or ".."
    // is encoded whole, while a dot inside "v1.2" stays.
    const std::pair<QString, QString> cases[] = {
        {u"1987"_s, u"1987"_s},     {u"a-b_c.d~e"_s, u"a-b_c.d~e"_s},
        {u"75/02"_s, u"75%2F02"_s}, {u"a b?c#d%e"_s, u"a%20b%3Fc%23d%25e"_s},
        {u"é"_s, u"%C3%A9"_s},      {u".."_s, u"%2E%2E"_s},
        {u"."_s, u"%2E"_s},         {u"v1.2"_s, u"v1.2"_s},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(http::EncodePathSegment(in), out) << in.toStdString();
}

TEST_F(HttpsTest, GetsOverHttpsWithTheTestAuthority)
{
    const http::Response r = http::Get(documents() + u"1987"_s, options);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.contains("Annales valaisannes"));
}

TEST_F(HttpsTest, RefusesAServerItCannotVerify)
{
    http::Options untrusted = options;
    untrusted.caFile.clear(); // the system's authorities do not know the test one
    // A failed verification gives no body and a non-empty error.
    const http::Response r = http::Get(documents() + u"1987"_s, untrusted);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_FALSE(r.error.isEmpty());
}

TEST_F(HttpsTest, HttpsOnlyRefusesPlainHttp)
{
    http::Options httpsOnly = options;
    httpsOnly.httpsOnly = true;
    const http::Response r =
        http::Get(u"http://127.0.0.1:%1/api/documents/1987"_s.arg(server.port()), httpsOnly);
    EXPECT_FALSE(r.ok);
}

TEST_F(HttpsTest, AnswerLargerThanTheLimitFails)
{
    http::Options small = options;
    // Ten bytes is less than the 1987 document, so the whole answer is refused rather than cut.
    small.maxBytes = 10;
    const http::Response r = http::Get(documents() + u"1987"_s, small);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.body.isEmpty());
}

TEST_F(HttpsTest, GoesThroughTheConfiguredProxy)
{
    // A proxy that is not there: the request fails although the server is up,
    // so the setting is used.
    SilentListener gone;
    ASSERT_TRUE(gone.isListening());
    http::Options viaProxy = options;
    viaProxy.proxy.host = u"127.0.0.1"_s;
    viaProxy.proxy.port = gone.port();
    // Bounds the wait if the listener never answers, instead of the fixture's kHangMs.
    viaProxy.timeoutMs = 1000;
    const http::Response r = http::Get(documents() + u"1987"_s, viaProxy);
    EXPECT_FALSE(r.ok);
}

TEST_F(HttpsTest, StoppedServerFailsQuickly)
{
    const QString url = documents() + u"1987"_s;
    // With the server stopped, the failure must come well within the ten seconds checked below
    // rather than at the fixture's kHangMs.
    server.stop();
    QElapsedTimer clock;
    clock.start();
    const http::Response r = http::Get(url, options);
    EXPECT_FALSE(r.ok);
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(HttpClient, SilentServerEndsAtTheTimeOut)
{
    http::GlobalInit();
    SilentListener silent;
    ASSERT_TRUE(silent.isListening());
    http::Options options;
    // The listener never answers, so only the 800 ms time-out ends the request: at least 700 ms (a
    // margin for timer granularity), under ten seconds.
    options.timeoutMs = 800;
    QElapsedTimer clock;
    clock.start();
    const http::Response r = http::Get(u"https://127.0.0.1:%1/x"_s.arg(silent.port()), options);
    EXPECT_FALSE(r.ok);
    EXPECT_GE(clock.elapsed(), 700);
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST_F(HttpsTest, ReviewNameFromTheService)
{
    documentservice::THttpAccess service;
    service.Http = options;
    QString error;
    EXPECT_EQ(documentservice::FetchReviewName(documents(), u"1987"_s, service, &error),
              u"Annales valaisannes"_s)
        << error.toStdString();
    // The address is cut before its query.
    EXPECT_EQ(
        documentservice::FetchReviewName(documents() + u"?q=title:x&size=10"_s, u"1987"_s, service),
        u"Annales valaisannes"_s);
    // The identifier goes as one encoded segment; the title stays one line.
    EXPECT_EQ(documentservice::FetchReviewName(documents(), u"75/02"_s, service, &error),
              u"Cahier  2"_s)
        << error.toStdString();
}

TEST_F(HttpsTest, ReviewNameFailures)
{
    documentservice::THttpAccess service;
    service.Http = options;
    QString error;
    // A body that does not parse is reported through the error text.
    EXPECT_FALSE(documentservice::FetchReviewName(documents(), u"broken"_s, service, &error));
    EXPECT_TRUE(error.contains(u"not JSON"_s)) << error.toStdString();
    // Plain http is not used for the service.
    EXPECT_FALSE(documentservice::FetchReviewName(
        u"http://127.0.0.1:%1/api/documents/"_s.arg(server.port()), u"1987"_s, service, &error));
    // After the server stops, the look-up fails and still fills the error.
    server.stop();
    error.clear();
    EXPECT_FALSE(documentservice::FetchReviewName(documents(), u"1987"_s, service, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ReviewName, ReplaceableFetcherSeesTheAddress)
{
    documentservice::THttpAccess service;
    QStringList asked;
    // Fetch replaces the HTTP request, so no server or authority is needed; it records each
    // address asked for.
    service.Fetch = [&](const QString &url) {
        asked << url;
        http::Response r;
        r.ok = true;
        r.body = QByteArrayLiteral(R"({"metadata": {"title": [{"_text": "Titre"}]}})");
        return r;
    };
    EXPECT_EQ(documentservice::FetchReviewName(u"https://h.invalid/api/documents/?q=x?q=y"_s,
                                               u"a b/../c"_s, service),
              u"Titre"_s);
    EXPECT_EQ(asked, QStringList{u"https://h.invalid/api/documents/a%20b%2F..%2Fc"_s});
}

} // namespace
