// Book data by ISBN: the volumes service's answer read, the summary field
// made, the cover page as fallback, the lookup off the window's thread, and
// the summary copied into the current entry.

#include "MainWindowTest.h"

#include "mainwindow/CurrentRecord.h"
#include "mainwindow/Enrichment.h"
#include "mainwindow/uGoogle.h"
#include "mainwindow/uResultPage.h"
#include "support/HttpTestServer.h"

#include <QImage>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;
using namespace guitest;
using testsupport::HttpReply;
using testsupport::HttpRequest;
using testsupport::HttpTestServer;

namespace {

// A volumes answer: another book first, then the one asked, whose
// description holds an escaped accent and escaped quotes and ends with a full
// stop. PORT stands for the test server's port.
const char kVolumes[] = R"({"kind":"books#volumes","totalItems":2,"items":[
 {"volumeInfo":{"title":"Autre","description":"Pas ce livre.",
   "industryIdentifiers":[{"type":"ISBN_13","identifier":"9780000000002"}]}},
 {"volumeInfo":{"title":"Les Mis\u00e9rables",
   "description":"Un roman d\u00e9crit par \"Hugo\" en 1862.",
   "industryIdentifiers":[{"type":"ISBN_10","identifier":"2070409228"},
                          {"type":"ISBN_13","identifier":"9782070409228"}],
   "imageLinks":{"smallThumbnail":"http://127.0.0.1:PORT/small.png",
                 "thumbnail":"http://127.0.0.1:PORT/thumb.png"},
   "canonicalVolumeLink":"https://books.example.org/volume?id=1"},
  "saleInfo":{"country":"FR"}}]})";

// Found, but without description or pictures.
const char kBare[] = R"({"items":[{"volumeInfo":{"title":"Nu",
   "industryIdentifiers":[{"type":"ISBN_13","identifier":"9781111111116"}]}}]})";

// A cover page: the picture is on the "SS500" line.
const char kCoverPage[] = "<html><body>\n"
                          "<img src=\"http://127.0.0.1:PORT/SS100.png\">\n"
                          "<img data-a=\"x\" src=\"http://127.0.0.1:PORT/cover_SS500.png\" "
                          "alt=\"SS500\">\n"
                          "</body></html>\n";

const QString kSummary = u"520 8  $a Un roman décrit par \"Hugo\" en 1862 $9 BIB/03.2025"_s;

