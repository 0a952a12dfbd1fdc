// Duplicate scoring: an own record against candidates made from small
// fixtures by editing single lines, with the exact score of every check.

#include "record/UCustomNotice.h"

#include "platform/RtlText.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// A fixture split into its leader and its other lines. `leader` stays empty when the file has no
// "LDR " first line.
struct Record
{
    QString leader;
    QStringList lines; // without the leader line
};

Record fixture(const QString &name)
{
    Record r;
    r.lines = rtl::SplitListText(QString::fromUtf8(testsupport::readData(u"double/"_s + name)));
    if (!r.lines.isEmpty() && r.lines.first().startsWith(u"LDR "_s))
        r.leader = r.lines.takeFirst().mid(4);
    return r;
}

// One change to a record: the first line that begins with `prefix` becomes
// `line` (or goes, when `line` is empty); without such a line, `line` is put
// in tag order.
struct Edit
{
    QString prefix;
    QString line;
};

// Edits apply in order, each to the lines that the earlier ones left. An edit whose prefix matches
// nothing inserts its line after every line met with a tag less than or equal to its own, stopping
// at the first greater tag. Tests use a prefix that matches nothing, such as "021", "774" or
// "599", to add a second or new line instead of replacing one.
Record edited(Record r, const QList<Edit> &edits, const QString &leader = {})
{
    if (!leader.isEmpty())
        r.leader = leader;
    for (const Edit &e : edits) {
        qsizetype i = 0;
        while (i < r.lines.size() && !r.lines.at(i).startsWith(e.prefix))
            ++i;
        if (i < r.lines.size()) {
            if (e.line.isEmpty())
                r.lines.removeAt(i);
            else
                r.lines[i] = e.line;
            continue;
        }
        qsizetype at = 0;
        // left(3) compares tags as text: for "020 …" the scan passes the existing 020 line and
        // inserts after it.
        while (at < r.lines.size() && r.lines.at(at).left(3) <= e.line.left(3))
            ++at;
        r.lines.insert(at, e.line);
    }
    return r;
}

std::unique_ptr<TCustomNotice> ownRecord(const Record &r, bool largeDoubling = false)
{
    auto own = std::make_unique<TCustomNotice>();
    // Set before the leader and text are loaded, as each test expects the option to be in force
    // when scoring.
    own->LargeDoubling = largeDoubling;
    own->SetLeader(r.leader);
    own->setTextMARC(r.lines);
    return own;
}

struct Outcome
{
    bool duplicate = false;
    // -1 means "not scored yet", distinct from any real score.
    int average = -1;
    QStringList log;
    // "name score" of every line, the fourth and fifth fields.
    QStringList steps() const
    {
        QStringList result;
        for (const QString &line : log) {
            const QStringList f = line.split(u'\t');
            // value() gives an empty string for a missing column rather than failing, so a short
            // line still yields a step.
            result.append(f.value(3) + u' ' + f.value(4));
        }
        return result;
    }
};

Outcome score(TCustomNotice &own, const Record &cand, int recNo = 1, const QString &prefix = {})
{
    Outcome o;
    // Starts at 255 so that a call which never writes the score shows up as 255 instead of a
    // plausible value.
    quint8 average = 255;
    o.duplicate =
        own.isDouble(recNo, prefix + rtl::ListText(cand.lines), cand.leader, average, o.log);
    o.average = average;
    // The duplicate window splits every line into its nine columns.
    for (const QString &line : o.log)
        EXPECT_EQ(line.split(u'\t').size(), 9) << line.toStdString();
    return o;
}

QString row(const QStringList &fields)
{
    return fields.join(u'\t');
}

const Edit kCandidateId{u"001"_s, u"001 2002"_s};
const Edit kOtherIsbn{u"020"_s, u"020    $a 9780000000002"_s};
const Edit kOtherPages{u"300"_s, u"300    $a 312 p. ; $c 24 cm"_s};
const Edit kOtherPlace{u"264"_s, u"264  1 $a Lyon : $b Gallimard, $c 2019"_s};

// One candidate made from the fixture by its edits, with the checks it must
// log and the score it must get; a duplicate is a score of 80 or more.
struct ScoreCase
{
    const char *what;
    QList<Edit> edits;
    int average;
    QStringList steps;
};

