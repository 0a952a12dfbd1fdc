// The merge against a Zebra catalogue on 127.0.0.1 whose 001 is searched by
// the local attribute that BibIDIndex names: the query sent (read in the
// server's log), the list of the fetched and the missing lines, the merged
// record put into the basket (read back by yaz-marcdump), the lines handed
// to the feeding, a record without hit, and the 040 flag of each search.

#include "MainWindowTest.h"

#include "dialogs/uFusion.h"
#include "dialogs/uVirtuaFeed.h"
#include "mainwindow/ResultActions.h"
#include "record/uVikNotice.h"
#include "support/LookupCatalogue.h"

using namespace Qt::StringLiterals;
using namespace guitest;
using namespace testsupport;

namespace {

// Each TfFusion window is tested against a Zebra server started once per suite from the catalogue
// records below. search() sets the identifier and zone, runs bSearchClick and returns only the
// searches the server logged during that call. items() takes the check list as text, tick and
// enabled state. servedLines gives back what the server serves, so expectations are not copied by
// hand. SetUp points the site table at the server, sets the host name and index numbers used in
// queries, and loads kSource before creating the window. Record 000012 shares kSource's 245 and
// has a 040; record 000077 has only a 245.
const QByteArray kCatalogue =
    QByteArrayLiteral("00000cam a2200000 a 4500\n"
                      "001 000012\n"
                      "008 990101s1999    fr            000 1 fre d\n"
                      "035    $a (OVRA)vtls000012\n"
                      "040    $a FR $b fre $c OVRA\n"
                      "100 1  $a Saint-Exup\xC3\xA9ry, Antoine de\n"
                      "245 13 $a Le petit prince / $c Antoine de Saint-Exup\xC3\xA9ry\n"
                      "260    $a Paris : $b Gallimard, $c 1999\n"
                      "\n"
                      "00000nam a2200000 a 4500\n"
                      "001 000077\n"
                      "245 10 $a Vol de nuit\n"
                      "\n");

// The main window's record: a field the catalogue record holds, fields it
// lacks, and fields never offered.
const QString kSource = u"LDR 00000nam a2200000 a 4500\n"
                        "001 src-1\n"
                        "005 20240101120000.0\n"
                        "008 240101s1999    fr            000 1 fre d\n"
                        "020    $a 2070360024\n"
                        "040    $a XX $b fre\n"
                        "245 13 $a Le petit prince / $c Antoine de Saint-Exup\u00E9ry\n"
                        "650  0 $a Aviateurs\n"
                        "700 1  $a Dupont, Jean"_s;

// The lines of kSource that record 000012 lacks, in source order; the leader, 001, 005, 008 and
// 040 are never offered and the 245 is shared.
const QStringList kAdded{u"020    $a 2070360024"_s, u"650  0 $a Aviateurs"_s,
                         u"700 1  $a Dupont, Jean"_s};

class RecordMerge : public MainWindowTest
{
protected:
    static void SetUpTestSuite()
    {
        // Converted once per suite; an empty result means conversion failed and s_why says why.
        s_records = makeMarcRecords(kCatalogue, u"utf8"_s, &s_why);
        if (s_records.isEmpty())
            return;
        s_zebra = new ZebraServer;
        // A server that does not start is deleted, and the null pointer then fails each test in
        // SetUp.
        if (!s_zebra->start(s_records, u"utf-8"_s, &s_why))
            delete std::exchange(s_zebra, nullptr);
    }
    static void TearDownTestSuite() { delete std::exchange(s_zebra, nullptr); }

    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (!s_zebra)
            GTEST_FAIL() << s_why.toStdString();
        *z->Notice->CfgTable() = lookupSiteTable({LookupSite::z3950(u"ZEBRA"_s, s_zebra->port())});
        // The index numbers below appear as "@attr 1=…" in the queries, as the MergeQuery cases
        // show.
        z->HostName = u"OVRA"_s;
        z->SystemNumberIndex = u"1016"_s;
        z->BibIDIndex = u"12101"_s;
        z->BibIDAuthIndex = u"12102"_s;
        record().MemoX->setPlainText(kSource);
        // Created after the record is set, and destroyed in TearDown before the base fixture tears
        // down main.
        w = std::make_unique<TfFusion>(main->ForDialogs(), main);
        TestAccess::Ui(*w).cSite->setCurrentText(u"ZEBRA"_s);
    }
    void TearDown() override
    {
        w.reset();
        MainWindowTest::TearDown();
    }

