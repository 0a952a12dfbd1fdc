/*
 * Tests TCustomNotice: the defaults a new notice takes, what Clear empties and what it keeps, the
 * error file written when a notice with errors is destroyed, how a leader sets the record type and
 * level, the author, subject and item lists, and the helpers that find, read and change MARC
 * lines. Tests that depend on the time build a testsupport::FixedClock first, so that dates set at
 * construction, at Clear or in file names equal a known moment. Error files land in the current
 * directory, so the tests that check them first remove any left by earlier runs.
 */
#include "record/UCustomNotice.h"

#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <array>

#include <memory>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// The moment every clock-dependent check compares with: as yymmdd it gives "260307", the start of
// the default 008, and with hhmmss it gives the error file name "260307094105errors.txt".
const QDateTime kMoment(QDate(2026, 3, 7), QTime(9, 41, 5));

// Lists only regular files of the current directory whose names end in "errors.txt"; the error
// tests use it to remove stale files and then to see which file a destroyed notice wrote.
QStringList errorFiles()
{
    return QDir::current().entryList({u"*errors.txt"_s}, QDir::Files);
}

} // namespace

// --- lifecycle ---

TEST(CustomNoticeLifecycle, CreateSetsTheDefaults)
{
    // The clock must exist before the notice is built, since construction stamps DateNew and the
    // first six characters of Tag008 from it.
    testsupport::FixedClock clock(kMoment);
    TCustomNotice n;
    // The 40-character default 008 starts with kMoment as yymmdd; the following checks pin its
    // length and that "fre" sits at positions 35 to 37 and 'd' at 39.
    EXPECT_EQ(n.Tag008, u"260307s        xx a                fre d"_s);
    EXPECT_EQ(n.Tag008.size(), 40);
    EXPECT_EQ(n.Tag008.mid(35, 3), u"fre"_s);
    EXPECT_EQ(n.Tag008.at(39), u'd');
    // The leader starts empty even though TypeOfRecord and BibLevel already hold 'a' and 'm', so
    // those two do not come from a leader here.
    EXPECT_TRUE(n.Leader().isEmpty());
    EXPECT_EQ(n.DateNew, kMoment);
    EXPECT_EQ(n.Content008, u"    "_s);
    EXPECT_EQ(n.Illustration, u" "_s);
    EXPECT_EQ(n.Biblio, u"MV"_s);
    EXPECT_EQ(n.Media, u"L"_s);
    EXPECT_EQ(n.EndCharsToDelete, u".:,;/"_s);
    EXPECT_EQ(n.MarcLabelCar, u'$');
    EXPECT_EQ(n.RecordStatus, u'n');
    EXPECT_EQ(n.TypeOfRecord, u'a');
    EXPECT_EQ(n.BibLevel, u'm');
    EXPECT_EQ(n.DocumentType, u'a');
    EXPECT_EQ(n.SerialType, u' ');
    EXPECT_EQ(n.EncodingLevel, u'5');
    EXPECT_TRUE(n.LargeDoubling);
    EXPECT_TRUE(n.Display830);
    EXPECT_FALSE(n.MainAuthorExists);
    EXPECT_EQ(n.TitleTri, 0);
    EXPECT_EQ(n.AuthorCount + n.MatCount + n.SerieCount + n.ItemsCount, 0);

    // An item takes its creation date from the same clock and starts with a loan period of "28",
    // the value LoadItem leaves when no $K is given.
    TItem item;
    EXPECT_EQ(item.LoanPeriod, u"28"_s);
    EXPECT_EQ(item.CreationDate, kMoment);
}

TEST(CustomNoticeLifecycle, ClearResetsTheRecordAndKeepsSettings)
{
    // Two groups of members are filled: record data that Clear must empty or reset, and settings
    // marked below that Clear must leave as they are.
    TCustomNotice n;
    n.TextMARC() = QStringList{u"001 12"_s, u"245 10 $a T"_s};
    n.TextJSON = {u"{}"_s};
    n.OtherZones = {u"856 40 $u x"_s};
    n.Notes = {u"n"_s};
    n.ISBN = {u"978"_s};
    n.title = u"T"_s;
    n.Edition = u"Paris"_s;
    n.BibID = u"12"_s;
    n.Biblio = u"MV"_s;
    n.Media = u"X"_s;
    n.id_notice = 5;
    n.UserID = 3;
    n.TitleTri = 4;
    n.MainAuthorExists = true;
    n.Active = true;
    // One author, one subject and one item are added so that the counts and lists are non-zero
    // before Clear and their reset can be seen.
    n.AddAuthor(u"Dupont, Jean"_s, {}, {}, u"100"_s, {}, {}, {});
    n.AddMat(u"Art"_s, u"650"_s, {}, {}, {}, {}, {}, {}, {}, {}, 1);
    n.LoadItem(u"$6 B1"_s);
    // Kept by Clear.
    n.Lang = u"ger"_s;
    n.TypeOfRecord = u'g';
    n.DocType = TDocType::DVD;
    n.Reviews = {u"r"_s};
    n.NubError = {u"kept"_s};
    n.LargeDoubling = false;
    n.Content008 = u"abcd"_s;

    // A moment other than kMoment, so that DateNew and DateMod after Clear can only match if Clear
    // itself read the clock.
    const QDateTime later(QDate(2027, 1, 2), QTime(3, 4, 5));
    testsupport::FixedClock clock(later);
    n.Clear();

    EXPECT_TRUE(n.TextMARC().isEmpty());
    EXPECT_TRUE(n.TextJSON.isEmpty());
    EXPECT_TRUE(n.OtherZones.isEmpty());
    EXPECT_TRUE(n.Notes.isEmpty());
    EXPECT_TRUE(n.ISBN.isEmpty());
    EXPECT_TRUE(n.title.isEmpty());
    EXPECT_TRUE(n.Edition.isEmpty());
    EXPECT_TRUE(n.BibID.isEmpty());
    // Biblio and Tag008 end up empty rather than taking their creation defaults "MV" and a dated
    // 008 again, while Media returns to its default "L".
    EXPECT_TRUE(n.Biblio.isEmpty());
    EXPECT_TRUE(n.Tag008.isEmpty());
    EXPECT_EQ(n.Media, u"L"_s);
    EXPECT_EQ(n.id_notice, 0u);
    EXPECT_EQ(n.UserID, 0);
    EXPECT_EQ(n.TitleTri, 0);
    EXPECT_FALSE(n.MainAuthorExists);
    EXPECT_FALSE(n.Active);
    EXPECT_EQ(n.Authors.count() + n.Mats.count() + n.Items.count(), 0);
    EXPECT_EQ(n.AuthorCount + n.MatCount + n.ItemsCount, 0);
    EXPECT_EQ(n.BibLevel, u' ');
    EXPECT_EQ(n.DateNew, later);
    EXPECT_EQ(n.DateMod, later);
    // The template leader is stored without running the setter.
    EXPECT_EQ(n.Leader(), u"xxxxxnam a22yyyyy a 4500"_s);
    // The template leader holds 'a' at position 6 and 'm' at position 7, so SetLeader would have
    // set TypeOfRecord to 'a'; it keeps 'g', and BibLevel stays blank instead of 'm'.
    EXPECT_EQ(n.TypeOfRecord, u'g');

    EXPECT_EQ(n.Lang, u"ger"_s);
    EXPECT_EQ(n.DocType, TDocType::DVD);
    EXPECT_EQ(n.Reviews, QStringList{u"r"_s});
    EXPECT_FALSE(n.LargeDoubling);
    EXPECT_EQ(n.Content008, u"abcd"_s);
    EXPECT_EQ(n.NubError, QStringList{u"kept"_s});
    // The kept errors are cleared before the notice goes out of scope, because a notice destroyed
    // with errors writes an error file into the current directory.
    n.NubError.clear();
}