// Each case gets a fresh own record, since scoring must not depend on an earlier candidate. The
// common edits come first, so a case's edits can override them.
void expectScores(const Record &fixture, const QList<ScoreCase> &cases, bool largeDoubling = false,
                  const QList<Edit> &commonEdits = {})
{
    for (const ScoreCase &c : cases) {
        SCOPED_TRACE(c.what);
        auto own = ownRecord(fixture, largeDoubling);
        const Outcome o = score(*own, edited(fixture, commonEdits + c.edits));
        EXPECT_EQ(o.steps(), c.steps);
        EXPECT_EQ(o.average, c.average);
        // Ties the duplicate flag to the threshold: a score of exactly 80 is a duplicate.
        EXPECT_EQ(o.duplicate, c.average >= 80);
    }
}

// Book weights as logged: 50 + 20 + 10 + 20 + 10 + 20 + 10 + 0 = 140, kept at 100. Without a
// shared ISBN the ISBN check gives 10, so the sum is exactly 100. Losing the pages (-20) gives 80,
// and also losing the place (-10) gives 70. A failed title stops at 50 + 0 = 50. An edition
// statement only in the candidate turns +10 into -20, giving 70.
TEST(DuplicateScoring, BookPairsScoreTheirWeightedChecks)
{
    const Record book = fixture(u"book.txt"_s);
    const QList<ScoreCase> cases{
        {"same ISBN and everything else: 140 capped",
         {kCandidateId},
         100,
         {u"CheckISBN 50%"_s, u"CheckTitle 20%"_s, u"CheckAuthor 10%"_s, u"CheckYear 20%"_s,
          u"CheckEdNew 10%"_s, u"CheckPages 20%"_s, u"CheckEditionPlace 10%"_s,
          u"CheckCollectivity 0%"_s, u" ALL 100%"_s}},
        {"no shared ISBN",
         {kCandidateId, kOtherIsbn},
         100,
         {u"CheckISBN 10%"_s, u"CheckTitle 20%"_s, u"CheckAuthor 10%"_s, u"CheckYear 20%"_s,
          u"CheckEdNew 10%"_s, u"CheckPages 20%"_s, u"CheckEditionPlace 10%"_s,
          u"CheckCollectivity 0%"_s, u" ALL 100%"_s}},
        {"no shared ISBN, other page count",
         {kCandidateId, kOtherIsbn, kOtherPages},
         80,
         {u"CheckISBN 10%"_s, u"CheckTitle 20%"_s, u"CheckAuthor 10%"_s, u"CheckYear 20%"_s,
          u"CheckEdNew 10%"_s, u"CheckPages 0%"_s, u"CheckEditionPlace 10%"_s,
          u"CheckCollectivity 0%"_s, u" ALL 80%"_s}},
        {"no shared ISBN, other page count and place",
         {kCandidateId, kOtherIsbn, kOtherPages, kOtherPlace},
         70,
         {u"CheckISBN 10%"_s, u"CheckTitle 20%"_s, u"CheckAuthor 10%"_s, u"CheckYear 20%"_s,
          u"CheckEdNew 10%"_s, u"CheckPages 0%"_s, u"CheckEditionPlace 0%"_s,
          u"CheckCollectivity 0%"_s, u" ALL 70%"_s}},
        {"other title: the remaining checks do not run",
         {kCandidateId, {u"245"_s, u"245 10 $a Un autre livre"_s}},
         50,
         {u"CheckISBN 50%"_s, u"CheckTitle 0%"_s, u" ALL 50%"_s}},
        {"only the candidate has an edition statement",
         {kCandidateId, kOtherIsbn, {u"250"_s, QString()}},
         70,
         {u"CheckISBN 10%"_s, u"CheckTitle 20%"_s, u"CheckAuthor 10%"_s, u"CheckYear 20%"_s,
          u"CheckEdNew -20%"_s, u"CheckPages 20%"_s, u"CheckEditionPlace 10%"_s,
          u"CheckCollectivity 0%"_s, u" ALL 70%"_s}},
    };
    expectScores(book, cases);
}