class BookData : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        server.setHandler([this](const HttpRequest &request) { return reply(request); });
        QString why;
        ASSERT_TRUE(server.start(&why)) << why.toStdString();
        main->GoogleURL = server.baseUrl() + u"volumes?q=isbn:#DATAS&key=SECRET"_s;
        main->AmazonURL = server.baseUrl() + u"dp/#DATAS"_s;
        main->SummaryZone = QString();
        z->SiteName = u"BIB"_s;
        main->ui.heActivate->setChecked(true);
        main->Enrichment->heActivateExecute();
    }

    // The fixture's answer for an ISBN; others are not found.
    HttpReply reply(const HttpRequest &request)
    {
        const QByteArray path = request.path();
        const QString isbn = request.query().queryItemValue(u"q"_s, QUrl::FullyDecoded);
        const QByteArray port = QByteArray::number(server.port());
        if (path.endsWith(".png"))
            return HttpReply::text(png, "image/png");
        if (path.startsWith("/dp/")) {
            if (path == "/dp/9781111111116")
                return HttpReply::text(QByteArray(kCoverPage).replace("PORT", port), "text/html");
            return HttpReply::error(404, "Not Found");
        }
        if (isbn == u"isbn:9782070409228"_s)
            return HttpReply::text(QByteArray(kVolumes).replace("PORT", port),
                                   "application/json; charset=UTF-8");
        if (isbn == u"isbn:9781111111116"_s)
            return HttpReply::text(kBare, "application/json");
        if (isbn == u"isbn:9783333333331"_s) {
            // The slow service: it answers after 5 s, or when the test lets it.
            slowAsked = true;
            std::unique_lock lock(slowMutex);
            slowWake.wait_for(lock, std::chrono::seconds(5), [this] { return slowReleased; });
            slowAnswered = true;
            return HttpReply::text(kBare, "application/json");
        }
        if (isbn == u"isbn:9786666666666"_s) {
            // The service that never answers, unless the test lets it.
            hangingAsked = true;
            hanging.wait();
            hangingAnswered = true;
            return HttpReply::text(kBare, "application/json");
        }
        if (isbn == u"isbn:9784444444440"_s)
            return badReply;
        return HttpReply::text(R"({"kind":"books#volumes","totalItems":0})", "application/json");
    }

    TRecord &addBook(const QString &id, const QString &isbn, const QString &more = {})
    {
        TRecord &entry = addEntry(*z, id, QString(), u"Titre "_s + id, kBook,
                                  u"LDR "_s + kBook + u"\r\n001 "_s + id + u"\r\n020    $a "_s +
                                      isbn + u"\r\n245 10 $a Titre "_s + id + u"\r\n"_s + more);
        entry.setISBN(isbn);
        return entry;
    }

    // The lookup of the ISBN has been answered: once the service has been
    // asked for it, one more lookup is asked of the window and its answer
    // waited for (answers come in the order asked; a lookup asked while
    // another waits to start would take its place).
    void drainLookups(const QString &asked)
    {
        ASSERT_TRUE(waitUntil([&] { return requestedIsbns().contains(u"isbn:"_s + asked); }));
        bool done = false;
        FGoogle->Getgoogledatas(u"0"_s, [&done](const TBookData &) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    QStringList requestedIsbns() const
    {
        QStringList isbns;
        for (const HttpRequest &request : server.requests())
            if (request.path() == "/volumes")
                isbns << request.query().queryItemValue(u"q"_s, QUrl::FullyDecoded);
        return isbns;
    }

    testsupport::FixedClock clock{QDateTime(QDate(2025, 3, 14), QTime(10, 0))};
    const QByteArray png = pngBytes(Qt::darkBlue);
    HttpTestServer server;
    HttpReply badReply;
    std::mutex slowMutex;
    std::condition_variable slowWake;
    bool slowReleased = false;
    // Set on the server's thread; the server records nothing more until its
    // handler returns.
    std::atomic<bool> slowAsked = false;
    std::atomic<bool> slowAnswered = false;
    testsupport::Gate hanging;
    std::atomic<bool> hangingAsked = false;
    std::atomic<bool> hangingAnswered = false;
};

} // namespace

TEST(GoogleBooks, TheIsbnIsAskedWithoutQualifierNorHyphens)
{
    const struct
    {
        QString isbn;
        QString asked;
    } cases[] = {
        {u"978-2-07-040922-8 (br.)"_s, u"9782070409228"_s},
        {u"  2-07-040922-8  "_s, u"2070409228"_s},
        {u"207040922X (rel.) : 20 EUR"_s, u"207040922X"_s},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.isbn.toStdString());
        EXPECT_EQ(TFGoogle::SearchIsbn(c.isbn), c.asked);
    }
    // The ISBN is percent-encoded, and only the first "#DATAS" is replaced.
    EXPECT_EQ(TFGoogle::RequestUrl(u"https://h/v?q=isbn:#DATAS&x=#DATAS"_s, u"12 3&k=v"_s),
              u"https://h/v?q=isbn:12%203%26k%3Dv&x=#DATAS"_s);
}

TEST(GoogleBooks, TheVolumeHoldingTheIsbnIsRead)
{
    const TBookVolume volume =
        TFGoogle::ParseDoc(QString::fromUtf8(QByteArray(kVolumes).replace("PORT", "80")),
                           u"978-2-07-040922-8 (br.)"_s);
    ASSERT_TRUE(volume.found);
    EXPECT_EQ(volume.description, u"Un roman décrit par \"Hugo\" en 1862"_s);
    EXPECT_EQ(volume.smallImageLink, u"http://127.0.0.1:80/small.png"_s);
    EXPECT_EQ(volume.imageLink, u"http://127.0.0.1:80/thumb.png"_s);
    EXPECT_EQ(volume.pageLink, u"https://books.example.org/volume?id=1"_s);
    EXPECT_TRUE(volume.volumeText.contains(u"Les Misérables"_s));
    // The ISBN-10 of the same volume finds it too.
    EXPECT_TRUE(TFGoogle::ParseDoc(QString::fromUtf8(kVolumes), u"2070409228"_s).found);

    const QString notFound[] = {
        u"<html><body>Service unavailable</body></html>"_s,
        QString::fromUtf8(QByteArray(kVolumes).left(300)),
        QString(),
        u"{\"items\":[{\"volumeInfo\":{\"industryIdentifiers\":\"9782070409228\"}}]}"_s,
    };
    for (const QString &answer : notFound) {
        SCOPED_TRACE(answer.left(40).toStdString());
        EXPECT_FALSE(TFGoogle::ParseDoc(answer, u"9782070409228"_s).found);
    }
    // Addresses other than http and https are not taken.
    const TBookVolume hostile = TFGoogle::ParseDoc(
        u"{\"items\":[{\"volumeInfo\":{\"industryIdentifiers\":[{\"identifier\":\"1\"}],"
        u"\"imageLinks\":{\"smallThumbnail\":\"file:///etc/passwd\"},"
        u"\"canonicalVolumeLink\":\"javascript:alert(1)\"}}]}"_s,
        u"1"_s);
    EXPECT_TRUE(hostile.found);
    EXPECT_TRUE(hostile.smallImageLink.isEmpty());
    EXPECT_TRUE(hostile.pageLink.isEmpty());
}