// Every descriptive text and list of the record is emptied (null, as a new
// one holds), and a list shared with a copy is let go, the copy kept whole.
TEST(CustomNoticeLifecycle, ClearEmptiesEveryTextAndLetsSharedListsGo)
{
    // Member pointers let one loop set and check each text member; a text that Clear must empty is
    // covered only if it is listed here.
    QString TCustomNotice::*const texts[] = {
        &TCustomNotice::ReviewIndex,
        &TCustomNotice::Tag008,
        &TCustomNotice::OvraNumber,
        &TCustomNotice::LangO,
        &TCustomNotice::CDU,
        &TCustomNotice::title,
        &TCustomNotice::Responsability,
        &TCustomNotice::EdNew,
        &TCustomNotice::Edition,
        &TCustomNotice::Collation,
        &TCustomNotice::Bibliography,
        &TCustomNotice::Age,
        &TCustomNotice::Types,
        &TCustomNotice::Code1,
        &TCustomNotice::Code2,
        &TCustomNotice::Code3,
        &TCustomNotice::Periodicity,
        &TCustomNotice::LevelNumber,
        &TCustomNotice::LevelTitle,
        &TCustomNotice::InReview,
        &TCustomNotice::InReviewNumber,
        &TCustomNotice::InReviewPagination,
        &TCustomNotice::Printers,
        &TCustomNotice::Diffusor,
        &TCustomNotice::Realisator,
        &TCustomNotice::Summary,
        &TCustomNotice::Thesis,
        &TCustomNotice::Year,
        &TCustomNotice::Year2,
        &TCustomNotice::Biblio,
        &TCustomNotice::Country,
        &TCustomNotice::BibID,
    };
    QStringList TCustomNotice::*const lists[] = {
        &TCustomNotice::LoadOptions, &TCustomNotice::TextJSON, &TCustomNotice::Title246,
        &TCustomNotice::OtherZones,  &TCustomNotice::Notes,    &TCustomNotice::Content,
        &TCustomNotice::ISBN,        &TCustomNotice::ISSN,
    };
    TCustomNotice n;
    int i = 0;
    // Every text and list gets its own numbered value, so none is null or empty before Clear and a
    // member that Clear skips fails the check below.
    for (QString TCustomNotice::*text : texts)
        n.*text = u"text "_s + QString::number(++i);
    for (QStringList TCustomNotice::*list : lists)
        n.*list = QStringList{u"line "_s + QString::number(++i)};
    n.TextMARC() = QStringList{u"245 10 $a Shared"_s};
    // Shared with copies, as an entry's lines are.
    const QStringList marc = n.TextMARC();
    const QStringList notes = n.Notes;

    n.Clear();

    i = 0;
    for (QString TCustomNotice::*text : texts) {
        SCOPED_TRACE(++i);
        // isNull rather than isEmpty: a cleared text must be a null QString, as a new notice
        // holds, not an empty but non-null one.
        EXPECT_TRUE((n.*text).isNull());
    }
    for (QStringList TCustomNotice::*list : lists)
        EXPECT_TRUE((n.*list).isEmpty());
    EXPECT_TRUE(n.TextMARC().isEmpty());
    EXPECT_EQ(marc, QStringList{u"245 10 $a Shared"_s});
    EXPECT_EQ(notes.size(), 1);
}

TEST(CustomNoticeLifecycle, ErrorsAreSavedUnderTheTimeStampAtDestruction)
{
    // Clears files from earlier runs so that the list afterwards can hold exactly the one file
    // this destruction writes.
    for (const QString &f : errorFiles())
        QFile::remove(f);
    testsupport::FixedClock clock(kMoment);
    {
        // The notice dies at the end of this block while the clock still reads kMoment, which
        // gives the file its name.
        auto n = std::make_unique<TCustomNotice>();
        n->NubError = {u"first"_s, u"deuxième"_s};
    }
    // yy mm dd hh mm ss: the second "mm" is the minutes.
    EXPECT_EQ(errorFiles(), QStringList{u"260307094105errors.txt"_s});
    // Each error is written as UTF-8 and ended by CR LF, so "deuxième" becomes the bytes "deuxi",
    // C3 A8, "me".
    EXPECT_EQ(testsupport::readFile(u"260307094105errors.txt"_s),
              QByteArray("first\r\ndeuxi\xc3\xa8me\r\n"));
    QFile::remove(u"260307094105errors.txt"_s);

    {
        // A notice with record lines but no NubError writes no file when destroyed.
        TCustomNotice n;
        n.TextMARC() = QStringList{u"245 10 $a T"_s};
    }
    EXPECT_TRUE(errorFiles().isEmpty());
}