    // The search of an identifier in a zone; the searches the server logged.
    QStringList search(const QString &identifier, TfFusion::ZoneID zone = TfFusion::Zone001Bib)
    {
        // The log's size is noted first so only the searches of this call are returned.
        const qsizetype mark = zebraSearches(s_zebra->log()).size();
        TestAccess::Ui(*w).eBibID->setText(identifier);
        w->SetZone(zone);
        w->bSearchClick();
        return zebraSearches(s_zebra->log()).mid(mark);
    }

    struct Item
    {
        QString text;
        bool ticked;
        bool enabled;
        bool operator==(const Item &) const = default;
    };
    QList<Item> items() const
    {
        QList<Item> list;
        for (int i = 0; i < TestAccess::Ui(*w).CLB->count(); ++i) {
            const QListWidgetItem *item = TestAccess::Ui(*w).CLB->item(i);
            list.append({item->text(), item->checkState() == Qt::Checked,
                         item->flags().testFlag(Qt::ItemIsEnabled)});
        }
        return list;
    }
    // The catalogue record's lines as yaz-marcdump reads them: the leader,
    // then the fields.
    static QStringList servedLines(int number)
    {
        // Records are separated by blank lines; SkipEmptyParts drops the empty line at the end,
        // and the first line of each record is its leader.
        const QStringList records =
            QString::fromUtf8(marcdumpLines(s_records, u"utf8"_s)).split(u"\n\n"_s);
        return records.at(number).split(u'\n', Qt::SkipEmptyParts);
    }

    static inline ZebraServer *s_zebra = nullptr;
    static inline QByteArray s_records;
    static inline QString s_why;
    std::unique_ptr<TfFusion> w;
    ModalWatcher modals;
    RecordingMessageSink messages;
};

} // namespace

