// The authority check's lookups against an authority catalogue served by
// Zebra on 127.0.0.1 (the queries read in the server's log), on a worker
// thread as the window runs them, and its text steps.

#include "search/AuthorityCheck.h"

#include "support/AuthorityCatalogue.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// Each test starts from fresh settings whose authority site is AUTH; the tests that need another
// site change only AuthoritySite before calling check. The server's log is shared by the whole
// suite, so tests that count entries in it first take a count and then compare against it.
class AuthorityCheckTest : public AuthorityCatalogueSuite<>
{
protected:
    void SetUp() override
    {
        AuthorityCatalogueSuite::SetUp();
        // Once the base setup has skipped or failed there is no usable catalogue, so the settings
        // are left unset and the test body reports the skip or the failure.
        if (IsSkipped() || HasFatalFailure())
            return;
        // CLOSED is given a loopback port taken from freeLoopbackPort with nothing bound to it.
        // ServerThatDoesNotAnswerIsSaidAndTheCheckGoesOn relies on a connection to that port
        // failing.
        settings.Profiles = authoritySites({LookupSite::z3950(u"CLOSED"_s, freeLoopbackPort())});
        settings.AuthoritySite = u"AUTH"_s;
    }

    // The check on a thread of its own, as the window runs it.
    authority::TCheckResult check(const QStringList &lines)
    {
        authority::TCheckResult result;
        // The lambda captures result and settings by reference. The join before returning keeps
        // both alive for as long as the worker thread runs, and it makes the result visible to
        // this thread.
        std::thread worker([&] { result = authority::CheckHeadings(lines, settings); });
        worker.join();
        return result;
    }

    // The log holds everything since the server started, not just the current test's queries.
    static QString serverLog() { return QString::fromUtf8(s_zebra->log()); }

    authority::TSettings settings;
};

// The record has one name heading, in 700; the 245 title is not a heading to check, so exactly one
// section is expected, at line index 2.
TEST_F(AuthorityCheckTest, NameWithRelatorIsScannedByNameAloneAndMatched)
{
    const authority::TCheckResult result =
        check({u"001 b1"_s, u"245 10 $a Un livre"_s, u"700 1  $a Dupont, Jean $4 aut"_s});
    ASSERT_EQ(result.Sections.size(), 1);
    const authority::TSection &s = result.Sections.first();
    EXPECT_EQ(s.Caption, u"700 Dupont, Jean"_s);
    EXPECT_EQ(s.LineIndex, 2);
    EXPECT_TRUE(s.Searched);
    EXPECT_TRUE(s.Matched);
    ASSERT_FALSE(s.Candidates.isEmpty());
    // The candidate is the scanned term, an '@' and a number taken from the catalogue. This test
    // checks only the term and that it is first.
    EXPECT_EQ(s.Candidates.first(), u"Dupont, Jean@2"_s);
    EXPECT_EQ(s.Identical, 0);
    EXPECT_FALSE(result.Error) << result.Message.toStdString();
    // The scan and the alignment search, without the relator code.
    const QString log = serverLog();
    EXPECT_TRUE(log.contains(u"Scan"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"Dupont, Jean"_s)) << log.toStdString();
    // The relator code "aut" from $4 appears nowhere in "Dupont, Jean". Its absence from the whole
    // log therefore shows that the subfield was stripped before both the scan and the search.
    EXPECT_FALSE(log.contains(u"aut"_s)) << log.toStdString();
}

TEST_F(AuthorityCheckTest, TheScansOfARecordShareOneConnection)
{
    // Counted before the check, so the difference covers only this check's sessions.
    const qsizetype before = serverLog().count(u"Init OK"_s);
    const authority::TCheckResult result =
        check({u"001 b1"_s, u"100 1  $a Dupont, Jean"_s, u"700 1  $a Durand, Marie"_s,
               u"700 1  $a Martin, Paul $4 ill"_s});
    ASSERT_EQ(result.Sections.size(), 3);
    // The third heading has a relator of its own and is still searched on the shared connection.
    EXPECT_TRUE(result.Sections.at(2).Searched);
    // One connection for the scans, one for the alignment look-ups.
    EXPECT_EQ(serverLog().count(u"Init OK"_s) - before, 2) << serverLog().toStdString();
}