// Two records that fail in the same second both keep their errors; a link
// planted under the predictable name is not followed, and the errors go to
// the log instead.
TEST(CustomNoticeLifecycle, ErrorFileIsAddedToAndNoLinkIsFollowed)
{
    for (const QString &f : errorFiles())
        QFile::remove(f);
    testsupport::FixedClock clock(kMoment);
    const QString name = u"260307094105errors.txt"_s;
    // Both notices are destroyed within the same fixed second and so target the same name; the
    // expected content shows the second appends to the first.
    for (const QString &error : {u"first record"_s, u"second record"_s}) {
        TCustomNotice n;
        n.NubError = {error};
    }
    EXPECT_EQ(testsupport::readFile(name), QByteArray("first record\r\nsecond record\r\n"));
    QFile::remove(name);

    // A symbolic link takes the error file's name and points at target.txt, whose content must
    // still be "kept" after the next notice is destroyed.
    testsupport::writeFile(u"target.txt"_s, "kept");
    ASSERT_TRUE(QFile::link(u"target.txt"_s, name));
    QStringList logged;
    // The handler is a lambda with no captures so it converts to the QtMessageHandler function
    // pointer; a static pointer is how it reaches the local list.
    static QStringList *sink = nullptr;
    sink = &logged;
    // The previous handler is put back right after the notice's destruction so that later tests
    // log as before.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { sink->append(text); });
    {
        TCustomNotice n;
        n.NubError = {u"third record"_s};
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(testsupport::readFile(u"target.txt"_s), QByteArray("kept"));
    // Exactly one message is expected, naming the refused file and carrying the error it could not
    // hold.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.at(0).contains(name)) << logged.at(0).toStdString();
    EXPECT_TRUE(logged.at(0).contains(u"third record"_s));
    QFile::remove(name);
}

TEST(CustomNoticeLifecycle, SetLeaderReadsTypeAndLevelByPosition)
{
    struct Case
    {
        QString leader;
        QChar type;
        QChar level;
    };
    // Leader position 6 gives TypeOfRecord and position 7 gives BibLevel: "01234cam..." yields 'a'
    // and 'm', "00000njm..." 'j' and 'm'; "00000ng" has seven characters, so only position 6
    // exists and yields 'g'.
    const Case cases[] = {
        {u"01234cam a2200277 i 4500"_s, u'a', u'm'},
        {u"00000njm a22yyyyy i 4500"_s, u'j', u'm'},
        {u"00000nas"_s, u'a', u's'},
        // Too short to hold leader/07 or /06: a blank, never out of range.
        {u"00000ng"_s, u'g', u' '},
        {u"0000"_s, u' ', u' '},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.leader.toStdString());
        TCustomNotice n;
        n.SetLeader(c.leader);
        // Both getters return the leader exactly as given, short ones included, without padding
        // it.
        EXPECT_EQ(n.Leader(), c.leader);
        EXPECT_EQ(n.GetLeader(), c.leader);
        EXPECT_EQ(n.TypeOfRecord, c.type);
        EXPECT_EQ(n.BibLevel, c.level);
    }

    TCustomNotice n;
    n.SetLeader(u"01234cgs a2200277 i 4500"_s);
    // A null leader is ignored: the earlier leader and the type and level read from it stay.
    n.SetLeader(QString());
    EXPECT_EQ(n.Leader(), u"01234cgs a2200277 i 4500"_s);
    EXPECT_EQ(n.TypeOfRecord, u'g');
    EXPECT_EQ(n.BibLevel, u's');
}

// --- parts ---

TEST(CustomNoticeParts, GettersYieldNothingOutsideTheList)
{
    // Each of the three lists holds exactly one entry and no series is added, so -1, 1 and 5 fall
    // outside every list and GetSerie has nothing even at 0.
    TCustomNotice n;
    n.AddAuthor(u"Dupont, Jean"_s, u"aut"_s, {}, u"100"_s, {}, {}, {});
    n.AddMat(u"Art"_s, u"650"_s, {}, {}, {}, {}, {}, {}, {}, {}, 7);
    n.LoadItem(u"$6 B1"_s);
    for (int index : {-1, 1, 5}) {
        EXPECT_EQ(n.GetAuthor(index), nullptr);
        EXPECT_EQ(n.GetMat(index), nullptr);
        EXPECT_EQ(n.GetItems(index), nullptr);
        EXPECT_EQ(n.GetSerie(index), nullptr);
    }
    ASSERT_NE(n.GetAuthor(0), nullptr);
    EXPECT_EQ(n.GetAuthor(0)->Fonction, u"aut"_s);
    ASSERT_NE(n.GetMat(0), nullptr);
    EXPECT_EQ(n.GetMat(0)->Id, 7);
    ASSERT_NE(n.GetItems(0), nullptr);
    EXPECT_EQ(n.GetItems(0)->ItemBarcode, u"B1"_s);
    EXPECT_EQ(n.GetSerie(0), nullptr);
}

