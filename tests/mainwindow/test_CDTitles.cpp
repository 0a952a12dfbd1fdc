// The track titles of an audio CD: the disc id of its table of contents, the
// CDDB service's replies, and the titles added to the current entry.

#include "MainWindowTest.h"

#include "mainwindow/CDDBConnect.h"
#include "mainwindow/CDInfo.h"
#include "mainwindow/Enrichment.h"
#include "mainwindow/uRecordPage.h"
#include "support/HttpTestServer.h"

#include <QProcess>

using namespace Qt::StringLiterals;
using namespace guitest;
using testsupport::HttpReply;
using testsupport::HttpRequest;
using testsupport::HttpTestServer;

namespace {

// The leader of a musical sound recording ('j' at position 6), carried by the entries these tests
// enrich.
const QString kRecording = u"00000njm a2200000 i 4500"_s;

// Tracks at 2 s, 3 min 5 s and 7 min 12 s, the lead-out at 10 min.
TCDToc partDisc()
{
    // Offsets are in CD frames, 75 per second. The tracks at 2 s, 185 s and 432 s become 150,
    // 13875 and 32400, the same numbers the query command later sends. The 600 s lead-out becomes
    // 45000 frames.
    TCDToc toc;
    toc.offsets = {2 * 75, (3 * 60 + 5) * 75, (7 * 60 + 12) * 75};
    toc.leadOut = 10 * 60 * 75;
    return toc;
}

// The published CDDB disc id, computed by python from the offsets and the
// lead-out in frames.
QString pythonDiscId(const TCDToc &toc)
{
    // The script sums the digit sums of each track's start in seconds, 2 + 14 + 9 = 25 (0x19),
    // modulo 255. It takes the length, 600 − 2 = 598 s (0x256), and the 3 tracks. Together these
    // give 0x19 << 24 | 0x256 << 8 | 3 = 19025603.
    QStringList args{u"-c"_s,
                     u"import sys; o=[int(x) for x in sys.argv[1:-1]]; lo=int(sys.argv[-1]); "
                     u"s=lambda n: sum(map(int, str(n))); n=sum(s(x//75) for x in o)%255; "
                     u"t=lo//75-o[0]//75; print('%08x' % (n<<24 | t<<8 | len(o)))"_s};
    for (int offset : toc.offsets)
        args << QString::number(offset);
    args << QString::number(toc.leadOut);
    QProcess python;
    // If python3 cannot start or overruns the wait, the empty result makes the test report that
    // python3 did not run.
    python.start(u"python3"_s, args);
    // A loaded machine may take seconds to start an interpreter.
    if (!python.waitForFinished(120000))
        return {};
    return QString::fromLatin1(python.readAllStandardOutput()).trimmed();
}

// A complete read reply, sent as ISO-8859-1, whose last line is a lone '.'. Its DTITLE is split at
// " / " into artist and album, and the Latin-1 byte in it must become the è that the test expects.
// The spaces around Misty must be trimmed away.
const QByteArray kEntry = "210 rock 19025603 CD database entry follows (until terminating `.')\r\n"
                          "# xmcd\r\n"
                          "DISCID=19025603\r\n"
                          "DTITLE=Quatuor Eb\xe8ne / Fiction\r\n"
                          "TTITLE0=Come Together\r\n"
                          "TTITLE1=  Misty \r\n"
                          "TTITLE2=Streets of Philadelphia\r\n"
                          "EXTD=\r\n"
                          ".\r\n";

} // namespace

