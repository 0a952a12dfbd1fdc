// The web authority check against a local server answering as GND (SRU
// with MARCXML records) and as IdRef (its Solr answer read through the
// program's style sheet): the candidates window, "Change" and the record's
// lines, the site button, an answer that is not XML; and against Zebra
// answering SRU as a plain authority site (MARCXML records read as MARC
// lines). The windows' screenshots go to the build tree's screenshots/.

#include "MainWindowTest.h"

#include "gui/LanguageDispatcher.h"
#include "gui/ShellOpen.h"
#include "mainwindow/AuthorityPanel.h"
#include "mainwindow/uCheckAuthorities.h"
#include "search/AuthorityCheck.h"
#include "support/AuthorityAnswers.h"
#include "support/CatalogueServers.h"
#include "support/HttpTestServer.h"
#include "support/Screenshots.h"

using namespace Qt::StringLiterals;
using namespace guitest;
using namespace testsupport;

namespace {

const QString kHeadingsRecord = u"001 b1\n100 1  $a Dupont, Jean $4 aut\n245 10 $a Un livre\n"
                                u"710 2  $a Société X $t Statuts"_s;

// The grid's rows, each its cells joined by " | ".
QStringList gridRows(const TFCheckAuthorities &window)
{
    QStringList out;
    const QTableWidget *grid = TestAccess::Ui(window).Grid;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c)
            cells << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
        out << cells.join(u" | "_s);
    }
    return out;
}

// Gives the index of the first row whose joined text begins with start, or -1 if none does;
// matching the joined form lets a prefix reach past the first cell.
int gridRowOf(const TFCheckAuthorities &window, const QString &start)
{
    const QStringList all = gridRows(window);
    for (int r = 0; r < all.size(); ++r)
        if (all.at(r).startsWith(start))
            return r;
    return -1;
}

// A double-click on " Change" of the first row that begins with start.
void clickChange(TFCheckAuthorities &window, const QString &start)
{
    // The row index comes straight from gridRowOf, so a prefix matching no row passes -1.
    window.GridDblClickCell(gridRowOf(window, start), TFCheckAuthorities::Link);
}

// The cells after a candidate's relator code: its link, " Change".
QString changeCells()
{
    // A candidate row ends with its relator cell, so this text begins with the separator before
    // the link column; the label is read through the language dispatcher, so expectations follow
    // the interface language.
    return u" |  "_s +
           TLanguageDispatcher::Instance().Text(u"TFCheckAuthorities"_s, u"IDS_CHANGE"_s);
}

// A modal handler that gives the candidates window to use and accepts any
// other dialog.
ModalWatcher::Handler onCandidates(std::function<void(TFCheckAuthorities &)> use)
{
    // use is moved into the handler; any other dialog, such as a message box, is accepted so the
    // check can go on to the candidates window.
    return [use = std::move(use)](QDialog *dialog) {
        if (auto *window = qobject_cast<TFCheckAuthorities *>(dialog))
            use(*window);
        else
            dialog->accept();
    };
}

// The look-up's end brings the candidates' window.
void waitForWebCheck(const TfMain &main)
{
    // If waitUntil gives false the expectation fails and the test goes on with what the window
    // holds.
    EXPECT_TRUE(waitUntil([&main] { return !main.Authority->AuthorityBusy(); }));
}

void runWebCheck(TfMain &main)
{
    // Tests read what their handler stored right after this call, so the candidates window must
    // have been handled by the time it returns.
    main.ui.BAuthority->trigger();
    waitForWebCheck(main);
}