TEST(CustomNoticeParts, AddAuthorTidiesTheNameAndFilesArabicArticlesLast)
{
    struct Case
    {
        QString given;
        QString stored;
    };
    // Traced for the first case: one trailing comma is dropped, giving "AL-Hakim, Ahmad", then the
    // "AL-" before the comma moves after the forename, giving "Hakim, Ahmad AL-". The last case
    // shows only one trailing comma goes, and "Alain" stays as given.
    const Case cases[] = {
        {u"AL-Hakim, Ahmad,"_s, u"Hakim, Ahmad AL-"_s},
        {u"  Dupont, Jean, "_s, u"Dupont, Jean"_s},
        {u"El-Said, Omar"_s, u"Said, Omar El-"_s},
        {u"Él-Said, Omar"_s, u"Said, Omar Él-"_s},
        // Without a comma the name is not inverted: the prefix stays.
        {u"AL-Hakim"_s, u"AL-Hakim"_s},
        {u"Alain, Jean"_s, u"Alain, Jean"_s},
        {u"Dupont, Jean,,"_s, u"Dupont, Jean,"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        TCustomNotice n;
        n.AddAuthor(c.given, u"aut"_s, u"P"_s, u"100"_s, u"Oeuvres"_s, u"2"_s, u"ed."_s);
        ASSERT_EQ(n.AuthorCount, 1);
        const TAuthor *a = n.GetAuthor(0);
        ASSERT_NE(a, nullptr);
        // The tidied name is what Name, Marc and the Authors list line all hold; the other
        // arguments are stored unchanged.
        EXPECT_EQ(a->Name, c.stored);
        EXPECT_EQ(a->Marc, c.stored);
        EXPECT_EQ(n.Authors.line(0), c.stored);
        EXPECT_EQ(a->theZone, u"100"_s);
        EXPECT_EQ(a->Types, u"P"_s);
        EXPECT_EQ(a->title, u"Oeuvres"_s);
        EXPECT_EQ(a->volume, u"2"_s);
        EXPECT_EQ(a->mentioncomp, u"ed."_s);
    }
    TCustomNotice n;
    // A null name adds nothing: neither the count nor the list grows.
    n.AddAuthor(QString(), {}, {}, u"100"_s, {}, {}, {});
    EXPECT_EQ(n.AuthorCount, 0);
    EXPECT_EQ(n.Authors.count(), 0);
}

TEST(CustomNoticeParts, AddMatShowsTheNameWhenNoDisplayIsGiven)
{
    TCustomNotice n;
    // The first call passes no display text, so MarcDisplay takes the name "Art"; the second
    // passes "Music -- 1900", which becomes the display while the Mats list line keeps the name.
    n.AddMat(u"Art"_s, u"650"_s, u"History"_s, {}, u"x"_s, {}, {}, {}, u"fre"_s, {}, 3);
    n.AddMat(u"Music"_s, u"650"_s, {}, {}, {}, {}, {}, {}, {}, u"Music -- 1900"_s, 4);
    ASSERT_EQ(n.MatCount, 2);
    EXPECT_EQ(n.GetMat(0)->MarcDisplay, u"Art"_s);
    EXPECT_EQ(n.GetMat(0)->UnderName, u"History"_s);
    EXPECT_EQ(n.GetMat(0)->Lang, u"fre"_s);
    EXPECT_EQ(n.GetMat(1)->MarcDisplay, u"Music -- 1900"_s);
    EXPECT_EQ(n.Mats.line(1), u"Music"_s);
}

TEST(CustomNoticeParts, LoadItemFillsTheCopyAndSkipsBadNumbers)
{
    TCustomNotice n;
    // $a gives the call number and $6 the barcode, which is also the Items list line; "x" after $F
    // is no number, so CopyNumber stays 0.
    n.LoadItem(u"$a 940.5 $6 B12 $F x"_s);
    ASSERT_EQ(n.ItemsCount, 1);
    const TItem *item = n.GetItems(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->CallNumber, u"940.5"_s);
    EXPECT_EQ(item->ItemBarcode, u"B12"_s);
    EXPECT_EQ(item->CopyNumber, 0);
    EXPECT_EQ(n.Items.line(0), u"B12"_s);

    // The price is written with the system locale's decimal separator, so the text matches what
    // LoadItem reads on any machine.
    const QString price = QLocale::system().toString(12.5, 'f', 2);
    // As the checks show: $9 units, $A label, $D location, $F copy number, $K loan period, $V
    // price, $X item class, $b second call number, $o internal note, $p public note, $q note, $r
    // second note; $z is read into none of these.
    n.LoadItem(u"$6 B13 $9 2 vol. $A Lib $D 4 $F 3 $K 14 $V "_s + price +
               u" $X 7 $b R 12 $o int $p pub $q note $r second $z ignored"_s);
    ASSERT_EQ(n.ItemsCount, 2);
    item = n.GetItems(1);
    EXPECT_EQ(item->ItemBarcode, u"B13"_s);
    EXPECT_EQ(item->Units, u"2 vol."_s);
    EXPECT_EQ(item->TagLabel, u"Lib"_s);
    EXPECT_EQ(item->LocationNumber, u"4"_s);
    EXPECT_EQ(item->CopyNumber, 3);
    EXPECT_EQ(item->LoanPeriod, u"14"_s);
    EXPECT_DOUBLE_EQ(item->Price, 12.5);
    EXPECT_EQ(item->ItemClass, 7);
    EXPECT_EQ(item->SecondCallNumber, u"R 12"_s);
    EXPECT_EQ(item->InternalNote, u"int"_s);
    EXPECT_EQ(item->PublicNote, u"pub"_s);
    EXPECT_EQ(item->Note, u"note"_s);
    EXPECT_EQ(item->SecondNote, u"second"_s);

    // "X7" is too short a piece for an item class; "abc" is no price.
    n.LoadItem(u"$V abc $X7"_s);
    item = n.GetItems(2);
    EXPECT_EQ(item->ItemClass, 0);
    EXPECT_DOUBLE_EQ(item->Price, 0);
    // With no $K the loan period keeps its default "28", and the item with unreadable values is
    // still added as the third.
    EXPECT_EQ(item->LoanPeriod, u"28"_s);
    EXPECT_EQ(n.ItemsCount, 3);
}

TEST(CustomNoticeParts, AddItemTakesTheValuesGiven)
{
    TCustomNotice n;
    const QDateTime when(QDate(2020, 5, 6), QTime(7, 8, 9));
    // As the checks show, the copy number 2, price 9.75, class 4, date, barcode "B77", call number
    // "82-3", second call number and internal note "in" are stored as given; the date replaces the
    // clock's creation date.
    n.AddItem(u"lab"_s, u"L1"_s, 2, u"7"_s, 9.75, 4, when, u"B77"_s, u"1 vol."_s, u"82-3"_s,
              u"R DUP"_s, u"n"_s, u"pn"_s, u"sn"_s, u"in"_s);
    ASSERT_EQ(n.ItemsCount, 1);
    const TItem *item = n.GetItems(0);
    EXPECT_EQ(n.Items.line(0), u"B77"_s);
    EXPECT_EQ(item->CallNumber, u"82-3"_s);
    EXPECT_EQ(item->SecondCallNumber, u"R DUP"_s);
    EXPECT_EQ(item->CreationDate, when);
    EXPECT_EQ(item->CopyNumber, 2);
    EXPECT_EQ(item->ItemClass, 4);
    EXPECT_DOUBLE_EQ(item->Price, 9.75);
    EXPECT_EQ(item->InternalNote, u"in"_s);
}

// --- finding and reading fields ---

TEST(CustomNoticeFields, FindLabelFiltersIndicatorsAndStopsPastTheTag)
{
    // The lines are in tag order except the last 245, which comes after 260 so that a search
    // stopping at a greater tag never reaches it.
    const QStringList lines = {
        u"001 123"_s,                // 0
        u"008 200101s2001"_s,        // 1
        u"009 12 $a x"_s,            // 2
        u"100 1  $a Dupont"_s,       // 3
        u"245 14 $a The title"_s,    // 4
        u"245  4 $a Second title"_s, // 5
        u"245 00 $a Third title"_s,  // 6
        u"260    $a Paris"_s,        // 7
        u"245 10 $a After 260"_s,    // 8: past the first greater tag
    };
    struct Case
    {
        QString tag, i1, i2, contain;
        bool found;
        int position;
    };
    const Case cases[] = {
        {u"245"_s, u"1"_s, u"#"_s, {}, true, 4},
        {u"245"_s, {}, u"4"_s, {}, true, 5},
        {u"245"_s, u" "_s, u"4"_s, {}, true, 5},
        {u"245"_s, {}, {}, {}, true, 4},
        {u"245"_s, u"#"_s, u"#"_s, {}, true, 4},
        {u"245"_s, u"0"_s, u"0"_s, {}, true, 6},
        // No line matches: position is the last 245 examined.
        {u"245"_s, u"1"_s, u"0"_s, {}, false, 6},
        {u"008"_s, u"9"_s, u"9"_s, {}, true, 1},
        {u"009"_s, u"9"_s, u"9"_s, {}, false, 2},
        {u"009"_s, u"1"_s, u"2"_s, {}, true, 2},
        // Only the line found is tested for the text.
        {u"245"_s, {}, {}, u"Second"_s, false, 4},
        {u"245"_s, {}, u"4"_s, u"Second"_s, true, 5},
        {u"100"_s, {}, {}, u"Dupont"_s, true, 3},
        {u"500"_s, {}, {}, {}, false, -1},
        {u"010"_s, {}, {}, {}, false, -1},
    };
    TCustomNotice n;
    for (const Case &c : cases) {
        SCOPED_TRACE((c.tag + u'|' + c.i1 + u'|' + c.i2 + u'|' + c.contain).toStdString());
        // Preset to 99 so that each case shows the position FindLabel writes, including -1 for a
        // tag never met.
        int position = 99;
        EXPECT_EQ(n.FindLabel(c.tag, c.i1, c.i2, c.contain, lines, position), c.found);
        EXPECT_EQ(position, c.position);
    }
}

TEST(CustomNoticeFields, ZoneExistsFindsTheFirstLineWithThePrefix)
{
    TCustomNotice n;
    const QString text = u"001 1\r\n049    $a X\r\n650  7 $a Art\r\n650  0 $a B\r\n"_s;
    int line = 99;
    EXPECT_TRUE(n.ZoneExists(u"049"_s, text, line));
    EXPECT_EQ(line, 1);
    EXPECT_TRUE(n.ZoneExists(u"65"_s, text, line));
    EXPECT_EQ(line, 2);
    EXPECT_TRUE(n.ZoneExists(u"650  0"_s, text, line));
    EXPECT_EQ(line, 3);
    EXPECT_FALSE(n.ZoneExists(u"700"_s, text, line));
    EXPECT_EQ(line, -1);
    EXPECT_FALSE(n.ZoneExists(u"001"_s, QString(), line));
    EXPECT_EQ(line, -1);
}

TEST(CustomNoticeFields, ExtractValueFromZone)
{
    struct Case
    {
        QString line;
        QString codes;
        int position;
        QString value;
    };
    // Positions 0 and 1 both give the first $a and 2 and 3 the second, even though only two exist.
    // Final ":", "/" and "," are dropped, yet "Paris ;" keeps its ";". Several codes join values
    // with a blank in the order asked; no codes give the whole text without marks.
    const Case cases[] = {
        {u"245 10 $a One $a Two"_s, u"a"_s, 0, u"One"_s},
        {u"245 10 $a One $a Two"_s, u"a"_s, 1, u"One"_s},
        {u"245 10 $a One $a Two"_s, u"a"_s, 2, u"Two"_s},
        {u"245 10 $a One $a Two"_s, u"a"_s, 3, u"Two"_s},
        {u"245 10 $a Titre :"_s, u"a"_s, 1, u"Titre"_s},
        {u"245 10 $a Titre : $b sous-titre /"_s, u"a"_s, 1, u"Titre"_s},
        {u"245 10 $a Titre : $b sous-titre / $c X"_s, u"b"_s, 1, u"sous-titre"_s},
        {u"245 10 $a Titre : $b sous-titre"_s, u"ab"_s, 1, u"Titre sous-titre"_s},
        {u"245 10 $a Titre : $b sous-titre"_s, u"ba"_s, 1, u"sous-titre Titre"_s},
        {u"260    $a Paris, $b Ed. ;"_s, u"a"_s, 1, u"Paris"_s},
        {u"260    $a Paris ; $b Ed."_s, u"a"_s, 1, u"Paris ;"_s},
        {u"245 10 $a Titre"_s, u"c"_s, 1, QString()},
        {QString(), u"a"_s, 1, QString()},
        {u"245 10 $a Le  titre : $b suite"_s, QString(), 1, u"Le  titre : suite"_s},
        {u"001 12345 "_s, QString(), 1, u"12345"_s},
    };
    TCustomNotice n;
    for (const Case &c : cases) {
        SCOPED_TRACE((c.line + u'|' + c.codes).toStdString() + " " + std::to_string(c.position));
        // The position parameter is 8-bit, hence the cast from the case's int.
        EXPECT_EQ(n.ExtractValueFromZone(c.line, c.codes, quint8(c.position)), c.value);
    }
}

TEST(CustomNoticeFields, ExtractValueFromNotice)
{
    TCustomNotice n;
    n.TextMARC() = QStringList{
        u"LDR 00000nam a2200000 a 4500"_s,
        u"020    $a 2070360024 :"_s,
        u"245 10 $6 880-01"_s,
        u"245 10 $a Le titre / $c X"_s,
        u"246 1  $a Autre ;"_s,
        u"500    $a Note /"_s,
        u"700 1  $a Durand, Paul $4 trl"_s,
        u"700 1  $a Martin, Luc $4 ill"_s,
    };
    int position = -5;
    EXPECT_EQ(n.ExtractValueFromNotice(u"245"_s, u"a"_s, {}, {}, position), u"Le titre"_s);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(n.ExtractValueFromNotice(u"020"_s, u"a"_s, {}, {}, position), u"2070360024"_s);
    EXPECT_EQ(n.ExtractValueFromNotice(u"246"_s, u"a"_s, {}, {}, position), u"Autre"_s);
    EXPECT_EQ(n.ExtractValueFromNotice(u"500"_s, QString(), {}, {}, position), u"Note"_s);
    EXPECT_EQ(n.ExtractValueFromNotice(u"700"_s, u"a"_s, u"4"_s, u"ill"_s, position),
              u"Martin, Luc"_s);
    EXPECT_EQ(position, 7);
    // No 700 has $4 "aut": the result is null and the position stays at 7, while a tag not
    // present, and an empty record, reset it to 0 rather than -1.
    EXPECT_EQ(n.ExtractValueFromNotice(u"700"_s, u"a"_s, u"4"_s, u"aut"_s, position), QString());
    EXPECT_EQ(position, 7);
    EXPECT_EQ(n.ExtractValueFromNotice(u"650"_s, u"a"_s, {}, {}, position), QString());
    EXPECT_EQ(position, 0);

    n.TextMARC().clear();
    position = 3;
    EXPECT_EQ(n.ExtractValueFromNotice(u"245"_s, u"a"_s, {}, {}, position), QString());
    EXPECT_EQ(position, 0);
}

// Several values in one pass are the values asked one at a time: the first
// line of the tag that has one, even when the final ":", ";" or "/" dropped
// leave it empty.
TEST(CustomNoticeFields, ExtractValuesFromNoticeGivesEachValueAsAskedAlone)
{
    TCustomNotice n;
    n.TextMARC() = QStringList{
        u"020    $z 2070360025"_s, u"020    $a 2070360024 :"_s,
        u"245 10 $6 880-01"_s,     u"245 10 $a Le titre / $c X"_s,
        u"260    $a ;"_s,          u"260    $a Paris"_s,
        u"500    $a Note /"_s,     u"830  0 $a Folio ; $v 2"_s,
    };
    // Traced: the first 260 has $a ";", which the dropped ";" leaves empty, so the result is null
    // and "Paris" is never read; $z of 020 comes from the first line though $a comes from the
    // second; 650 is absent and gives null.
    const QStringList values = n.ExtractValuesFromNotice({{u"260"_s, u"a"_s},
                                                          {u"830"_s, u"a"_s},
                                                          {u"020"_s, u"a"_s},
                                                          {u"245"_s, u"a"_s},
                                                          {u"500"_s, QString()},
                                                          {u"650"_s, u"a"_s},
                                                          {u"020"_s, u"z"_s}});
    int position = 0;
    QStringList alone;
    for (const auto &[zone, code] :
         {std::pair{u"260"_s, u"a"_s}, std::pair{u"830"_s, u"a"_s}, std::pair{u"020"_s, u"a"_s},
          std::pair{u"245"_s, u"a"_s}, std::pair{u"500"_s, QString()}, std::pair{u"650"_s, u"a"_s},
          std::pair{u"020"_s, u"z"_s}})
        alone << n.ExtractValueFromNotice(zone, code, {}, {}, position);
    EXPECT_EQ(values, alone);
    EXPECT_EQ(values, (QStringList{QString(), u"Folio"_s, u"2070360024"_s, u"Le titre"_s, u"Note"_s,
                                   QString(), u"2070360025"_s}));
}

// The views are the values of the list form, read where they lie: also of
// other letters, of a value that its final marks make empty (found, so the
// next line of the tag is not read) and of a tag not there.
TEST(CustomNoticeFields, ExtractValuesFromNoticeAsViewsAreTheListsValues)
{
    TCustomNotice n;
    n.TextMARC() = QStringList{
        u"020    $a 2070360024 (br.) :"_s,
        u"245 10 $a Ελληνικά : $b Zürich /"_s,
        u"260    $a /"_s,
        u"260    $a ;"_s,
        u"260    $a [Genève]"_s,
        u"490 0  $a"_s,
        u"830  0 $a Folio ; $v 2"_s,
    };
    // The views point into the notice's own lines, so they stay readable only while TextMARC is
    // left unchanged.
    std::array<QStringView, 6> views;
    n.ExtractValuesFromNotice({{u"260", u'a'},
                               {u"830", u'a'},
                               {u"020", u'a'},
                               {u"245", u'b'},
                               {u"490", u'a'},
                               {u"650", u'a'}},
                              views);
    const QStringList values = n.ExtractValuesFromNotice({{u"260"_s, u"a"_s},
                                                          {u"830"_s, u"a"_s},
                                                          {u"020"_s, u"a"_s},
                                                          {u"245"_s, u"b"_s},
                                                          {u"490"_s, u"a"_s},
                                                          {u"650"_s, u"a"_s}});
    ASSERT_EQ(values.size(), qsizetype(views.size()));
    for (size_t i = 0; i < views.size(); ++i)
        EXPECT_EQ(views[i].toString(), values.at(qsizetype(i))) << i;
    EXPECT_EQ(views[1], u"Folio");
    // "Zürich /" is read without its final "/" and blank, though the view is still a slice of the
    // stored line.
    EXPECT_EQ(views[3], u"Zürich");
}

TEST(CustomNoticeFields, LocateEditionPrefers264)
{
    TCustomNotice n;
    // With a 264 present its $b is used, "Ed. B :" losing its final ":"; with only a 260, its
    // "Gallimard," loses the final comma; a 264 without $b gives null.
    n.TextMARC() =
        QStringList{u"260    $a Paris : $b Gallimard,"_s, u"264  1 $a Lyon : $b Ed. B :"_s};
    EXPECT_EQ(n.LocateEdition(), u"Ed. B"_s);
    n.TextMARC() = QStringList{u"260    $a Paris : $b Gallimard, $c 2001"_s};
    EXPECT_EQ(n.LocateEdition(), u"Gallimard"_s);
    n.TextMARC() = QStringList{u"264  1 $a Lyon"_s};
    EXPECT_EQ(n.LocateEdition(), QString());
}

TEST(CustomNoticeFields, LocateEditionPlace)
{
    // The place is the text before " :" or ",", with brackets removed; a line that still carries
    // its tag and mark gives "Lyon", and a null edition gives null.
    const struct
    {
        QString edition;
        QString place;
    } cases[] = {
        {u"Paris : Gallimard, 2001"_s, u"Paris"_s},
        {u"[Paris] : Gallimard"_s, u"Paris"_s},
        {u"Paris, 2001"_s, u"Paris"_s},
        {u"New York : Knopf"_s, u"New"_s},
        {u"St. Louis : Mosby"_s, u"St. Louis"_s},
        {u"264    $a Lyon : Ed. B"_s, u"Lyon"_s},
        {u"Genève"_s, u"Genève"_s},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edition.toStdString());
        TCustomNotice n;
        n.Edition = c.edition;
        EXPECT_EQ(n.LocateEditionPlace(), c.place);
    }
}