TEST(DuplicateScoring, LogLinesCarryRecordNumberIdsValuesAndLevel)
{
    const Record book = fixture(u"book.txt"_s);
    auto own = ownRecord(book);
    const Outcome o = score(*own, edited(book, {kCandidateId, kOtherPages}), 7);
    // Nine lines: eight checks and the total.
    ASSERT_EQ(o.log.size(), 9);
    // Check lines end with the own BibLevel and SerialType, the book total
    // with the own BibLevel and TypeOfRecord.
    EXPECT_EQ(o.log.at(0), row({u"7"_s, u"1001"_s, u"2002"_s, u"CheckISBN"_s, u"50%"_s,
                                u"9782070368228"_s, u"9782070368228"_s, u"m"_s, u" "_s}));
    EXPECT_EQ(o.log.at(1), row({u"7"_s, u"1001"_s, u"2002"_s, u"CheckTitle"_s, u"20%"_s,
                                u"Le grand voyage"_s, u"Le grand voyage"_s, u"m"_s, u" "_s}));
    // For the pages check the value columns hold the page counts, 245 for the own record and 312
    // for the candidate.
    EXPECT_EQ(o.log.at(5), row({u"7"_s, u"1001"_s, u"2002"_s, u"CheckPages"_s, u"0%"_s, u"245"_s,
                                u"312"_s, u"m"_s, u" "_s}));
    EXPECT_EQ(o.log.at(6), row({u"7"_s, u"1001"_s, u"2002"_s, u"CheckEditionPlace"_s, u"10%"_s,
                                u"Paris"_s, u"Paris"_s, u"m"_s, u" "_s}));
    EXPECT_EQ(o.log.at(7), row({u"7"_s, u"1001"_s, u"2002"_s, u"CheckCollectivity"_s, u"0%"_s,
                                QString(), u"present if not 0%"_s, u"m"_s, u" "_s}));
    EXPECT_EQ(o.log.at(8), row({u"7"_s, u"1001"_s, u"2002"_s, u" ALL"_s, u"100%"_s, QString(),
                                QString(), u"m"_s, u"a"_s}));
}