class WebAuthorityCheck : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        http::GlobalInit();
        server.setHandler([this](const HttpRequest &request) {
            // The target is percent-decoded so the corporate heading's accented name can be
            // recognised as text; only its first letters "Soci" are compared.
            const QString query =
                QString::fromUtf8(QByteArray::fromPercentEncoding(request.target));
            // notXml is read on each request, so a test can set it after SetUp.
            if (notXml)
                return HttpReply::text("this is not XML", "text/plain");
            // Requests whose path holds "solr" are the IdRef ones and get a single IdRef record;
            // every other request is SRU and its query picks the records.
            if (request.path().contains("solr"))
                return HttpReply::text(idrefAnswer("02680058X", "Dupont, Jean (1900-1980)"));
            // The corporate search gets one 110 record with identifier 777; every other SRU search
            // gets two persons, so "Dupont, Jean" yields both Jean and Jeanne as candidates.
            if (query.contains(u"Soci"_s))
                return HttpReply::text(sruAnswer({gndRecord("777", "110", "Société X")}));
            return HttpReply::text(
                sruAnswer({gndRecord("4001234-5", "100", "Dupont, Jean",
                                     "<subfield code=\"d\">1900-1980</subfield>"),
                           gndRecord("999", "100", "Dupont, Jeanne")}));
        });
        QString why;
        // An ASSERT failing in SetUp keeps the test body from running, with the server's reason
        // printed.
        ASSERT_TRUE(server.start(&why)) << why.toStdString();
        *z->Notice->CfgTable() = authoritySiteTable(server);
        // The IdRef answer is only read through this style sheet, so it has to be in place before
        // any IdRef look-up.
        ASSERT_TRUE(installIdRefStylesheet());
        record().MemoX->setPlainText(kHeadingsRecord);
    }

    // value(i) gives an empty string when the memo has fewer lines, so a missing line fails the
    // comparison rather than indexing out of range.
    QString memoLine(int i) const { return record().MemoX->toPlainText().split(u'\n').value(i); }
    void waitForCheck() const { waitForWebCheck(*main); }
    void checkAuthorities() const { runWebCheck(*main); }

    HttpTestServer server;
    bool notXml = false;
    // Collects the messages the check reports; the success tests expect it empty.
    RecordingMessageSink sink;
};

TEST_F(WebAuthorityCheck, ChangeWritesTheGndCandidateOnceIntoItsOwnLine)
{
    z->AuthorityScanSite = u"GND"_s;
    QStringList shown;
    QString button;
    int changes = 0;
    ModalWatcher watcher(onCandidates([&](TFCheckAuthorities &window) {
        shown = gridRows(window);
        button = TestAccess::Ui(window).BSearchAuthority->text();
        // The "$d" in the prefix tells the GND candidate with dates from the record's own 100
        // line, which also begins "Dupont, Jean".
        const int jean = gridRowOf(window, u"100 1  $a Dupont, Jean $d"_s);
        // The changes the window asks of the record, counted.
        const auto change = window.OnChange;
        // The window's own OnChange is captured by value before it is replaced, so the wrapper
        // counts each call and still lets the record change.
        window.OnChange = [&, change](int index, const QString &heading, const QString &id,
                                      const QString &relator) {
            ++changes;
            return change(index, heading, id, relator);
        };
        // A double-click on a candidate's Link column applies it to the record line it follows.
        window.GridDblClickCell(jean, TFCheckAuthorities::Link);
        EXPECT_EQ(changes, 1);
        // A second double-click on a changed link does nothing.
        window.GridDblClickCell(jean, TFCheckAuthorities::Link);
        EXPECT_EQ(changes, 1);
        clickChange(window, u"110 1  $a Société X"_s);
        saveScreenshot(&window, u"authority-candidates"_s);
        window.close();
    }));
    checkAuthorities();
    const QString change = changeCells();
    // Each record heading row is followed by its candidates; the grid shows identifiers as
    // "(DE-588)…", while the record gets "$0 (GND)…".
    EXPECT_EQ(shown,
              (QStringList{
                  u"100 1  $a Dupont, Jean $4 aut |  |  | "_s,
                  u"100 1  $a Dupont, Jean $d 1900-1980 | (DE-588)4001234-5 | aut"_s + change,
                  u"100 1  $a Dupont, Jeanne | (DE-588)999 | aut"_s + change,
                  u"710 2  $a Société X $t Statuts |  |  | "_s,
                  u"110 1  $a Société X | (DE-588)777 | "_s + change,
                  // A name with a title gets every line of its answer; one
                  // without an identifier cannot be written.
                  u"400 1  $a Autre forme |  | 3 | "_s,
              }))
        << shown.join(u'\n').toStdString();
    EXPECT_EQ(button, u"IDREF"_s);
    // The candidate's $a and $d replace the heading, $0 goes before the kept $4, and it appears
    // once because the second double-click changed nothing.
    EXPECT_EQ(memoLine(1), u"100 1  $a Dupont, Jean $d 1900-1980 $0 (GND)4001234-5 $4 aut"_s);
    EXPECT_EQ(memoLine(3), u"710 2  $a Société X $t Statuts $0 (GND)777"_s);
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(u'\n').toStdString();
}