TEST(CustomNoticeFields, ExtractReviewNameTakesTheFirstHostEntry)
{
    TCustomNotice n;
    // The "773 0" line is passed over, and the first 773 with first indicator 1 gives its $t
    // without the $g; the same text is stored in ReviewIndex, which goes back to null when no such
    // line exists.
    n.TextMARC() =
        QStringList{u"245 10 $a Art"_s, u"773 0  $t Other"_s,
                    u"773 1  $t Revue d'art $g 12 (2001), p. 3"_s, u"773 1  $t Second"_s};
    EXPECT_EQ(n.ExtractReviewName(), u"Revue d'art"_s);
    EXPECT_EQ(n.ReviewIndex, u"Revue d'art"_s);
    n.TextMARC() = QStringList{u"773 1  $t Sans numéro"_s};
    EXPECT_EQ(n.ExtractReviewName(), u"Sans numéro"_s);
    n.TextMARC() = QStringList{u"773 0  $t Other"_s};
    EXPECT_EQ(n.ExtractReviewName(), QString());
    EXPECT_EQ(n.ReviewIndex, QString());
}

TEST(CustomNoticeFields, IsSorted)
{
    TCustomNotice n;
    const struct
    {
        QStringList lines;
        bool sorted;
    } cases[] = {
        {{}, true},
        {{u" "_s, QString()}, true},
        {{u"001 1"_s, u"009 x"_s, u"010 y"_s, u"245 10 $a T"_s, u"245 00 $a U"_s}, true},
        {{u"245 10 $a T"_s, u"100 1  $a A"_s}, false},
        {{u"100 1  $a A"_s, QString(), u"245 10 $a T"_s}, true},
        {{u"245 10 $a T"_s, QString(), u"100 1  $a A"_s}, false},
        // Blank lines out of order are still in order.
        {{u" "_s, u"\t"_s, u"\r\n"_s}, true},
        {{u" "_s, u"\t"_s, u"001 x"_s}, false},
        // A tag shorter than three characters is before the tags it begins.
        {{u"1"_s, u"10"_s, u"100"_s, u"100 1"_s}, true},
        {{u"10"_s, u"1"_s}, false},
        {{u"1a"_s, u"1A"_s}, false},
        {{u"00"_s, u"0"_s, u"001"_s}, false},
        // Tags compare by code unit: a surrogate is below U+FFFF.
        {{u"\xE9\xE9"_s, u"\U0001F600"_s, u"\uFFFF"_s}, true},
        {{u"\uFFFF"_s, u"\U0001F600"_s}, false},
        {{u"a\U0001F600"_s, u"a\U0001F601"_s, u"a\uFFFE"_s}, true},
    };
    // Null lines are passed over, so "245", null, "100" is still found out of order.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines.join(u'|').toUtf8().toStdString());
        EXPECT_EQ(n.isSorted(c.lines), c.sorted);
    }
}