// Worked cases: in 001 Bib "vtls000012" loses its "vtls" and is searched as "000012" with 1=12101;
// in 035 Bib it stays whole with 1=1016; in 035 Auth "vtls0vtls1" loses only its first "vtls"; an
// inner quote is escaped with a backslash, so "@or" stays inside the quoted term.
TEST(MergeQuery, TheIdentifierIsQuotedAndLosesItsFirstVtlsButIn035Bib)
{
    TZ3950 z;
    z.SystemNumberIndex = u"1016"_s;
    z.BibIDIndex = u"12101"_s;
    z.BibIDAuthIndex = u"12102"_s;
    const struct
    {
        TfFusion::ZoneID zone;
        QString identifier;
        QString query;
    } cases[] = {
        {TfFusion::Zone035Bib, u"vtls000012"_s, u"@attr 1=1016 \"vtls000012\""_s},
        {TfFusion::Zone001Bib, u"vtls000012"_s, u"@attr 1=12101 \"000012\""_s},
        {TfFusion::Zone035Auth, u"vtls0vtls1"_s, u"@attr 1=12102 \"0vtls1\""_s},
        {TfFusion::Zone001Bib, u"12\" @or x"_s, u"@attr 1=12101 \"12\\\" @or x\""_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        EXPECT_EQ(TfFusion::FusionQuery(c.zone, c.identifier, z), c.query);
    }
}

TEST_F(RecordMerge, TheFetchedRecordIsListedWithTheMainRecordsMissingLinesTicked)
{
    w->show();
    // The window opens on OVRA even though SetUp chose ZEBRA, so ZEBRA is chosen again before
    // searching.
    EXPECT_EQ(TestAccess::Ui(*w).cSite->currentText(), u"OVRA"_s);
    EXPECT_FALSE(TestAccess::Ui(*w).bFusion->isEnabled());
    TestAccess::Ui(*w).cSite->setCurrentText(u"ZEBRA"_s);
    // The server's log shows the term without the quotes the query has.
    EXPECT_EQ(search(u"vtls000012"_s), QStringList{u"@attr 1=12101 000012"_s});
    const QStringList served = servedLines(0);
    // The server makes a leader of its own (its status "n"); the record's
    // type, level and character set are the catalogue record's.
    EXPECT_EQ(w->LDR.mid(6, 4), served.first().mid(6, 4)) << w->LDR.toStdString();
    EXPECT_EQ(w->LDR.size(), 24);
    EXPECT_EQ(w->_001_ForFusion, u"001 000012"_s);
    // The fetched record has a 040, so the main window's flag is set.
    EXPECT_TRUE(main->Code040Exists);
    EXPECT_TRUE(TestAccess::Ui(*w).bFusion->isEnabled());

    // Every catalogue field is listed but disabled, ticked only for the 245 it shares; kAdded
    // lines come ticked and enabled, and the list is sorted by text.
    QList<Item> expected;
    for (const QString &line : served.mid(1))
        expected.append({line, line.startsWith(u"245"_s), false});
    for (const QString &line : kAdded)
        expected.append({line, true, true});
    std::sort(expected.begin(), expected.end(),
              [](const Item &a, const Item &b) { return a.text < b.text; });
    EXPECT_EQ(items(), expected);
    EXPECT_TRUE(modals.seen().isEmpty()) << modals.texts().join(u'\n').toStdString();

    TestAccess::Ui(*w).CLB->setCurrentRow(2);
    saveScreenshot(w.get(), u"record-merge"_s);
}

TEST_F(RecordMerge, AnIsoFileMergeGoesToTheBasketWithTheCatalogueRecordsLeaderAndFields)
{
    if (!haveProgram(u"yaz-marcdump"_s))
        GTEST_SKIP() << "yaz-marcdump is needed";
    // The merge is written as an ISO file into the basket instead of going to the feeding.
    search(u"vtls000012"_s);
    TestAccess::Ui(*w).cIso->setChecked(true);
    w->bFusionClick();

    ASSERT_EQ(main->Z_CADDY->RecordList.Count(), 1);
    EXPECT_EQ(main->ResultActions->mBInfo->actions().first()->text(), u"1 notice(s)"_s);
    EXPECT_EQ(main->StatusPanel(3), u"1 notice(s)"_s);
    EXPECT_TRUE(main->ui.aDisplayCaddy->isEnabled());

    const TRecord &kept = *main->Z_CADDY->RecordList.Objects(0);
    TVikNotice notice;
    notice.SetLeader(kept.Leader());
    QStringList lines = rtl::SplitListText(kept.MARC());
    // The basket record is rebuilt as ISO 2709 from its leader and lines and read back by
    // yaz-marcdump.
    const QByteArray iso = notice.ISO2709(nullptr, lines, true);
    const auto yaz = runProgram(u"yaz-marcdump"_s, {u"-o"_s, u"line"_s, u"/dev/stdin"_s}, iso);
    ASSERT_EQ(yaz.exitCode, 0) << yaz.err.toStdString();
    const QStringList out = QString::fromUtf8(yaz.out).split(u'\n', Qt::SkipEmptyParts);
    const QStringList served = servedLines(0);
    ASSERT_FALSE(out.isEmpty());
    // The leader's codes are the fetched record's; lengths are the new
    // record's own.
    EXPECT_EQ(out.first().mid(5, 7), w->LDR.mid(5, 7));
    EXPECT_EQ(out.first().mid(17), w->LDR.mid(17));
    QStringList expected = served.mid(1);
    // Fields stay in tag order: the 020 goes before the 035, while the 650 and 700 follow the last
    // catalogue field.
    expected.insert(expected.indexOf(u"035    $a (OVRA)vtls000012"_s), kAdded.at(0));
    expected += kAdded.mid(1);
    EXPECT_EQ(out.mid(1), expected);
}

TEST_F(RecordMerge, OnlyTheLinesTheCatalogueRecordLacksGoToTheFeeding)
{
    search(u"vtls000012"_s);
    TestAccess::Ui(*w).cInfos->setChecked(true);
    QString handed;
    // The feeding dialog's memo is read, then rejected so nothing is fed.
    modals.setHandler([&handed](QDialog *dialog) {
        if (auto *feed = qobject_cast<TFVirtuaFeed *>(dialog))
            handed = TestAccess::Ui(*feed).DataMemo->toPlainText();
        dialog->reject();
    });
    w->bFusionClick();
    EXPECT_EQ(handed, kAdded.join(u'\n'));

    // Nothing left to add: the cataloguer is told, no feeding opens.
    for (int i = 0; i < TestAccess::Ui(*w).CLB->count(); ++i)
        if (TestAccess::Ui(*w).CLB->item(i)->flags().testFlag(Qt::ItemIsEnabled))
            TestAccess::Ui(*w).CLB->item(i)->setCheckState(Qt::Unchecked);
    const qsizetype seen = modals.seen().size();
    w->bFusionClick();
    EXPECT_EQ(modals.seen().size(), seen);
    EXPECT_EQ(messages.messages().size(), 1);
}

TEST_F(RecordMerge, ANumberWithoutHitIsNotFoundAndARecordWithout040ClearsTheFlag)
{
    search(u"vtls000012"_s);
    ASSERT_TRUE(main->Code040Exists);

    EXPECT_EQ(search(u"999999"_s), QStringList{u"@attr 1=12101 999999"_s});
    // The miss shows one modal, its text the window's IDS_2 preceded by "<br>".
    ASSERT_EQ(modals.seen().size(), 1);
    EXPECT_EQ(modals.seen().first().text,
              u"<br>"_s + TLanguageDispatcher::Instance().Text(u"TfFusion"_s, u"IDS_2"_s));
    EXPECT_EQ(TestAccess::Ui(*w).CLB->count(), 0);
    EXPECT_FALSE(main->Code040Exists);

    // Set again so the second search shows that a record without 040 also clears it.
    main->Code040Exists = true;
    search(u"000077"_s);
    // Record 000077 has two fields besides its leader; the list holds those, the kAdded lines and
    // one line more.
    EXPECT_EQ(TestAccess::Ui(*w).CLB->count(), 2 + int(kAdded.size()) + 1);
    EXPECT_FALSE(main->Code040Exists);
}

TEST_F(RecordMerge, TheActionOpensTheWindowOnTheRecordText)
{
    main->ui.PControl->setCurrentWidget(main->RecordPage);
    PageWidget<QPlainTextEdit>(&list(), u"MResultRec"_s)->setPlainText(u"001 x"_s);
    record().MemoX->setPlainText(kSource + u"\n"_s);
    ASSERT_TRUE(main->ui.aFusion->isEnabled());
    QString source, site;
    bool fusionEnabled = true;
    modals.setHandler([&](QDialog *dialog) {
        if (auto *fusion = qobject_cast<TfFusion *>(dialog)) {
            source = TestAccess::Ui(*fusion).mSource->toPlainText();
            site = TestAccess::Ui(*fusion).cSite->currentText();
            fusionEnabled = TestAccess::Ui(*fusion).bFusion->isEnabled();
        }
        dialog->reject();
    });
    main->ui.aFusion->trigger();
    // The window receives the record text as it is, trailing newline included, and the merge
    // button stays off until a search.
    EXPECT_EQ(source, kSource + u"\n"_s);
    EXPECT_EQ(site, u"OVRA"_s);
    EXPECT_FALSE(fusionEnabled);

    record().MemoX->clear();
    EXPECT_FALSE(main->ui.aFusion->isEnabled());
}

// The destination list shows the sites' names, not the site list's pictures
// of their kinds; a site without a profile is named in the message.
TEST_F(RecordMerge, TheSitesAreListedByNameAndAMissingProfileIsNamed)
{
    QListWidget *sites = PageWidget<QListWidget>(main->SearchPage, u"lbSiteMain"_s);
    for (const QString &marked : {u"<IMG src=\"idx:1\">WEB"_s, u"<IMG src=\"idx:0\">INDEX"_s}) {
        // Each item shows the plain name while Qt::UserRole keeps the marked text, as the site
        // list holds them.
        auto *item = new QListWidgetItem(PlainSiteName(marked), sites);
        item->setData(Qt::UserRole, marked);
    }
    TfFusion fusion(main->ForDialogs(), main);
    QStringList listed;
    for (int i = 0; i < TestAccess::Ui(fusion).cSite->count(); ++i)
        listed << TestAccess::Ui(fusion).cSite->itemText(i);
    EXPECT_TRUE(listed.contains(u"WEB"_s) && listed.contains(u"INDEX"_s))
        << listed.join(u' ').toStdString();
    EXPECT_FALSE(listed.join(u' ').contains(u"<IMG"_s));

    TestAccess::Ui(fusion).cSite->setCurrentText(u"WEB"_s);
    const qsizetype seen = modals.seen().size();
    // WEB has no profile in the site table, so choosing it shows exactly one message naming it.
    fusion.cSiteChange();
    ASSERT_EQ(modals.seen().size(), seen + 1);
    EXPECT_TRUE(modals.seen().last().text.contains(u"Profil introuvable : WEB"_s))
        << modals.seen().last().text.toStdString();
}