TEST_F(WebAuthorityCheck, IdRefCandidateCarriesItsOwnIdentifierAndTheButtonAlternates)
{
    z->AuthorityScanSite = u"GND"_s;
    QStringList buttons;
    ModalWatcher watcher(onCandidates([&](TFCheckAuthorities &window) {
        // Read before the click: from GND the button offers IDREF.
        buttons << TestAccess::Ui(window).BSearchAuthority->text();
        // "IDREF": the same record searched there, in the same window.
        TestAccess::Ui(window).BSearchAuthority->click();
        // The IdRef search runs in the same window, so the handler waits for the panel before
        // reading the button and title.
        waitForCheck();
        buttons << TestAccess::Ui(window).BSearchAuthority->text() << window.windowTitle();
        clickChange(window, u"100    $a Dupont, Jean (1900-1980)"_s);
        window.close();
    }));
    checkAuthorities();
    EXPECT_EQ(buttons, (QStringList{u"IDREF"_s, u"GND"_s, u"Base IDREF"_s}));
    EXPECT_EQ(memoLine(1), u"100 1  $a Dupont, Jean (1900-1980) $0 (IDREF)02680058X $4 aut"_s);
}

TEST_F(WebAuthorityCheck, TheLastIdentifierPageOpensAgainUntilTheWindowCloses)
{
    z->AuthorityScanSite = u"GND"_s;
    QList<QUrl> opened;
    SetShellOpenHandler([&](const QUrl &url) { opened << url; });
    QString expected;
    bool afterClose = true;
    ModalWatcher watcher(onCandidates([&](TFCheckAuthorities &window) {
        QTableWidget *grid = TestAccess::Ui(window).Grid;
        // Nothing has been opened yet, so the button that opens the last page is off.
        EXPECT_FALSE(TestAccess::Ui(window).BSurf->isEnabled());
        // The loop stops at the first row with a non-empty identifier; rows of the record's own
        // lines have empty identifier cells.
        for (int row = 0; row < grid->rowCount() && expected.isEmpty(); ++row) {
            const QTableWidgetItem *id = grid->item(row, TFCheckAuthorities::Identifier);
            if (id && !id->text().isEmpty()) {
                // The address is asked of the window itself, so the test does not depend on how
                // identifiers become addresses.
                expected = window.IdentifierAddress(id->text());
                window.GridDblClickCell(row, TFCheckAuthorities::Identifier);
            }
        }
        EXPECT_TRUE(TestAccess::Ui(window).BSurf->isEnabled());
        TestAccess::Ui(window).BSurf->click();
        window.close();
        // Read after close: the address must be cleared and the button off.
        afterClose = window.SurfAddress().isEmpty() && !TestAccess::Ui(window).BSurf->isEnabled();
    }));
    checkAuthorities();
    SetShellOpenHandler({});
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(expected), QUrl(expected)}));
    EXPECT_TRUE(afterClose);
}

TEST_F(WebAuthorityCheck, AnswerThatIsNotXmlIsSaidAndLeavesTheRecord)
{
    z->AuthorityScanSite = u"GND"_s;
    notXml = true;
    // Every dialog, message boxes included, is closed, so no candidate can be applied.
    ModalWatcher watcher([](QDialog *dialog) { dialog->close(); });
    checkAuthorities();
    EXPECT_FALSE(sink.messages().isEmpty());
    // The memo must still be the record set in SetUp, untouched by the failed answer.
    EXPECT_EQ(record().MemoX->toPlainText(), kHeadingsRecord);
}