// --- changing fields ---

TEST(CustomNoticeEdit, AddFieldsComparesWholeLines)
{
    // The new line is tag, blank, both indicators, blank and value, with runs of blanks collapsed:
    // "$a Art" is added because only an equal whole line counts as present, and "$a  Art" then
    // collapses to that same line and is not added again.
    TCustomNotice n;
    QStringList s = {u"650  7 $a Art history"_s};
    n.AddFields(s, u"650"_s, u" "_s, u"7"_s, u"$a Art"_s);
    EXPECT_EQ(s, (QStringList{u"650  7 $a Art history"_s, u"650  7 $a Art"_s}));
    n.AddFields(s, u"650"_s, u" "_s, u"7"_s, u"$a  Art"_s);
    EXPECT_EQ(s.size(), 2);
    // A value that is only a mark, with or without trailing blanks, adds no line.
    n.AddFields(s, u"500"_s, u" "_s, u" "_s, u"$a"_s);
    n.AddFields(s, u"500"_s, u" "_s, u" "_s, u"$a    "_s);
    EXPECT_EQ(s.size(), 2);
    n.AddFields(s, u"500"_s, u" "_s, u" "_s, u"$a Note   de   bas"_s);
    EXPECT_EQ(s.last(), u"500    $a Note de bas"_s);
    n.AddFields(s, u"500"_s, u" "_s, u" "_s, u"$a Note de bas"_s);
    EXPECT_EQ(s.size(), 3);
}