TEST_F(AuthorityCheckTest, SeriesIsSearchedAsTitleAndKind)
{
    const authority::TCheckResult result =
        check({u"001 b1"_s, u"830  0 $a Cahiers de la recherche $v 12"_s});
    ASSERT_EQ(result.Sections.size(), 1);
    const authority::TSection &s = result.Sections.first();
    EXPECT_EQ(s.Caption, u"830 Cahiers de la recherche"_s);
    EXPECT_TRUE(s.Matched) << result.Message.toStdString();
    EXPECT_EQ(s.Candidates, QStringList{u"Cahiers de la recherche@1"_s});
}

TEST_F(AuthorityCheckTest, SubjectOnlyRecordHasNothingToCheck)
{
    const QStringList lines{u"001 b1"_s, u"600 10 $a Dupont, Jean"_s};
    // The table in HeadingKinds gives 600 the kind None, so HasHeadings is false, and the check
    // produces no section even with the server up.
    EXPECT_FALSE(authority::HasHeadings(lines));
    EXPECT_TRUE(check(lines).Sections.isEmpty());
}

TEST_F(AuthorityCheckTest, HeadingWithDoubleQuotesReachesTheServerWhole)
{
    const authority::TCheckResult result = check({u"001 b1"_s, u"100 1  $a Martin, \"Pol\""_s});
    ASSERT_EQ(result.Sections.size(), 1);
    EXPECT_TRUE(result.Sections.first().Matched) << result.Message.toStdString();
    // value(0) yields an empty string instead of failing when there are no candidates. The doubled
    // quotes must survive both the query and the candidate text.
    EXPECT_EQ(result.Sections.first().Candidates.value(0), u"Martin, \"Pol\"@1"_s);
}

TEST_F(AuthorityCheckTest, LaterOfTwoMatchingAuthorityRecordsWins)
{
    // This call runs on the test's own thread, with no worker. The expected line carries $6
    // 880-05, which marks which of the two matching records was taken.
    const authority::TCandidateLookup lookup =
        authority::LookUpCandidate(u"Durand, Marie"_s, false, u"700"_s, settings);
    EXPECT_TRUE(lookup.AnyRecord) << lookup.Error.toStdString();
    EXPECT_EQ(lookup.AuthorityLine, u"100 1  $a Durand, Marie $6 880-05"_s);
}

TEST_F(AuthorityCheckTest, CandidateWithoutAuthorityGivesNothing)
{
    const authority::TCandidateLookup lookup =
        authority::LookUpCandidate(u"Inconnu, Paul"_s, false, u"700"_s, settings);
    EXPECT_TRUE(lookup.Aligned.isEmpty());
    EXPECT_TRUE(lookup.AuthorityLine.isEmpty());
}

TEST_F(AuthorityCheckTest, SiteWithoutProfileOrWebSiteSearchesNothing)
{
    // The server logs each search and scan with its term.
    const qsizetype before = serverLog().count(u"Dupont"_s);
    // NOWHERE has no entry in the profiles, and IDREF, used next, is expected to give the NotZ3950
    // message instead. The two messages tell the two cases apart.
    settings.AuthoritySite = u"NOWHERE"_s;
    authority::TCheckResult result = check({u"001 b1"_s, u"100 1  $a Dupont, Jean"_s});
    EXPECT_EQ(result.Message, QString::fromUtf16(authority::NoProfile));
    EXPECT_TRUE(result.Sections.isEmpty());
    settings.AuthoritySite = u"IDREF"_s;
    result = check({u"001 b1"_s, u"100 1  $a Dupont, Jean"_s});
    EXPECT_EQ(result.Message, QString::fromUtf16(authority::NotZ3950));
    // The log count of "Dupont" is unchanged, so neither site sent a scan or a search.
    EXPECT_EQ(serverLog().count(u"Dupont"_s), before);
}