TEST_F(WebAuthorityCheck, SiteWithoutWebProfileSearchesNothing)
{
    z->AuthorityScanSite = u"NOWHERE"_s;
    // The site is not in the table, so only a message is expected; it is answered with OK.
    ModalWatcher watcher(answer(u"OK"_s));
    checkAuthorities();
    // No request at all reached the server.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(watcher.sawTextContaining(u"NOWHERE"_s));
}

// Zebra answering SRU as a plain authority site "GND": searchRetrieve with
// MARCXML records, names searched as whole headings without regard to case
// in the indexes the check asks for (persons "dnb.per", name/titles
// "corpname_t"; corporate bodies "dnb.koe" are not known, so the server
// refuses them). Its authority records, in yaz-marcdump's line form.
QByteArray plainSruAuthorities()
{
    // Each record opens with its leader line and ends with an empty line; Dupont and Goethe get
    // their 001 as identifier, while Martin's 100 brings its own $0.
    return QByteArrayLiteral("00000nz  a2200000n  4500\n"
                             "001 gnd-dupont\n"
                             "100 1  $a Dupont, Jean $d 1900-1980\n"
                             "400 1  $a Dupont, J.\n"
                             "\n"
                             "00000nz  a2200000n  4500\n"
                             "001 gnd-martin\n"
                             "100 1  $a Martin, Paul $0 (DE-588)118-7\n"
                             "400 1  $a Martin, P.\n"
                             "\n"
                             // No see reference: not an answer in headings mode.
                             "00000nz  a2200000n  4500\n"
                             "001 gnd-lefevre\n"
                             "100 1  $a Lef\xC3\xA8vre, Anne\n"
                             "\n"
                             "00000nz  a2200000n  4500\n"
                             "001 gnd-goethe\n"
                             "100 1  $a Goethe, Johann Wolfgang von\n"
                             "400 1  $a G\xC3\xABte, Iogann\n"
                             "\n"
                             "00000nz  a2200000n  4500\n"
                             "001 gnd-soc\n"
                             "110 2  $a Soci\xC3\xA9t\xC3\xA9 \xC3\xA9tudiante\n"
                             "410 2  $a SE\n"
                             "\n");
}

// SetUpTestSuite builds one Zebra server for all tests; on any failure s_zebra stays null and
// s_why keeps the reason, which SetUp reports for every test.
class PlainSruAuthorityCheck : public MainWindowTest
{
protected:
    static void SetUpTestSuite()
    {
        const QByteArray records =
            makeMarcRecords(plainSruAuthorities(), QStringLiteral("utf8"), &s_why);
        // No records means the conversion failed; returning leaves s_zebra null with s_why set.
        if (records.isEmpty())
            return;
        auto server = std::make_unique<ZebraServer>();
        QByteArray abs = "name catalogue\nreference USmarc\nattset catalogue.att\n"
                         "tagset usmarc.tag\nmarc catalogue.mar\nesetname F @\n"
                         "elm 001 id Local-number:w\n";
        // The $a of each heading tag and each see-reference tag is indexed under Author as words
        // and as phrase, so a 4xx form finds its record just as the 1xx does.
        for (const QByteArray tag : {"100", "110", "400", "410"})
            abs += "elm " + tag + " name -\nelm " + tag + "/? name -\nelm " + tag +
                   "/?/a name Author:w,Author:p\n";
        server->useIndexing(abs, "name catalogue\nreference Bib-1\ninclude bib1.att\n",
                            "index w\ncompleteness 1\ncharmap @\n"
                            "index p\ncompleteness 1\ncharmap string.chr\n"
                            "sort s\ncompleteness 1\ncharmap string.chr\n");
        // Both CQL indexes the check uses map to the same Bib-1 use 1003; with no mapping for
        // "dnb.koe" a corporate search is refused, which the third test relies on.
        server->mapCqlIndexes("set.dnb = info:srw/cql-context-set/0/dnb\n"
                              "index.dnb.per = 1=1003\n"
                              "index.dc.corpname_t = 1=1003\n");
        // Ownership leaves the unique_ptr only on success, so a server that fails to start is
        // deleted.
        if (server->start(records, QStringLiteral("utf-8"), &s_why))
            s_zebra = server.release();
    }
    static void TearDownTestSuite() { delete std::exchange(s_zebra, nullptr); }