// The expected derived times are worked out from partDisc(). The disc lasts 598 s and track 2
// starts at 3:05. Track 3 runs from 7:12 to the 10:00 lead-out, so it lasts 2:48.
TEST(CDInfo, TheDiscIdIsThePublishedOne)
{
    TCDInfo disc;
    disc.Open(TFixedTocSource(partDisc()));
    EXPECT_EQ(disc.CDDBDiscIDHex(), u"19025603"_s);
    const QString oracle = pythonDiscId(partDisc());
    ASSERT_FALSE(oracle.isEmpty()) << "python3 did not run";
    EXPECT_EQ(disc.CDDBDiscIDHex(), oracle);
    EXPECT_EQ(disc.CDDBDiscId(), 0x19025603u);
    EXPECT_EQ(disc.TotalTrackCount(), 3);
    EXPECT_EQ(disc.TotalCDLength(), 598);
    EXPECT_EQ(disc.TrackPosition(2), (TOC{3, 5, 0}));
    EXPECT_EQ(disc.TrackLength(3), (TOC{2, 48, 0}));
    EXPECT_EQ(TCDInfo::TOCToString(disc.TrackPosition(1)), u"0:02"_s);
    // Converting 33337 frames to minutes, seconds and frames and back must give the same count.
    EXPECT_EQ(TCDInfo::TOCToFrames(TCDInfo::FramesToTOC(33337)), 33337);

    // Another disc: the oracle agrees on a longer table with odd frames.
    TCDToc longer;
    longer.offsets = {182, 21402, 40107, 61231, 80002, 99875, 130011};
    longer.leadOut = 187654;
    TCDInfo other;
    other.Open(TFixedTocSource(longer));
    EXPECT_EQ(other.CDDBDiscIDHex(), pythonDiscId(longer));

    // A table libdiscid refuses is an error, not an id.
    TCDToc broken = partDisc();
    // A lead-out of 100 frames lies before the first track's offset of 150.
    broken.leadOut = 100;
    EXPECT_THROW(TCDInfo().Open(TFixedTocSource(broken)), ECDError);
    EXPECT_THROW(TCDInfo().Open(TFixedTocSource(TCDToc{})), ECDError);
    // No such device.
    EXPECT_THROW(TCDInfo().OpenDevice(u"/nonexistent/cdrom"_s), ECDError);
}

// Only three leading digits count as a reply code. A leading space, two digits, an empty reply or
// HTML all give NoReply.
TEST(CDDBConnect, TheReplyCodeIsThreeDigits)
{
    const struct
    {
        QString reply;
        int code;
    } cases[] = {
        {u"200 rock 19025603 A / B"_s, 200},
        {u"211 close matches"_s, 211},
        {u"500"_s, 500},
        {u" 200 rock"_s, TCDDBConnect::NoReply},
        {u"20"_s, TCDDBConnect::NoReply},
        {QString(), TCDDBConnect::NoReply},
        {u"<html>"_s, TCDDBConnect::NoReply},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        EXPECT_EQ(TCDDBConnect::ReplyCode(c.reply), c.code);
    }
}

namespace {

class CDTitles : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Any path other than the CGI gets a 404, and read commands get kEntry. Anything else,
        // which is the query, gets queryReply, which is read afresh on each request so a test can
        // change it between runs.
        server.setHandler([this](const HttpRequest &request) {
            const QString cmd = request.query().queryItemValue(u"cmd"_s, QUrl::FullyDecoded);
            if (request.path() != "/~cddb/cddb.cgi")
                return HttpReply::error(404, "Not Found");
            if (cmd.startsWith(u"cddb+read+"_s))
                return HttpReply::text(kEntry, "text/plain; charset=ISO-8859-1");
            return queryReply;
        });
        QString why;
        ASSERT_TRUE(server.start(&why)) << why.toStdString();
        main->Enrichment->CDDB->Server = server.baseUrl() + u"~cddb"_s;
        // The drive list and the table-of-contents source are replaced, so the action finds one
        // drive holding partDisc().
        main->Enrichment->CDDB->DriveLister = [] { return QStringList{u"/dev/test-cd"_s}; };
        main->Enrichment->CDDB->TocSource = [](const QString &) {
            return std::make_unique<TFixedTocSource>(partDisc());
        };
        // The expected 505 field shows the joined track titles put in place of #DATAS.
        main->CDTitlesZone = u"505 0  $a #DATAS"_s;
    }

    // Runs the action and waits for its answer, the dialogs answered.
    QStringList run(const QString &button = u"Ok"_s)
    {
        // The watcher lives only for this run, so each call collects and answers just its own
        // dialogs.
        ModalWatcher modal(answer(button));
        main->Enrichment->AGetCDTitlesExecute();
        // The run counts as over once AGetCDTitles is enabled again.
        EXPECT_TRUE(waitUntil([&] { return main->ui.AGetCDTitles->isEnabled(); }));
        return modal.texts();
    }

    // The decoded cmd parameter of each request the server received, in order.
    QStringList commands() const
    {
        QStringList out;
        for (const HttpRequest &request : server.requests())
            out << request.query().queryItemValue(u"cmd"_s, QUrl::FullyDecoded);
        return out;
    }

    HttpTestServer server;
    // The default query reply, an exact match (200) in category rock, which leads the action on to
    // the read command.
    HttpReply queryReply =
        HttpReply::text("200 rock 19025603 Quatuor Ebene / Fiction\r\n", "text/plain");
};

} // namespace