TEST_F(AuthorityCheckTest, ServerThatDoesNotAnswerIsSaidAndTheCheckGoesOn)
{
    // CLOSED has a profile but no listener, so the failure comes from the connection itself, not
    // from a missing profile.
    settings.AuthoritySite = u"CLOSED"_s;
    const authority::TCheckResult result =
        check({u"001 b1"_s, u"100 1  $a Dupont, Jean"_s, u"700 1  $a Durand, Marie"_s});
    ASSERT_EQ(result.Sections.size(), 2);
    EXPECT_TRUE(result.Error);
    EXPECT_TRUE(result.Message.startsWith(u"Z39.50 : "_s)) << result.Message.toStdString();
    // Both headings still get a section, but once the server has failed, the second one is not
    // searched.
    EXPECT_FALSE(result.Sections.at(1).Searched);
}

TEST_F(AuthorityCheckTest, CancelStopsBeforeTheNextHeading)
{
    // The flag is already set before the check begins, so it stops before even the first heading.
    // The call runs directly on this thread.
    std::atomic<bool> cancel = true;
    const authority::TCheckResult result =
        authority::CheckHeadings({u"001 b1"_s, u"100 1  $a Dupont, Jean"_s}, settings, &cancel);
    EXPECT_TRUE(result.Sections.isEmpty());
}

// The text steps, without a server.

TEST(AuthorityText, HeadingKinds)
{
    struct Case
    {
        QString line;
        authority::THeadingKind kind;
    };
    using K = authority::THeadingKind;
    // The two 880 lines show that the tag after $6 decides the kind: 245 gives None and 700 gives
    // Name.
    const Case cases[] = {
        {u"100 1  $a Dupont"_s, K::Name},      {u"711 2  $a Congrès"_s, K::Name},
        {u"800 1  $a Dupont"_s, K::Name},      {u"880 1  $6 245-01 $a X"_s, K::None},
        {u"880 1  $6 700-01 $a X"_s, K::Name}, {u"830  0 $a Série"_s, K::Title},
        {u"773 0  $t Revue"_s, K::Title},      {u"600 10 $a Dupont"_s, K::None},
        {u"245 10 $a Titre"_s, K::None},       {u"130 0  $a Titre"_s, K::Title},
    };
    for (const Case &c : cases)
        EXPECT_EQ(authority::KindOfLine(c.line), c.kind) << c.line.toStdString();
}

TEST(AuthorityText, ScanLines)
{
    struct Case
    {
        QString line;
        QString term;
        bool rejected;
    };
    // A trailing count of 0 marks the term as rejected, and only the final parenthesised group is
    // taken as the count. The last case expects its final two characters dropped even though it
    // has no count.
    const Case cases[] = {
        {u"Dupont, Jean (3)"_s, u"Dupont, Jean"_s, false},
        {u"Dupont, J. (0)"_s, u"Dupont, J."_s, true},
        {u"Name (with) parts (12)"_s, u"Name (with) parts"_s, false},
        {u"No count"_s, u"No cou"_s, false},
    };
    for (const Case &c : cases) {
        const authority::TScanTerm term = authority::ParseScanLine(c.line);
        EXPECT_EQ(term.Term, c.term) << c.line.toStdString();
        EXPECT_EQ(term.Rejected, c.rejected) << c.line.toStdString();
    }
}

TEST(AuthorityText, Queries)
{
    // Double quotes inside the term are escaped with a backslash within the quoted query.
    EXPECT_EQ(authority::NameScanQuery(u"Martin, \"Pol\""_s),
              u"@attr 1=1002 \"Martin, \\\"Pol\\\"\""_s);
    // The title query drops the question mark and the inner quotes. It combines the title with
    // @and and a second attribute whose value is "s".
    EXPECT_EQ(authority::TitleQuery(u"Quoi? \"Le\" titre"_s),
              u"@and @attr 1=4 \"Quoi Le titre\" @attr 1=1021 \"s\""_s);
    // A backslash is doubled, and true adds @attr 6=3 to the author query.
    EXPECT_EQ(authority::AuthorQuery(u"A \\ B"_s, true), u"@attr 1=1003 @attr 6=3 \"A \\\\ B\""_s);
}