    void SetUp() override
    {
        // A suite without a running server fails each test with the saved reason.
        if (!s_zebra)
            GTEST_FAIL() << s_why.toStdString();
        MainWindowTest::SetUp();
        *z->Notice->CfgTable() = lookupSiteTable({LookupSite::sru(
            u"GND"_s,
            s_zebra->baseUrl() + u"Default?version=1.1&operation=searchRetrieve&query=@QUERY@"
                                 u"&maximumRecords=@MAXREC@&recordSchema=marcxml"_s,
            QString())});
        z->AuthorityScanSite = u"GND"_s;
    }

    QString memoLine(int i) const { return record().MemoX->toPlainText().split(u'\n').value(i); }
    void checkAuthorities() const { runWebCheck(*main); }

    static inline ZebraServer *s_zebra = nullptr;
    static inline QString s_why;
    RecordingMessageSink sink;
};

TEST_F(PlainSruAuthorityCheck, RecordsOfTheAnswerGiveHeadingsWithTheirIdentifiers)
{
    record().MemoX->setPlainText(u"001 b1\n"
                                 "100 1  $a Dupont, Jean $4 aut\n"
                                 "245 10 $a Un livre\n"
                                 "700 1  $a Martin, Paul $4 ill\n"
                                 "700 1  $a Personne, Inconnue\n"
                                 "700 1  $a Lefèvre, Anne\n"
                                 "700 1  $a Gëte, Iogann $4 trl\n"
                                 "710 2  $a Société étudiante $t Statuts"_s);
    QStringList shown;
    ModalWatcher watcher(onCandidates([&](TFCheckAuthorities &window) {
        shown = gridRows(window);
        clickChange(window, u"100 1  $a Dupont, Jean $d"_s);
        clickChange(window, u"100 1  $a Goethe"_s);
        saveScreenshot(&window, u"authority-candidates-sru"_s);
        window.close();
    }));
    checkAuthorities();
    const QString change = changeCells();
    EXPECT_EQ(shown,
              (QStringList{
                  u"100 1  $a Dupont, Jean $4 aut |  |  | "_s,
                  // The 001 is the identifier of a heading without one.
                  u"100 1  $a Dupont, Jean $d 1900-1980 | (DE-588)gnd-dupont | aut"_s + change,
                  u"700 1  $a Martin, Paul $4 ill |  |  | "_s,
                  // A heading with its own identifier keeps it.
                  u"100 1  $a Martin, Paul | (DE-588)118-7 | ill"_s + change,
                  // No hit, and a hit without see reference: no candidate,
                  // not those of the heading before.
                  u"700 1  $a Personne, Inconnue |  |  | "_s,
                  u"700 1  $a Lefèvre, Anne |  |  | "_s,
                  // Found by its see reference.
                  u"700 1  $a Gëte, Iogann $4 trl |  |  | "_s,
                  u"100 1  $a Goethe, Johann Wolfgang von | (DE-588)gnd-goethe | trl"_s + change,
                  // A name with a title (its accents sent once encoded) gets
                  // the record's lines but its 001.
                  u"710 2  $a Société étudiante $t Statuts |  |  | "_s,
                  u"110 2  $a Société étudiante | (DE-588)gnd-soc | "_s + change,
                  u"410 2  $a SE |  | 7 | "_s,
              }))
        << shown.join(u'\n').toStdString();
    EXPECT_EQ(memoLine(1), u"100 1  $a Dupont, Jean $d 1900-1980 $0 (GND)gnd-dupont $4 aut"_s);
    EXPECT_EQ(memoLine(6), u"700 1  $a Goethe, Johann Wolfgang von $0 (GND)gnd-goethe $4 trl"_s);
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(u'\n').toStdString();
}