// Every rejection logs a single line whose score column is "0" without a percent sign, and the
// score is 0.
TEST(DuplicateScoring, RejectionRulesLogOneLineAndScoreZero)
{
    const Record book = fixture(u"book.txt"_s);
    // Relies on the 008 field being the second line of the book fixture.
    QString year2018 = book.lines.at(1);
    year2018.replace(u"2019"_s, u"2018"_s);
    QString english = book.lines.at(1);
    english.replace(u"fre d"_s, u"eng d"_s);
    struct Case
    {
        QList<Edit> edits;
        QString leader;
        QString text;
        QString lastField;
    };
    const QList<Case> cases{
        {{}, u"00000nas a2200000 i 4500"_s, u"rejected -> different BibLevel"_s, u" "_s},
        {{}, u"00000ngm a2200000 i 4500"_s, u"rejected -> different DocumentType"_s, u"a"_s},
        {{{u"900"_s, u"900    $a ddd"_s}}, {}, u"rejected -> 900    $a ddd"_s, u" "_s},
        {{{u"500"_s, u"500    $a Niveau supérieur : voir la notice"_s}},
         {},
         u"rejected ->Niveau supérieur"_s,
         u" "_s},
        {{{u"008"_s, year2018}}, {}, u"rejected -> different Year"_s, u" "_s},
        {{{u"008"_s, english}}, {}, u"rejected -> different language"_s, u" "_s},
        {{{u"502"_s, u"502    $a Thèse : Lettres : Paris 4 : 1998"_s}},
         {},
         u"rejected -> different 502"_s,
         u" "_s},
        {{{u"245"_s, u"245 13 $a Le grand voyage $h [Enregistrement sonore] : $b roman"_s}},
         {},
         u"rejected -> different 245 h"_s,
         u" "_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto own = ownRecord(book);
        QList<Edit> edits{kCandidateId};
        edits.append(c.edits);
        const Outcome o = score(*own, edited(book, edits, c.leader), 3);
        EXPECT_FALSE(o.duplicate);
        EXPECT_EQ(o.average, 0);
        ASSERT_EQ(o.log.size(), 1);
        EXPECT_EQ(o.log.at(0), row({u"3"_s, u"1001"_s, u"2002"_s, c.text, u"0"_s, QString(),
                                    QString(), u"m"_s, c.lastField}));
    }
}

// The own $h ends with " /" and the candidate's with " :". Since only the text up to "]" is
// compared, no rejection is logged and the score stays 100.
TEST(DuplicateScoring, DesignationsAreComparedUpToTheirClosingBracket)
{
    const Record book = fixture(u"book.txt"_s);
    const Record ownWithH = edited(
        book, {{u"245"_s, u"245 13 $a Le grand voyage $h [Texte imprimé] / $c Jean Dupont"_s}});
    auto own = ownRecord(ownWithH);
    const Outcome o =
        score(*own, edited(ownWithH, {kCandidateId,
                                      {u"245"_s, u"245 13 $a Le grand voyage "
                                                 u"$h [Texte imprimé] : $b roman"_s}}));
    EXPECT_EQ(o.average, 100);
    EXPECT_FALSE(o.log.first().contains(u"rejected"_s));
}

TEST(DuplicateScoring, LargeDoublingScores35OrNothing)
{
    const Record book = fixture(u"book.txt"_s);
    QString secondYear = book.lines.at(1);
    // The "008 " prefix is 4 characters, so index 10 is 008 position 6 (type of date) and indices
    // 15 to 18 are positions 11 to 14 (the second date).
    secondYear.replace(10, 1, u"m"_s).replace(15, 4, u"2020"_s);
    // With the option, the total line reads 35 or 0 rather than the sum of its checks (0 + 20 + 10
    // = 30 here). A failed author ends the scoring before any total line is written.
    const QList<ScoreCase> cases{
        {"same single ISBN: title and author decide",
         {},
         35,
         {u"CheckISBN 0%"_s, u"CheckTitle 20%"_s, u"CheckAuthor 10%"_s, u" ALL 35%"_s}},
        {"own ISBN among more ISBNs",
         {{u"021"_s, u"020    $a 2070368220"_s}},
         35,
         {u"CheckISBN 35%"_s, u" ALL 35%"_s}},
        {"other title, same author",
         {{u"245"_s, u"245 10 $a Un autre livre"_s}},
         35,
         {u"CheckISBN 0%"_s, u"CheckTitle 0%"_s, u"CheckAuthor 10%"_s, u" ALL 35%"_s}},
        {"other author: no total line",
         {{u"100"_s, u"100 1  $a Durand, Marie"_s}},
         0,
         {u"CheckISBN 0%"_s, u"CheckTitle 20%"_s, u"CheckAuthor 0%"_s}},
        {"other second year",
         {{u"008"_s, secondYear}},
         0,
         {u"CheckISBN 0%"_s, u"CheckTitle 20%"_s, u"CheckAuthor 10%"_s, u" ALL 0%"_s}},
        // The thesis rule does not apply with this option.
        {"only the candidate is a thesis",
         {{u"502"_s, u"502    $a Thèse"_s}},
         35,
         {u"CheckISBN 0%"_s, u"CheckTitle 20%"_s, u"CheckAuthor 10%"_s, u" ALL 35%"_s}},
    };
    expectScores(book, cases, true, {kCandidateId});
}

// 20 + 20 + 20 + 0 + 10 + 10 = 80 for the same collection. A differing part title costs 20, so the
// second case sums to 0.
TEST(DuplicateScoring, CollectionPairs)
{
    const Record collection = fixture(u"collection.txt"_s);
    const QList<ScoreCase> cases{
        {"same collection",
         {},
         80,
         {u"CheckTitle 20%"_s, u"CheckSubSerieDollarN 20%"_s, u"CheckSubSerieDollarP 20%"_s,
          u"CheckAuthor 0%"_s, u"CheckEditionPlace 10%"_s, u"CheckCollectivity 10%"_s,
          u"Serie ALL 80%"_s}},
        {"same title, other part title, nothing else",
         {{u"245"_s, u"245 00 $a Histoire de France. $p Le Moyen Âge"_s},
          {u"246"_s, QString()},
          {u"264"_s, QString()},
          {u"710"_s, QString()}},
         0,
         {u"CheckTitle 20%"_s, u"CheckSubSerieDollarN 0%"_s, u"CheckSubSerieDollarP -20%"_s,
          u"CheckAuthor 0%"_s, u"CheckEditionPlace 0%"_s, u"CheckCollectivity 0%"_s,
          u"Serie ALL 0%"_s}},
        {"titles swapped between 245 and 246",
         {{u"245"_s, u"245 00 $a Annales de France. $n 1, $p Les origines"_s},
          {u"246"_s, u"246 3  $a Histoire de France"_s}},
         80,
         {u"CheckTitle 0%"_s, u"CheckTitle246 0%"_s, u"CheckSubSerieDollarN 20%"_s,
          u"CheckSubSerieDollarP 20%"_s, u"CheckAuthor 0%"_s, u"CheckEditionPlace 10%"_s,
          u"CheckCollectivity 10%"_s, u"Serie ALL 80%"_s}},
    };
    expectScores(collection, cases);
    auto own = ownRecord(collection);
    const Outcome swapped = score(*own, edited(collection, cases.at(2).edits));
    // Column 6 is the candidate value; the rejected 245 title and the 246 title that matched are
    // both shown there.
    EXPECT_EQ(swapped.log.at(0).split(u'\t').at(6), u"Annales de France. = REJECTED"_s);
    EXPECT_EQ(swapped.log.at(1).split(u'\t').at(6), u"246: Histoire de France"_s);
}

// The periodical total is not the plain sum of its checks: 50 + 20 + 10 + 20 = 100 is logged as
// 70, so no periodical reaches the duplicate threshold here.
TEST(DuplicateScoring, PeriodicalsNeedTheirIssnAndStayBelowDuplicate)
{
    const Record periodical = fixture(u"periodical.txt"_s);
    const QList<ScoreCase> cases{
        {"same periodical",
         {},
         70,
         {u"CheckISSN 50%"_s, u"CheckTitle 20%"_s, u"CheckEditionPlace 10%"_s, u"CheckYear 20%"_s,
          u"Periodic ALL 70%"_s}},
        {"other ISSN: no total line",
         {{u"022"_s, u"022    $a 1234-5679"_s}},
         0,
         {u"CheckISSN 0%"_s}},
        {"other place",
         {{u"264"_s, u"264  1 $a Lyon : $b PUF, $c 1990-2020"_s}},
         60,
         {u"CheckISSN 50%"_s, u"CheckTitle 20%"_s, u"CheckEditionPlace 0%"_s, u"CheckYear 20%"_s,
          u"Periodic ALL 60%"_s}},
    };
    expectScores(periodical, cases);

    // Without an ISSN, a title that does not match ends the scoring.
    const Record noIssn = edited(periodical, {{u"022"_s, QString()}});
    auto own = ownRecord(noIssn);
    const Outcome o = score(*own, edited(noIssn, {{u"245"_s, u"245 00 $a Annales"_s}}));
    EXPECT_EQ(o.steps(), QStringList{u"CheckTitle 0%"_s});
    EXPECT_EQ(o.average, 0);

    for (const char *tag : {"530", "580"}) {
        const QString t = QString::fromLatin1(tag);
        // The "599" prefix matches nothing, so a 530 or 580 note is added only to the candidate,
        // which is enough to reject it.
        const Outcome r = score(*own, edited(noIssn, {{u"599"_s, t + u"    $a Autre note"_s}}));
        EXPECT_EQ(r.steps(), QStringList{u"rejected -> different "_s + t + u" 0"_s});
    }
}

TEST(DuplicateScoring, ArticlesCompareTheirHosts)
{
    const Record article = fixture(u"article.txt"_s);
    // 20 + 20 + 10 + 10 + 20 + 0 = 80 for the same article. A subtitle found in the candidate's
    // 245 $a counts 20 instead of 10, and a different subtitle counts -10.
    const QList<ScoreCase> cases{
        {"same article",
         {},
         80,
         {u"Check_773 20%"_s, u"CheckTitle 20%"_s, u"CheckSubTitle 10%"_s, u"CheckAuthor 10%"_s,
          u"CheckYear 20%"_s, u"CheckCollectivity 0%"_s, u"Article ALL 80%"_s}},
        {"other host",
         {{u"773"_s, u"773 0  $t Annales de Bretagne $g 2019"_s}},
         60,
         {u"Check_773 0%"_s, u"CheckTitle 20%"_s, u"CheckSubTitle 10%"_s, u"CheckAuthor 10%"_s,
          u"CheckYear 20%"_s, u"CheckCollectivity 0%"_s, u"Article ALL 60%"_s}},
        {"subtitle in the candidate's title",
         {{u"245"_s, u"245 10 $a Les ports du Nord, une histoire / $c Paul Martin"_s}},
         90,
         {u"Check_773 20%"_s, u"CheckTitle 20%"_s, u"CheckSubTitle 20%"_s, u"CheckAuthor 10%"_s,
          u"CheckYear 20%"_s, u"CheckCollectivity 0%"_s, u"Article ALL 90%"_s}},
        {"other subtitle",
         {{u"245"_s, u"245 10 $a Les ports du Nord : $b essai / $c Paul Martin"_s}},
         60,
         {u"Check_773 20%"_s, u"CheckTitle 20%"_s, u"CheckSubTitle -10%"_s, u"CheckAuthor 10%"_s,
          u"CheckYear 20%"_s, u"CheckCollectivity 0%"_s, u"Article ALL 60%"_s}},
        {"two hosts",
         {{u"774"_s, u"773 0  $t Revue du Nord $g 2020"_s}},
         0,
         {u"rejected -> different 773 numbers 0"_s}},
    };
    expectScores(article, cases);

    // A book candidate with a host entry is scored as an article.
    const Record book = fixture(u"book.txt"_s);
    auto ownBook = ownRecord(book);
    // The book has no 773, so this edit adds one to the candidate only. The candidate is then
    // checked on host counts and rejected.
    const Outcome o = score(*ownBook, edited(book, {{u"773"_s, u"773 0  $t Revue du Nord"_s}}));
    EXPECT_EQ(o.steps(), QStringList{u"rejected -> different 773 numbers 0"_s});
}

TEST(DuplicateScoring, OtherLevelsUseTheStandardChecks)
{
    const Record book = fixture(u"book.txt"_s);
    // Leader position 7 is c, which falls outside the book, collection, periodical and article
    // paths.
    const Record kit = edited(book, {}, u"00000nac a2200000 i 4500"_s);
    // The option for books does not change the ISBN check here.
    auto own = ownRecord(kit, true);
    const Outcome o = score(*own, edited(kit, {kCandidateId}));
    // The plain sum is logged; the score is kept within 100.
    EXPECT_EQ(
        o.steps(),
        (QStringList{u"CheckISBN 50%"_s, u"CheckTitle 20%"_s, u"CheckSubTitle 10%"_s,
                     u"CheckAuthor 10%"_s, u"CheckYear 20%"_s, u"CheckEditionPlace 10%"_s,
                     u"CheckCollectivity 0%"_s, u"CheckEdNew 10%"_s, u"Standard ALL 130%"_s}));
    EXPECT_EQ(o.average, 100);
    EXPECT_TRUE(o.duplicate);
}

// The own record is scored against several candidates in turn: no candidate
// may change it, or the next candidate would be scored against another record.
TEST(DuplicateScoring, CandidatesScoreTheSameInAnyOrder)
{
    // Unsorted lines, and a publication year in 264 that differs from 008.
    Record own = fixture(u"book.txt"_s);
    // Moves the 100 line to the end so the own lines are out of tag order. Its 264 year then
    // differs from its 008 year.
    own.lines.move(own.lines.indexOf(u"100 1  $a Dupont, Jean, $d 1950-"_s), own.lines.size() - 1);
    own.lines.replace(own.lines.indexOf(u"264  1 $a Paris : $b Gallimard, $c 2019"_s),
                      u"264  1 $a Paris : $b Gallimard, $c 2018"_s);
    const Record a = edited(fixture(u"book.txt"_s), {kCandidateId});
    const Record b = edited(fixture(u"book.txt"_s), {{u"001"_s, u"001 2003"_s}, kOtherIsbn});

    auto first = ownRecord(own);
    const QStringList lines = first->TextMARC();
    const QString year = first->Year;
    // Candidate a then b on one own record, and b then a on a fresh one: identical logs and scores
    // prove that scoring left no trace.
    const Outcome a1 = score(*first, a, 1);
    const Outcome b1 = score(*first, b, 2);
    EXPECT_EQ(first->TextMARC(), lines);
    EXPECT_EQ(first->Year, year);

    auto second = ownRecord(own);
    const Outcome b2 = score(*second, b, 2);
    const Outcome a2 = score(*second, a, 1);
    EXPECT_EQ(a1.log, a2.log);
    EXPECT_EQ(b1.log, b2.log);
    EXPECT_EQ(a1.average, a2.average);
    EXPECT_EQ(b1.average, b2.average);
    // The 264 year counts for the year check, not for the rejection rule.
    EXPECT_TRUE(b1.steps().contains(u"CheckYear 0%"_s));
    // b has another ISBN and the year check fails: 10 + 20 + 10 + 0 + 10 + 20 + 10 + 0 = 80.
    EXPECT_EQ(b1.average, 80);
}

// An empty text is never found inside another one.
TEST(DuplicateScoring, EmptyValuesNeverMatch)
{
    const Record book = fixture(u"book.txt"_s);

    // A corporate name line without $a.
    const Record corporate = edited(book, {{u"710"_s, u"710 2  $b Service des archives"_s}});
    auto own = ownRecord(corporate);
    Outcome o = score(*own, edited(corporate, {kCandidateId}));
    EXPECT_TRUE(o.steps().contains(u"CheckCollectivity 0%"_s));

    // A candidate without place of publication.
    own = ownRecord(book);
    o = score(*own, edited(book, {kCandidateId, {u"264"_s, u"264  1 $b Gallimard, $c 2019"_s}}));
    EXPECT_TRUE(o.steps().contains(u"CheckEditionPlace 0%"_s));

    // An own record without author against a candidate with one.
    const Record noAuthor = edited(book, {{u"100"_s, QString()}});
    own = ownRecord(noAuthor);
    o = score(*own, edited(book, {kCandidateId}));
    EXPECT_TRUE(o.steps().contains(u"CheckAuthor 0%"_s));

    // Neither record has a 245 $a.
    const Record noTitle = edited(book, {{u"245"_s, u"245 10 $b sans titre"_s}});
    own = ownRecord(noTitle);
    o = score(*own, edited(noTitle, {kCandidateId}));
    // Steps are the ISBN check, the failed title and the total, as for a different title.
    EXPECT_EQ(o.steps().at(1), u"CheckTitle 0%"_s);
    EXPECT_EQ(o.steps().size(), 3);
}

TEST(DuplicateScoring, LeadingLineBreaksOfTheCandidateAreIgnored)
{
    const Record book = fixture(u"book.txt"_s);
    const Record cand = edited(book, {kCandidateId});
    auto own = ownRecord(book);
    const Outcome plain = score(*own, cand);
    // A lone CRLF and a mixed run of CR and LF before the text must give the same log as no prefix
    // at all.
    for (const QString &prefix : {u"\r\n"_s, u"\r\r\n\n"_s}) {
        const Outcome o = score(*own, cand, 1, prefix);
        EXPECT_EQ(o.log, plain.log);
        EXPECT_EQ(o.average, 100);
    }
}

TEST(DuplicateScoring, TabsInValuesDoNotAddColumns)
{
    const Record book = fixture(u"book.txt"_s);
    const Record tabbed = edited(book, {{u"245"_s, u"245 13 $a Le grand\tvoyage : $b roman"_s}});
    auto own = ownRecord(tabbed);
    // score() checks the nine columns of every line.
    const Outcome o = score(*own, edited(tabbed, {kCandidateId}));
    // Column 5 is the own value: the tab shows as a space, so the nine columns hold, and the
    // subtitle is not part of the title value.
    EXPECT_EQ(o.log.at(1).split(u'\t').at(5), u"Le grand voyage"_s);
}

} // namespace

