// The web authority check against a local server answering as GND (SRU
// with MARCXML records) and as IdRef (its Solr answer read through the
// program's style sheet): the candidates window, "Change" and the record's
// lines, the site button, an answer that is not XML. The window's
// screenshot goes to the build tree's screenshots/.

#include "MainWindowTest.h"

#include "gui/LanguageDispatcher.h"
#include "mainwindow/uCheckAuthorities.h"
#include "search/AuthorityCheck.h"
#include "support/AuthorityAnswers.h"
#include "support/HttpTestServer.h"
#include "support/Screenshots.h"

using namespace Qt::StringLiterals;
using namespace guitest;
using namespace testsupport;

namespace {

const QString kHeadingsRecord = u"001 b1\n100 1  $a Dupont, Jean $4 aut\n245 10 $a Un livre\n"
                                u"710 2  $a Société X $t Statuts"_s;

class WebAuthorityCheck : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        http::GlobalInit();
        server.setHandler([this](const HttpRequest &request) {
            const QString query =
                QString::fromUtf8(QByteArray::fromPercentEncoding(request.target));
            if (notXml)
                return HttpReply::text("this is not XML", "text/plain");
            if (request.path().contains("solr"))
                return HttpReply::text(idrefAnswer("02680058X", "Dupont, Jean (1900-1980)"));
            if (query.contains(u"Soci"_s))
                return HttpReply::text(sruAnswer({gndRecord("777", "110", "Société X")}));
            return HttpReply::text(
                sruAnswer({gndRecord("4001234-5", "100", "Dupont, Jean",
                                     "<subfield code=\"d\">1900-1980</subfield>"),
                           gndRecord("999", "100", "Dupont, Jeanne")}));
        });
        QString why;
        ASSERT_TRUE(server.start(&why)) << why.toStdString();
        *z->Notice->CfgTable() = authoritySiteTable(server);
        ASSERT_TRUE(installIdRefStylesheet());
        record().MemoX->setPlainText(kHeadingsRecord);
    }

    QString memoLine(int i) const { return record().MemoX->toPlainText().split(u'\n').value(i); }
    // The grid's rows, each its cells joined by " | ".
    static QStringList rows(const TFCheckAuthorities &window)
    {
        QStringList out;
        const QTableWidget *grid = window.ui.Grid;
        for (int r = 0; r < grid->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < grid->columnCount(); ++c)
                cells << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
            out << cells.join(u" | "_s);
        }
        return out;
    }
    static int rowOf(const TFCheckAuthorities &window, const QString &start)
    {
        const QStringList all = rows(window);
        for (int r = 0; r < all.size(); ++r)
            if (all.at(r).startsWith(start))
                return r;
        return -1;
    }

    HttpTestServer server;
    bool notXml = false;
    RecordingMessageSink sink;
};

TEST_F(WebAuthorityCheck, ChangeWritesTheGndCandidateOnceIntoItsOwnLine)
{
    z->AuthorityScanSite = u"GND"_s;
    QStringList shown;
    QString button;
    ModalWatcher watcher([&](QDialog *dialog) {
        auto *window = qobject_cast<TFCheckAuthorities *>(dialog);
        if (!window) {
            dialog->accept();
            return;
        }
        shown = rows(*window);
        button = window->ui.BSearchAuthority->text();
        const int jean = rowOf(*window, u"100 1  $a Dupont, Jean $d"_s);
        window->GridDblClickCell(jean, TFCheckAuthorities::Link);
        // A second double-click on a changed link does nothing.
        window->GridDblClickCell(jean, TFCheckAuthorities::Link);
        window->GridDblClickCell(rowOf(*window, u"110 1  $a Société X"_s),
                                 TFCheckAuthorities::Link);
        saveScreenshot(window, u"authority-candidates"_s);
        window->close();
    });
    main->ui.BAuthority->trigger();
    const QString change =
        u" |  "_s + TLanguageDispatcher::Instance().Text(u"TFCheckAuthorities"_s, u"IDS_CHANGE"_s);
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
    EXPECT_EQ(memoLine(1), u"100 1  $a Dupont, Jean $d 1900-1980 $0 (GND)4001234-5 $4 aut"_s);
    EXPECT_EQ(memoLine(3), u"710 2  $a Société X $t Statuts $0 (GND)777"_s);
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(u'\n').toStdString();
}

TEST_F(WebAuthorityCheck, IdRefCandidateCarriesItsOwnIdentifierAndTheButtonAlternates)
{
    z->AuthorityScanSite = u"GND"_s;
    QStringList buttons;
    ModalWatcher watcher([&](QDialog *dialog) {
        auto *window = qobject_cast<TFCheckAuthorities *>(dialog);
        if (!window) {
            dialog->accept();
            return;
        }
        buttons << window->ui.BSearchAuthority->text();
        // "IDREF": the same record searched there, in the same window.
        window->ui.BSearchAuthority->click();
        buttons << window->ui.BSearchAuthority->text() << window->windowTitle();
        window->GridDblClickCell(rowOf(*window, u"100    $a Dupont, Jean (1900-1980)"_s),
                                 TFCheckAuthorities::Link);
        window->close();
    });
    main->ui.BAuthority->trigger();
    EXPECT_EQ(buttons, (QStringList{u"IDREF"_s, u"GND"_s, u"IDREF database"_s}));
    EXPECT_EQ(memoLine(1), u"100 1  $a Dupont, Jean (1900-1980) $0 (IDREF)02680058X $4 aut"_s);
}

TEST_F(WebAuthorityCheck, AnswerThatIsNotXmlIsSaidAndLeavesTheRecord)
{
    z->AuthorityScanSite = u"GND"_s;
    notXml = true;
    ModalWatcher watcher([](QDialog *dialog) { dialog->close(); });
    main->ui.BAuthority->trigger();
    EXPECT_FALSE(sink.messages().isEmpty());
    EXPECT_EQ(record().MemoX->toPlainText(), kHeadingsRecord);
}

TEST_F(WebAuthorityCheck, SiteWithoutWebProfileSearchesNothing)
{
    z->AuthorityScanSite = u"NOWHERE"_s;
    ModalWatcher watcher(answer(u"OK"_s));
    main->ui.BAuthority->trigger();
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(watcher.sawTextContaining(u"NOWHERE"_s));
}

TEST(WebAuthorityText, CandidateLines)
{
    EXPECT_EQ(authority::CandidateLine(u"700 1  $a Dupont $4 aut"_s, u"$a Dupont, Jean"_s,
                                       u"(DE-588)1-2"_s, u"aut"_s),
              u"700 1  $a Dupont, Jean $0 (GND)1-2 $4 aut"_s);
    EXPECT_EQ(authority::CandidateLine(u"710 2  $a X $t Statuts $4 aut"_s, u"$a X."_s,
                                       u"(IDREF)12X"_s, u"aut"_s),
              u"710 2  $a X. $t Statuts $0 (IDREF)12X $4 aut"_s);
}

} // namespace