TEST(AuthorityText, ReplacedLines)
{
    struct Case
    {
        QString record;
        QString authority;
        bool title;
        QString expected;
    };
    const Case cases[] = {
        // A name takes the authorized form and keeps its relator and identifier.
        {u"700 1  $a Dupont, J. $e ill. $4 ill $0 (DE-588)1"_s,
         u"100 1  $a Dupont, Jean $d 1900-1980"_s, false,
         u"700 1  $a Dupont, Jean $d 1900-1980 $e ill. $4 ill $0 (DE-588)1"_s},
        // A subject keeps its subdivisions, unless the form carries the code.
        {u"600 14 $a Dupont, J. $x Correspondance $v Catalogues"_s, u"100 1  $a Dupont, Jean"_s,
         false, u"600 14 $a Dupont, Jean $x Correspondance $v Catalogues"_s},
        {u"650  4 $a Art $x Hist. $z France"_s, u"150    $a Art $x History"_s, false,
         u"650  4 $a Art $x History $z France"_s},
        // A meeting's $e is part of its name; its relator term is $j.
        {u"711 2  $a Congrès $e Atelier $j org."_s, u"111 2  $a Congrès international"_s, false,
         u"711 2  $a Congrès international $j org."_s},
        // A series keeps its identifier beside its $v.
        {u"830  0 $a Cahiers $0 (X)2 $v 12"_s, u"130  0 $a Cahiers de la recherche"_s, true,
         u"830  0 $a Cahiers de la recherche $0 (X)2 $v 12"_s},
        // A series keeps its $v, loses the authority's $c part and final "/".
        {u"830  0 $a Cahiers $v 12"_s, u"130  0 $a Cahiers de la recherche / $c Société"_s, true,
         u"830  0 $a Cahiers de la recherche $v 12"_s},
        // $g comes before $v.
        {u"773 0  $t Revue $g vol. 2 $v 3"_s, u"130  0 $a La revue"_s, true,
         u"773 0  $t La revue $g vol. 2 $v 3"_s},
        // Nothing to replace with.
        {u"700 1  $a Dupont"_s, u"100 1  "_s, false, u"700 1  $a Dupont"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(authority::ReplacedLine(c.record, c.authority, c.title), c.expected)
            << c.record.toStdString();
}

// The window's look-ups: Start returns at once and what follows runs on the
// caller's thread once the work has ended; one at a time; a worker that goes
// drops what was to follow. Run returns with the work done.
TEST(AuthorityWorker, WhatFollowsTheWorkRunsOnTheCallersThreadOnceItHasEnded)
{
    // The gate keeps the work blocked, so Busy and a refused second Start can be observed before
    // the work ends.
    Gate gate;
    std::atomic<bool> worked = false;
    bool followed = false;
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id followedOn;
    authority::TAuthorityWorker worker;
    ASSERT_TRUE(worker.Start(
        [&](const std::atomic<bool> *) {
            gate.wait();
            worked = true;
        },
        [&] {
            followed = worked.load();
            followedOn = std::this_thread::get_id();
            // Inside the follow-up the worker already reports not busy, so a new Start could be
            // issued from there.
            EXPECT_FALSE(worker.Busy());
        }));
    EXPECT_TRUE(worker.Busy());
    // While busy, Start returns false, and the follow-up it was given must never run.
    EXPECT_FALSE(worker.Start([](const std::atomic<bool> *) {}, [] { ADD_FAILURE(); }));
    gate.open();
    // followed and followedOn are read only once Busy has turned false, after the follow-up has
    // run on this thread.
    ASSERT_TRUE(waitUntil([&] { return !worker.Busy(); }));
    EXPECT_TRUE(followed);
    EXPECT_EQ(followedOn, caller);

    int runs = 0;
    // Run takes no follow-up. It returns only after the work has run once, on a worker that is
    // idle again.
    EXPECT_TRUE(worker.Run([&](const std::atomic<bool> *) { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(worker.Busy());

    Gate second;
    {
        // The work spins until cancel is set. Leaving this scope therefore returns only if
        // destroying the worker sets the flag.
        authority::TAuthorityWorker going;
        ASSERT_TRUE(going.Start(
            [&](const std::atomic<bool> *cancel) {
                second.open();
                while (!*cancel)
                    std::this_thread::yield();
            },
            [] { ADD_FAILURE() << "a worker that went has nothing follow"; }));
        ASSERT_TRUE(second.wait());
    }
    // Delivers anything the destroyed worker may have posted, so a follow-up that slipped through
    // would hit ADD_FAILURE here.
    QCoreApplication::processEvents();
}

} // namespace