TEST(GoogleBooks, TheCoverPageGivesItsSS500Picture)
{
    const struct
    {
        QString page;
        QString address;
    } cases[] = {
        {QString::fromUtf8(QByteArray(kCoverPage).replace("PORT", "80")),
         u"http://127.0.0.1:80/cover_SS500.png"_s},
        {u"<img src=\"https://x.org/a._SS500_.jpg\" alt=\"\">"_s, u"https://x.org/a._SS500_.jpg"_s},
        {u"<img src=\"https://x.org/SS500.jpg"_s, u"https://x.org/SS500.jp"_s},
        {u"<img src=\"https://x.org/a.jpg\">"_s, QString()},
        {u"SS500 \"httpx://x.org/a.jpg\""_s, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        EXPECT_EQ(TFGoogle::AmazonImageAddress(c.page), c.address);
    }
}

TEST(GoogleBooks, TheDateMacroGivesMonthAndYear)
{
    testsupport::FixedClock clock(QDateTime(QDate(2025, 3, 1), QTime(0, 0)));
    EXPECT_EQ(TFGoogle::SummaryField(u"520 8  $a #DATAS $9 @SITENAME@/@DATEmm.yyyy@"_s,
                                     u"Texte @SITENAME@"_s, u"SITE"_s),
              u"520 8  $a Texte @SITENAME@ $9 SITE/03.2025"_s);
}

TEST_F(BookData, ASelectedBookGetsItsSummaryAndCover)
{
    addBook(u"a"_s, u"978-2-07-040922-8 (br.)"_s);
    addBook(u"b"_s, u"9785555555555"_s);
    main->ResultTree->ShowGrid();
    const QModelIndex node = current();
    ASSERT_TRUE(waitUntil([&] { return !dataOf(node).summary.isEmpty(); }));
    EXPECT_EQ(requestedIsbns(), QStringList{u"isbn:9782070409228"_s});
    EXPECT_EQ(dataOf(node).summary, kSummary);
    EXPECT_EQ(dataOf(node).ImageURL, server.baseUrl() + u"small.png"_s);
    EXPECT_TRUE(main->ui.aGoogleDatas->isEnabled());
    EXPECT_EQ(main->ui.aGoogleDatas->text(), u"Résumé"_s);
    EXPECT_TRUE(main->ui.GoogleDatas1->isEnabled());
    EXPECT_TRUE(main->ui.GoogleDatas2->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !PageWidget<QLabel>(&list(), u"IMG"_s)->isHidden(); }));

    // The window shows the volume, and its key is nowhere in it.
    EXPECT_EQ(TestAccess::Ui(*FGoogle).M1->toPlainText(), kSummary);
    EXPECT_EQ(TestAccess::Ui(*FGoogle).eGooglebooks->text(),
              u"https://books.example.org/volume?id=1"_s);
    EXPECT_TRUE(TestAccess::Ui(*FGoogle).M2->toPlainText().contains(u"Les Misérables"_s));
    for (QWidget *widget : FGoogle->findChildren<QWidget *>()) {
        const QVariant text = widget->property("text");
        const QVariant plain = widget->property("plainText");
        EXPECT_FALSE(text.toString().contains(u"SECRET"_s)) << widget->objectName().toStdString();
        EXPECT_FALSE(plain.toString().contains(u"SECRET"_s));
    }
    FGoogle->show();
    ASSERT_TRUE(waitUntil([&] { return !TestAccess::Ui(*FGoogle).IMG->isHidden(); }));
    testsupport::saveScreenshot(FGoogle, u"google_window"_s);
    FGoogle->hide();

    // Back on the node: what it keeps is shown without a new request.
    main->CurrentRecord->BNavClick(true);
    EXPECT_FALSE(main->ui.aGoogleDatas->isEnabled());
    main->CurrentRecord->BNavClick(false);
    EXPECT_TRUE(main->ui.aGoogleDatas->isEnabled());
    EXPECT_TRUE(main->ui.aGoogleDatas->isChecked());
    // "Google datas" on it keeps the button pressed and asks nothing.
    main->ui.aGoogleDatas->trigger();
    EXPECT_TRUE(main->ui.aGoogleDatas->isChecked());
    EXPECT_TRUE(main->ui.aGoogleDatas->isEnabled());
    drainLookups(u"9785555555555"_s);
    EXPECT_EQ(requestedIsbns().count(u"isbn:9782070409228"_s), 1);
    EXPECT_EQ(requestedIsbns().count(u"isbn:9785555555555"_s), 1);
}