TEST_F(CDTitles, AnExactMatchFillsTheTitlesField)
{
    TRecord &entry = addEntry(*z, u"a"_s, QString(), u"Fiction"_s, kRecording,
                              u"LDR "_s + kRecording + u"\r\n001 a\r\n245 10 $a Fiction\r\n"_s);
    main->ResultTree->ShowGrid();
    EXPECT_TRUE(run().isEmpty());

    // The query sends the id, the track count, the three offsets in frames and the 598 s length.
    // The read sends the category and id taken from the 200 reply.
    EXPECT_EQ(commands(), (QStringList{u"cddb+query+19025603+3+150+13875+32400+598"_s,
                                       u"cddb+read+rock+19025603+"_s}));
    const HttpRequest first = server.requests().first();
    EXPECT_EQ(first.query().queryItemValue(u"hello"_s, QUrl::FullyDecoded),
              u"Unknown+Unknown+Unknown+1.0"_s);
    EXPECT_EQ(first.query().queryItemValue(u"proto"_s), u"4"_s);

    // The titles are joined with " ; " and appended as a new last line of the entry's MARC.
    const QString field = u"505 0  $a Come Together ; Misty ; Streets of Philadelphia"_s;
    EXPECT_EQ(rtl::SplitListText(entry.MARC()),
              (QStringList{u"LDR "_s + kRecording, u"001 a"_s, u"245 10 $a Fiction"_s, field}));
    EXPECT_TRUE(main->RecordCopy.Lines().contains(field));
    EXPECT_EQ(main->StatusPanel(3), u"3 pistes trouvées ID : 19025603"_s);
    EXPECT_EQ(main->Enrichment->CDDB->GetAlbumName(), u"Fiction"_s);
    EXPECT_EQ(main->Enrichment->CDDB->GetArtistName(), u"Quatuor Ebène"_s);
    EXPECT_EQ(main->Enrichment->CDDB->GetCategorie(), u"rock"_s);
    EXPECT_TRUE(PageWidget<QPlainTextEdit>(main->RecordPage, u"MemoX"_s)
                    ->toPlainText()
                    .contains(u"TTITLE0=Come Together"_s));

    // A second time, the 505 there: the cataloguer is asked, and No keeps it.
    const QString before = entry.MARC();
    // With a 505 already present, the action asks before adding another, and answering No must
    // leave the MARC as it was.
    const QStringList asked = run(u"No"_s);
    EXPECT_TRUE(asked.value(0).contains(u"!!!! 505 présente. Ajouter ?"_s))
        << asked.join(u'|').toStdString();
    EXPECT_EQ(entry.MARC(), before);
}