// Whatever a catalogue sends back, the check ends with a score and a log
// that the window can show.
TEST(DuplicateScoring, UnreadableCandidatesScoreLow)
{
    const QStringList texts{
        QString(),
        u"\r\n"_s,
        u"not a record\r\nat all"_s,
        u"245"_s,
        u"245 10 $"_s,
        u"008 19\r\n773\r\n773 0  $t"_s,
        u"020    $a\r\n245 10 $a $b $n $p\r\n264  1 $a [\r\n300    $a ]["_s,
    };
    const QList<Record> owns{fixture(u"book.txt"_s), fixture(u"article.txt"_s),
                             fixture(u"collection.txt"_s), fixture(u"periodical.txt"_s)};
    for (const Record &ownFixture : owns) {
        for (const QString &text : texts) {
            SCOPED_TRACE(text.toStdString());
            auto own = ownRecord(ownFixture);
            QStringList log;
            quint8 average = 255;
            // Every candidate is given an empty leader. The score starts at 255, so a call that
            // never writes it fails the bound.
            const bool duplicate = own->isDouble(1, text, QString(), average, log);
            EXPECT_FALSE(duplicate);
            EXPECT_LT(average, 80);
            EXPECT_FALSE(log.isEmpty());
            for (const QString &line : log)
                EXPECT_EQ(line.split(u'\t').size(), 9);
        }
    }
}