TEST_F(BookData, TheSummaryIsCopiedIntoTheEntryAfterTheQuestion)
{
    TRecord &entry = addBook(u"a"_s, u"9782070409228"_s, u"520    $a Résumé de la notice\r\n"_s);
    main->ResultTree->ShowGrid();
    const QString before = entry.MARC();

    // "Récupérer résumé" shows the window; "copier" asks, as the entry has a 520.
    const auto copyOnceShown = [&](const QString &button) {
        return [this, button](QDialog *dialog) {
            if (dialog != FGoogle) {
                answer(button)(dialog);
                return;
            }
            auto *poll = new QTimer(dialog);
            QObject::connect(poll, &QTimer::timeout, dialog, [poll] {
                if (TestAccess::Ui(*FGoogle).M1->toPlainText().isEmpty())
                    return;
                poll->stop();
                TestAccess::Ui(*FGoogle).BCopy1->click();
            });
            poll->start(20);
        };
    };
    {
        ModalWatcher modal(copyOnceShown(u"No"_s));
        main->Enrichment->GoogleDatas1Click();
        EXPECT_TRUE(modal.sawTextContaining(u"!!!! 520 présente. Ajouter ?"_s));
    }
    EXPECT_EQ(entry.MARC(), before);
    {
        ModalWatcher modal(copyOnceShown(u"Ok"_s));
        main->Enrichment->GoogleDatas1Click();
    }
    const QStringList lines = rtl::SplitListText(entry.MARC());
    EXPECT_EQ(lines,
              (QStringList{u"LDR "_s + kBook, u"001 a"_s, u"020    $a 9782070409228"_s,
                           u"245 10 $a Titre a"_s, u"520    $a Résumé de la notice"_s, kSummary}));
    EXPECT_EQ(main->RecordCopy.Lines(), lines);
}

TEST_F(BookData, WithoutThumbnailTheCoverPageGivesTheCover)
{
    addBook(u"a"_s, u"978-1-11-111111-6"_s);
    main->ResultTree->ShowGrid();
    const QModelIndex node = current();
    ASSERT_TRUE(waitUntil([&] { return !dataOf(node).ImageURL.isEmpty(); }));
    EXPECT_EQ(dataOf(node).ImageURL, server.baseUrl() + u"cover_SS500.png"_s);
    EXPECT_EQ(main->CurrentRecord->ImageURL, server.baseUrl() + u"cover_SS500.png"_s);
    EXPECT_TRUE(dataOf(node).summary.isEmpty());
    // Found without a description: the window says so, and nothing is copied.
    EXPECT_EQ(TestAccess::Ui(*FGoogle).M1->toPlainText(), u"Pas de résumé"_s);
    EXPECT_FALSE(main->ui.aGoogleDatas->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !PageWidget<QLabel>(&list(), u"IMG"_s)->isHidden(); }));
    const QString before = z->GetRecord(0)->MARC();
    FGoogle->BCopy1Click();
    EXPECT_EQ(z->GetRecord(0)->MARC(), before);
}