TEST_F(PlainSruAuthorityCheck, FilterKeepsHeadingsHoldingTheNameUntilTheWindowOpensAgain)
{
    record().MemoX->setPlainText(u"100 1  $a Dupont, J.\n"
                                 "700 1  $a Gëte, Iogann"_s);
    QList<QStringList> shown;
    ModalWatcher watcher(onCandidates([&](TFCheckAuthorities &window) {
        shown << gridRows(window);
        // Only the first opening clicks the filter; the filtered grid is the second entry, and the
        // second check's window is the third.
        if (shown.size() == 1) {
            TestAccess::Ui(window).cbFilter->click();
            waitForWebCheck(*main);
            shown << gridRows(window);
        }
        window.close();
    }));
    checkAuthorities();
    // A second check shows that the filter does not outlive the window.
    checkAuthorities();
    const QString change = changeCells();
    const QStringList all{
        u"100 1  $a Dupont, J. |  |  | "_s,
        u"100 1  $a Dupont, Jean $d 1900-1980 | (DE-588)gnd-dupont | "_s + change,
        u"700 1  $a Gëte, Iogann |  |  | "_s,
        u"100 1  $a Goethe, Johann Wolfgang von | (DE-588)gnd-goethe | "_s + change,
    };
    // "Dupont, Jean" holds "Dupont, J." in comparison form; "Goethe" does
    // not hold "Gëte". The next check opens the window unfiltered.
    const QStringList filtered{all[0], all[1], all[2]};
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], all) << shown[0].join(u'\n').toStdString();
    EXPECT_EQ(shown[1], filtered) << shown[1].join(u'\n').toStdString();
    EXPECT_EQ(shown[2], all) << shown[2].join(u'\n').toStdString();
}

TEST_F(PlainSruAuthorityCheck, RefusedSearchIsShownAndTheNextHeadingsAreChecked)
{
    record().MemoX->setPlainText(u"710 2  $a Université X\n"
                                 "700 1  $a Dupont, Jean"_s);
    QStringList shown;
    ModalWatcher watcher(onCandidates([&](TFCheckAuthorities &window) {
        shown = gridRows(window);
        window.close();
    }));
    // The 710 is searched in the unmapped corporate index, so the server refuses it; the refusal
    // comes as a message, and the check still goes on to the 700.
    checkAuthorities();
    EXPECT_TRUE(sink.messages().join(u'\n').contains(u"Unsupported index"_s))
        << sink.messages().join(u'\n').toStdString();
    // Three rows: the refused 710 with no candidates, the 700, and Dupont's candidate.
    ASSERT_EQ(shown.size(), 3) << shown.join(u'\n').toStdString();
    EXPECT_EQ(shown[0], u"710 2  $a Université X |  |  | "_s);
    EXPECT_TRUE(shown[2].startsWith(u"100 1  $a Dupont, Jean $d 1900-1980 | (DE-588)gnd-dupont"_s))
        << shown[2].toStdString();
}

TEST(WebAuthorityText, CandidateLines)
{
    // Worked case: tag, indicators and $4 stay, the $a becomes the candidate's, and "(DE-588)1-2"
    // is written as "$0 (GND)1-2" before $4; the second case keeps $t and leaves an IDREF prefix
    // as it is.
    EXPECT_EQ(authority::CandidateLine(u"700 1  $a Dupont $4 aut"_s, u"$a Dupont, Jean"_s,
                                       u"(DE-588)1-2"_s, u"aut"_s),
              u"700 1  $a Dupont, Jean $0 (GND)1-2 $4 aut"_s);
    EXPECT_EQ(authority::CandidateLine(u"710 2  $a X $t Statuts $4 aut"_s, u"$a X."_s,
                                       u"(IDREF)12X"_s, u"aut"_s),
              u"710 2  $a X. $t Statuts $0 (IDREF)12X $4 aut"_s);
}

} // namespace