TEST(CustomNoticeEdit, DeleteZoneWalksBackFromTheEnd)
{
    const QString text =
        u"100 1  $a A\r\n650  7 $a B\r\n650  0 $a C\r\n651  7 $a D\r\n700 1  $a E\r\n"_s;
    const struct
    {
        QString zone, i1, i2;
        QString remaining;
    } cases[] = {
        {u"650"_s, {}, {}, u"100 1  $a A\r\n651  7 $a D\r\n700 1  $a E\r\n"_s},
        {u"650"_s, {}, u"7"_s, u"100 1  $a A\r\n650  0 $a C\r\n651  7 $a D\r\n700 1  $a E\r\n"_s},
        {u"650"_s, u" "_s, u"0"_s,
         u"100 1  $a A\r\n650  7 $a B\r\n651  7 $a D\r\n700 1  $a E\r\n"_s},
        {u"65"_s, {}, u"7"_s, u"100 1  $a A\r\n650  0 $a C\r\n700 1  $a E\r\n"_s},
        {u"700"_s, u"1"_s, {}, u"100 1  $a A\r\n650  7 $a B\r\n650  0 $a C\r\n651  7 $a D\r\n"_s},
        {u"500"_s, {}, {}, text},
    };
    // Each case starts from the same text: empty indicators take both 650s, "65" as a prefix takes
    // 650 and 651 with second indicator 7, and a tag not present leaves the text as it was.
    TCustomNotice n;
    for (const auto &c : cases) {
        SCOPED_TRACE((c.zone + u'|' + c.i1 + u'|' + c.i2).toStdString());
        QString source = text;
        n.DeleteZone(c.zone, c.i1, c.i2, source);
        EXPECT_EQ(source, c.remaining);
    }
    // The walk stops at the first smaller tag: an unsorted 650 before it stays.
    QString unsorted = u"650  7 $a X\r\n100 1  $a A\r\n650  7 $a Y\r\n"_s;
    n.DeleteZone(u"650"_s, {}, {}, unsorted);
    EXPECT_EQ(unsorted, u"650  7 $a X\r\n100 1  $a A\r\n"_s);
}