// With no entry in the list, the joined titles go before MemoX's former text, followed by a blank
// line, and the record page becomes current.
TEST_F(CDTitles, WithoutResultsTheTitlesGoToTheText)
{
    PageWidget<QPlainTextEdit>(main->RecordPage, u"MemoX"_s)->setPlainText(u"former text"_s);
    run();
    const QString memo = PageWidget<QPlainTextEdit>(main->RecordPage, u"MemoX"_s)->toPlainText();
    EXPECT_TRUE(memo.startsWith(u"Come Together ; Misty ; Streets of Philadelphia\n\n"_s))
        << memo.toStdString();
    EXPECT_EQ(main->ui.PControl->currentWidget(), main->RecordPage);
}

TEST_F(CDTitles, OtherRepliesAreShownAndChangeNothing)
{
    TRecord &entry = addEntry(*z, u"a"_s, QString(), u"Fiction"_s, kRecording);
    main->ResultTree->ShowGrid();
    const QString before = entry.MARC();
    // The 210 and 211 replies list several matches and are only logged through the sink. An error
    // code, an HTTP error, HTML and a reply without a leading code each produce one dialog. In
    // every case only the query is sent and the entry keeps its MARC.
    const struct
    {
        const char *what;
        HttpReply reply;
        QString shown;  // in a dialog
        QString logged; // through the message sink
    } cases[] = {
        {"210", HttpReply::text("210 Found exact matches, list follows\r\nrock 1 A\r\n.\r\n"),
         QString(), u" Trop de notices trouvées"_s},
        {"211", HttpReply::text("211 Found inexact matches\r\nrock 1 A\r\n.\r\n"), QString(),
         u" Trop de notices trouvées"_s},
        {"500", HttpReply::text("500 Command syntax error\r\n"), u"500 Command syntax error"_s,
         QString()},
        {"html", HttpReply::error(404, "Not Found", "<html><h1>Not Found</h1></html>"),
         u"HTTP 404"_s, QString()},
        {"html 200", HttpReply::text("<!DOCTYPE html><html></html>", "text/html"), u"HTTP 200"_s,
         QString()},
        {"blank", HttpReply::text(" 200 rock 19025603 A / B\r\n"), u"HTTP 200"_s, QString()},
        {"empty", HttpReply::text(""), u"HTTP 200"_s, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        queryReply = c.reply;
        server.clearRequests();
        // A fresh sink for each case, so only that case's logged messages are compared.
        testsupport::RecordingMessageSink sink;
        const QStringList shown = run();
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
            EXPECT_EQ(sink.messages(), QStringList{c.logged});
        } else {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown.first().contains(c.shown)) << shown.first().toStdString();
        }
        EXPECT_EQ(commands().size(), 1);
        EXPECT_EQ(entry.MARC(), before);
    }
}

// Each failure is reported without any request reaching the server: no drive listed, a nonexistent
// drive path, and an empty server address, whose message names CDDBURL.
TEST_F(CDTitles, NoDiscNoDeviceNoServer)
{
    addEntry(*z, u"a"_s, QString(), u"Fiction"_s, kRecording);
    main->ResultTree->ShowGrid();
    main->Enrichment->CDDB->DriveLister = [] { return QStringList(); };
    EXPECT_TRUE(run().value(0).contains(u"Pas de CD/DVD"_s));

    main->Enrichment->CDDB->DriveLister = [] { return QStringList{u"/nonexistent/cdrom"_s}; };
    main->Enrichment->CDDB->TocSource = {};
    EXPECT_TRUE(run().value(0).contains(u"Pas de CD/DVD"_s));

    main->Enrichment->CDDB->TocSource = [](const QString &) {
        return std::make_unique<TFixedTocSource>(partDisc());
    };
    main->Enrichment->CDDB->Server.clear();
    EXPECT_TRUE(run().value(0).contains(u"CDDBURL"_s));
    EXPECT_TRUE(server.requests().isEmpty());
}