TEST_F(BookData, AFailedAnswerChangesNothing)
{
    main->AmazonURL.clear();
    const struct
    {
        const char *what;
        HttpReply reply;
    } cases[] = {
        {"html", HttpReply::text("<html><body>Quota exceeded</body></html>", "text/html")},
        {"truncated",
         HttpReply::text(QByteArray(kVolumes).replace("9782070409228", "9784444444440").chopped(30),
                         "application/json")},
        {"500", HttpReply::error(500, "Internal Server Error", "{\"error\":1}")},
    };
    addBook(u"a"_s, u"978-4-44-444444-0"_s);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        badReply = c.reply;
        server.clearRequests();
        main->ResultTree->ShowGrid();
        const QModelIndex node = current();
        drainLookups(u"9784444444440"_s);
        EXPECT_EQ(requestedIsbns().value(0), u"isbn:9784444444440"_s);
        EXPECT_TRUE(dataOf(node).summary.isEmpty());
        EXPECT_TRUE(dataOf(node).ImageURL.isEmpty());
        EXPECT_FALSE(main->ui.aGoogleDatas->isEnabled());
        EXPECT_FALSE(main->ui.GoogleDatas1->isEnabled());
        EXPECT_TRUE(PageWidget<QLabel>(&list(), u"IMG"_s)->isHidden());
        EXPECT_EQ(z->GetRecord(0)->MARC().count(u"520"_s), 0);
    }
}

TEST_F(BookData, ASlowServiceLeavesTheTreeUsable)
{
    const auto release = [this] {
        {
            const std::lock_guard lock(slowMutex);
            slowReleased = true;
        }
        slowWake.notify_all();
    };
    // The server's thread is not left waiting, whatever fails.
    const auto released = qScopeGuard(release);
    addBook(u"a"_s, u"978-3-33-333333-1"_s);
    addBook(u"b"_s, u"978-2-07-040922-8"_s);
    main->ResultTree->ShowGrid();
    ASSERT_TRUE(waitUntil([&] { return bool(slowAsked); }));

    // The service has not answered yet, and the click on the next node is
    // handled at once.
    main->CurrentRecord->BNavClick(true);
    EXPECT_FALSE(slowAnswered);
    EXPECT_EQ(z->ActiveRecord, 2);
    EXPECT_TRUE(
        PageWidget<QPlainTextEdit>(&list(), u"MISBD"_s)->toPlainText().contains(u"Titre b"_s));
    EXPECT_FALSE(slowAnswered);

    // Once the slow answer is in, the next node's lookup follows.
    release();
    ASSERT_TRUE(waitUntil([&] { return !dataOf(current()).summary.isEmpty(); }));
    EXPECT_EQ(dataOf(current()).summary, kSummary);
}

TEST_F(BookData, QuittingDoesNotWaitForALookupUnderWay)
{
    // The server's thread is not left waiting, whatever fails.
    const auto released = qScopeGuard([this] { hanging.open(); });
    addBook(u"a"_s, u"978-6-66-666666-6"_s);
    main->ResultTree->ShowGrid();
    ASSERT_TRUE(waitUntil([&] { return bool(hangingAsked); }));

    // The program ends as the window closes: its windows go while the
    // service still holds the request, which gives up instead of keeping
    // the process (and its one-instance lock) until its time-out.
    main->close();
    DestroyTestForms();
    EXPECT_FALSE(hangingAnswered);
}

TEST_F(BookData, AServiceOutOfReachIsSaidInTheStatusBar)
{
    const QString said = u"Google Books injoignable (pas de réseau ?) : ni résumé ni couverture"_s;
    // A port nobody listens on any more.
    HttpTestServer gone;
    ASSERT_TRUE(gone.start());
    const QString address = gone.baseUrl();
    gone.stop();
    main->GoogleURL = address + u"volumes?q=isbn:#DATAS"_s;
    main->AmazonURL.clear();
    addBook(u"a"_s, u"978-2-07-040922-8"_s);
    main->ResultTree->ShowGrid();
    ASSERT_TRUE(waitUntil([&] { return main->StatusPanel(3) == said; }));
    EXPECT_TRUE(dataOf(current()).summary.isEmpty());

    // Once the service answers again, the message goes.
    main->GoogleURL = server.baseUrl() + u"volumes?q=isbn:#DATAS&key=SECRET"_s;
    main->ResultTree->ShowGrid();
    ASSERT_TRUE(waitUntil([&] { return !dataOf(current()).summary.isEmpty(); }));
    EXPECT_EQ(main->StatusPanel(3), QString());
}