TEST(CustomNoticeEdit, ReplaceSubfield)
{
    const struct
    {
        QString line, mark, value, result;
    } cases[] = {
        {u"245 10 $a Old : $b sub"_s, u"$a"_s, u"New :"_s, u"245 10 $a New : $b sub"_s},
        {u"245 10 $a Title $c Old"_s, u"$c"_s, u"New"_s, u"245 10 $a Title $c New"_s},
        {u"245 10 $a Title"_s, u"$c"_s, u"New"_s, u"245 10 $a Title"_s},
    };
    // The value after the mark is replaced up to the blank before the next mark; a mark not in the
    // line returns the line unchanged.
    TCustomNotice n;
    for (const auto &c : cases) {
        SCOPED_TRACE((c.line + u'|' + c.mark).toStdString());
        EXPECT_EQ(n.ReplaceSubfield(c.line, c.mark, c.value), c.result);
    }
}

TEST(CustomNoticeEdit, DeleteSubfieldSTR)
{
    const struct
    {
        QString codes, value, result;
    } cases[] = {
        {u"0"_s, u"$a Name, $b II $0 X"_s, u"$a Name, $b II"_s},
        {u"a"_s, u"$a Only"_s, QString()},
        {u"ab"_s, u"$a One $b Two"_s, QString()},
        {u"9"_s, u"$a Untouched  $b x "_s, u"$a Untouched  $b x "_s},
        {u"a"_s, u"$a First $b Second"_s, u"$b Second"_s},
        {u"b2"_s, u"$a Art $2 rameau $b x"_s, u"$a Art"_s},
        // The colon that announced the next subfield stays in front of it.
        {u"b"_s, u"$a Title $b sub : $c Other"_s, u"$a Title : $c Other"_s},
        {u"b"_s, u"$a Title : $b sub : $c Other"_s, u"$a Title : $c Other"_s},
        {u"a"_s, u"$a Lead : $b Rest"_s, u"$b Rest"_s},
    };
    // Every code listed is removed wherever it stands; a value with nothing left becomes null, and
    // one with no listed code comes back exactly as given, double and trailing blanks included.
    TCustomNotice n;
    for (const auto &c : cases) {
        SCOPED_TRACE((c.codes + u'|' + c.value).toStdString());
        EXPECT_EQ(n.DeleteSubfieldSTR(c.codes, c.value), c.result);
    }
}

TEST(CustomNoticeEdit, DeleteSubfieldWorksOnEveryLineOfTheTag)
{
    TCustomNotice n;
    QStringList s = {u"600 14 $a Hugo, Victor $0 id1"_s, u"650  7 $a Art $0 id2 $2 ram"_s,
                     u"650  7 $a Music $2 ram"_s};
    // Only the 650 lines lose $0 and $2, each of them and not just the first; the 600 keeps its
    // $0.
    n.DeleteSubfield(u"650"_s, u"02"_s, s);
    EXPECT_EQ(s, (QStringList{u"600 14 $a Hugo, Victor $0 id1"_s, u"650  7 $a Art"_s,
                              u"650  7 $a Music"_s}));
}
