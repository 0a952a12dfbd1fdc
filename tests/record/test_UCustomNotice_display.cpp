// Descriptive fields of the record object: MARC text to fields and back, the
// 008 built from them, the ISBD text and the host-item entry.

#include "record/UCustomNotice.h"

#include "platform/RtlText.h"
#include "support/HostileInputs.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Leader used by fillDisplayRecord; as LeaderLineIsTakenOut shows, position 6 feeds TypeOfRecord
// and position 7 feeds BibLevel, so this one gives 'a' and 'm'.
const QString kLeader = u"00000nam a2200000 a 4500"_s;

// 008 whose date entered is left blank.
QString blankDated008()
{
    // Forty characters: blanks at 0-5, date type 's' at 6, "1998" at 7-10, blank second year at
    // 11-14, "fr" at 15-16, "fre" at 35-37 and 'd' at 39.
    return u"      s1998    fr            000 0 fre d"_s;
}

TEST(LoadNoticeFromMarc, LeaderLineIsTakenOut)
{
    // Both prefixes are accepted. The leader line is removed from the stored MARC text, so only
    // the 001 line remains afterwards.
    for (const QString &ldr : {u"LDR: "_s, u"LDR "_s}) {
        SCOPED_TRACE(ldr.toStdString());
        TCustomNotice n;
        n.setTextMARC({ldr + u"00000cas a2200000 a 4500"_s, u"001 12"_s});
        EXPECT_EQ(n.Leader(), u"00000cas a2200000 a 4500"_s);
        EXPECT_EQ(n.TypeOfRecord, u'a');
        EXPECT_EQ(n.BibLevel, u's');
        EXPECT_EQ(n.TextMARC(), QStringList{u"001 12"_s});
    }
}

// With no LDR line in the text, the leader set beforehand is kept, and type 'g' and level 'm' are
// still read from its positions 6 and 7.
TEST(LoadNoticeFromMarc, LeaderSetBeforeStaysWithoutLeaderLine)
{
    TCustomNotice n;
    n.SetLeader(u"00000ngm a2200000 a 4500"_s);
    n.setTextMARC({u"245 00 $a Film"_s});
    EXPECT_EQ(n.Leader(), u"00000ngm a2200000 a 4500"_s);
    EXPECT_EQ(n.TypeOfRecord, u'g');
    EXPECT_EQ(n.BibLevel, u'm');
}

// In HTML display format setTextMARC stores no MARC lines and parses no fields, so the title stays
// empty as well.
TEST(LoadNoticeFromMarc, NothingInHtmlDisplayFormat)
{
    TCustomNotice n;
    n.DisplayFormat = TFormat::HTML;
    n.setTextMARC({u"245 00 $a Titre"_s});
    EXPECT_TRUE(n.TextMARC().isEmpty());
    EXPECT_TRUE(n.title.isEmpty());
}

// An "ocm" prefix is dropped together with the leading zeros after it ("ocm045" gives "45"). A
// value without that prefix is kept whole, zeros included ("000").
TEST(LoadNoticeFromMarc, ControlNumber)
{
    const struct
    {
        QString line;
        QString bibId;
    } cases[] = {{u"001 ocm045"_s, u"45"_s}, {u"001 abc"_s, u"abc"_s}, {u"001 000"_s, u"000"_s}};
    for (const auto &c : cases) {
        TCustomNotice n;
        n.setTextMARC({c.line, u"245 00 $a T"_s});
        EXPECT_EQ(n.BibID, c.bibId) << c.line.toStdString();
    }
}

// Even though the value begins with six blanks, the 008 is read by position: Year from 7-10, Year2
// from 11-14, Country from 15-16 and Lang from 35-37.
TEST(LoadNoticeFromMarc, FixedDataIsReadByPositionEvenWhenItBeginsWithBlanks)
{
    TCustomNotice n;
    n.setTextMARC({u"008 "_s + blankDated008()});
    EXPECT_EQ(n.Year, u"1998"_s);
    EXPECT_EQ(n.Year2, u"    "_s);
    EXPECT_EQ(n.Country, u"fr"_s);
    EXPECT_EQ(n.Lang, u"fre"_s);
    EXPECT_EQ(n.Tag008, blankDated008());

    // trailing blanks lost on the way: padded back to 40
    TCustomNotice m;
    // This 008 is only 38 characters long. Padding it to 40 leaves position 21, SerialType, as a
    // blank.
    m.setTextMARC({u"008 850101s1985    gw a          000 0 ger"_s});
    EXPECT_EQ(m.Tag008.size(), 40);
    EXPECT_EQ(m.Lang, u"ger"_s);
    EXPECT_EQ(m.Country, u"gw"_s);
    EXPECT_EQ(m.SerialType, u' ');

    TCustomNotice p;
    // Here position 21 holds 'p', and the second date "9999" sits at 11-14.
    p.setTextMARC({u"008 850101c19859999fr mr p       0   a0fre d"_s});
    EXPECT_EQ(p.SerialType, u'p');
    EXPECT_EQ(p.Year2, u"9999"_s);
}

TEST(LoadNoticeFromMarc, IdentifiersAndLanguages)
{
    TCustomNotice n;
    // ISBNs keep only their digits: "2-07-036002-4 (br.) : 5 EUR" gives "2070360024". Empty 020
    // and 022 fields are dropped, and the ISSN loses its "ISSN " prefix. LangO takes the first $h,
    // and only "(FR)42" ends up in OvraNumber.
    n.setTextMARC({u"020    $a 2-07-036002-4 (br.) : 5 EUR"_s,
                   u"020    $a ISBN 978.2.07.036002.1"_s, u"020    $z"_s,
                   u"022    $a ISSN 0395-2037"_s, u"022    $a"_s,
                   u"035    $a (OCoLC)123456789012345678901234"_s, u"035    $a (FR)42"_s,
                   u"041 1  $a fre $h eng $h ger"_s, u"980 2  $a 82-3"_s, u"980 1  $a 99"_s});
    EXPECT_EQ(n.ISBN, (QStringList{u"2070360024"_s, u"9782070360021"_s}));
    EXPECT_EQ(n.ISSN, QStringList{u"0395-2037"_s});
    EXPECT_EQ(n.OvraNumber, u"(FR)42"_s);
    EXPECT_EQ(n.LangO, u"eng"_s);
    // CDU keeps the 980 with first indicator 2, not the later one with indicator 1. None of these
    // tags reach OtherZones.
    EXPECT_EQ(n.CDU, u"82-3"_s);
    EXPECT_TRUE(n.OtherZones.isEmpty());
}

TEST(LoadNoticeFromMarc, TitleStatement)
{
    const struct
    {
        QString line;
        QString title;
        QString responsability;
        QString levelNumber;
        QString levelTitle;
        // Expected value of TitleTri for each case; with a digit as second indicator it equals
        // that digit.
        int tri;
    } cases[] = {
        {u"245 10 $a Titre. $n 2, $p Suite / $c X"_s, u"Titre."_s, u"X"_s, u"2"_s, u"Suite"_s, 0},
        {u"245 1  $a Titre /"_s, u"Titre"_s, QString(), QString(), QString(), 1},
        {u"245 14 $a Les misérables : $b roman / $c Victor Hugo ; préf. de X"_s,
         u"Les misérables : roman"_s, u"Victor Hugo ; préf. de X"_s, QString(), QString(), 4},
        {u"245 10 <<Les>> $a Les mots"_s, u"Les mots"_s, QString(), QString(), QString(), 0},
        {u"245 00 $a Annales : $n 3 $p Actes / $c $a Société"_s, u"Annales"_s, u"Société"_s, u"3"_s,
         u"Actes"_s, 0},
        {u"245 00"_s, u"---"_s, QString(), QString(), QString(), 0},
        {u"245 10 $c X $a Titre"_s, u"Titre"_s, QString(), QString(), QString(), 0},
        {u"245 10 Titre sans sous-zone"_s, u"Titre sans sous-zone"_s, QString(), QString(),
         QString(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        TCustomNotice n;
        n.setTextMARC({c.line});
        EXPECT_EQ(n.title, c.title);
        EXPECT_EQ(n.Responsability, c.responsability);
        EXPECT_EQ(n.LevelNumber, c.levelNumber);
        EXPECT_EQ(n.LevelTitle, c.levelTitle);
        EXPECT_EQ(n.TitleTri, c.tri);
    }
}

TEST(LoadNoticeFromMarc, DescriptionNotesAndHostItem)
{
    TCustomNotice n;
    // The two identical 500 notes collapse into one, and the 525 is appended to it after ". - ".
    // In the 300, the foot mark "8'" becomes "8°" and subfield marks are removed. The '?' in the
    // 520 becomes a blank.
    n.setTextMARC({u"246 31 $a Autre titre"_s, u"250    $a 2e éd."_s,
                   u"300    $a 350 p. : $b ill. ; $c 8' + $e 1 CD"_s, u"362 0  $a 1990-"_s,
                   u"500    $a Note une"_s, u"500    $a Note une"_s, u"525    $a Supplément"_s,
                   u"502    $a Thèse : Lettres : Paris 4 : 1990"_s,
                   u"504    $a Bibliogr. p. 300-310"_s, u"505 0  $a Ch. 1"_s, u"505 0  $a Ch. 2"_s,
                   u"520    $a Résumé? long"_s, u"580    $a In : Revue X"_s,
                   u"773 0  $t Revue X $g 1998"_s, u"010    $a 12345"_s,
                   u"856 40 $u http://example.org"_s});
    EXPECT_EQ(n.Title246, QStringList{u"Autre titre"_s});
    EXPECT_EQ(n.EdNew, u"2e éd."_s);
    EXPECT_EQ(n.Collation, u"350 p. : ill. ; 8° + 1 CD"_s);
    EXPECT_EQ(n.Periodicity, u"1990-"_s);
    EXPECT_EQ(n.Notes, QStringList{u"Note une. - Supplément"_s});
    EXPECT_EQ(n.Thesis, u"Thèse : Lettres : Paris 4 : 1990"_s);
    EXPECT_EQ(n.Bibliography, u"Bibliogr. p. 300-310"_s);
    EXPECT_EQ(n.Content, (QStringList{u"Ch. 1"_s, u"Ch. 2"_s}));
    EXPECT_EQ(n.Summary, u"Résumé  long"_s);
    EXPECT_EQ(n.InReview, u"In : Revue X"_s);
    EXPECT_EQ(n.ReviewIndex, u"Revue X $g 1998"_s);
    // Tags not handled (010, 856) are kept verbatim, in order, in OtherZones.
    EXPECT_EQ(n.OtherZones, (QStringList{u"010    $a 12345"_s, u"856 40 $u http://example.org"_s}));
}

TEST(LoadNoticeFromMarc, PublicationStatementChoice)
{
    const struct
    {
        QStringList lines;
        QString edition;
    } cases[] = {
        // the last 260 wins
        {{u"260    $a Paris : $b Seuil, $c 1990"_s, u"260    $a Lyon : $b X, $c 1991"_s},
         u"Lyon : X, 1991"_s},
        // a copyright date after the publication does not replace it
        {{u"264  1 $a Paris : $b Seuil, $c 2015"_s, u"264  4 $c ©2015"_s},
         u"Paris : Seuil, 2015"_s},
        {{u"264  4 $c ©2015"_s, u"264  1 $a Paris : $b Seuil, $c 2015"_s},
         u"Paris : Seuil, 2015"_s},
        {{u"260    $a Paris : $b Seuil, $c 1990"_s, u"264  4 $c ©2015"_s},
         u"Paris : Seuil, 1990"_s},
        {{u"264  2 $a Lyon : $b Diffuseur"_s, u"264  4 $c ©2015"_s}, u"Lyon : Diffuseur"_s},
        {{u"264  1 $a Paris : $b A"_s, u"264  1 $a Lyon : $b B"_s}, u"Lyon : B"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines.join(u" | "_s).toStdString());
        TCustomNotice n;
        n.setTextMARC(c.lines);
        EXPECT_EQ(n.Edition, c.edition);
    }
}

TEST(LoadNoticeFromMarc, Series)
{
    TCustomNotice n;
    // The 830 pairs with the 490 indicator-1 field just before it. The second "Folio" 490 adds no
    // series, so "Autre" is series 1.
    n.setTextMARC({u"490 1  $a Folio ; $v 123"_s, u"830  0 $a Folio (Paris) ; $v 123"_s,
                   u"490 0  $a Folio ; $v 124"_s, u"490 0  $a Autre"_s});
    ASSERT_EQ(n.SerieCount, 2);
    const TSerie *a = n.GetSerie(0);
    EXPECT_EQ(a->Name490, u"Folio"_s);
    EXPECT_EQ(a->NumberString, u"123"_s);
    EXPECT_EQ(a->Name830, u"Folio (Paris)"_s);
    EXPECT_EQ(a->NumberInt, u"123"_s);
    // Tri comes from the second indicator of the paired 830.
    EXPECT_EQ(a->Tri, u"0"_s);
    EXPECT_EQ(n.GetSerie(1)->Name490, u"Autre"_s);

    TCustomNotice lone;
    // An 830 without any 490 still makes one series. Its Name490 is rebuilt as "name ; number".
    lone.setTextMARC({u"830  4 $a The series ; $v 7"_s});
    ASSERT_EQ(lone.SerieCount, 1);
    EXPECT_EQ(lone.GetSerie(0)->Name490, u"The series ; 7"_s);
    EXPECT_EQ(lone.GetSerie(0)->Name830, u"The series"_s);
    EXPECT_EQ(lone.GetSerie(0)->NumberInt, u"7"_s);
    EXPECT_EQ(lone.GetSerie(0)->Tri, u"4"_s);
}

TEST(LoadNoticeFromMarc, AuthorsAndSubjects)
{
    TCustomNotice n;
    n.Lang = u"fre"_s;
    // Six name lines (100, 110, 111, 130, 700, 800) become authors, and the 650 and 651 become
    // subjects. $e, $0, $6, $4 and $2 are left out of the stored Marc text, and the author type
    // follows the tag family.
    n.setTextMARC({u"008 "_s + blankDated008(),
                   u"100 1  $a Hugo, Victor, $d 1802-1885 $e auteur $0 (IdRef)123"_s,
                   u"110 2  $6 880-01 $a Unesco $4 pbl"_s, u"111 2  $a Congrès $2 rameau"_s,
                   u"130 0  $a Bible"_s, u"650  7 $a Histoire $x 20e siècle $z France $2 ovra"_s,
                   u"651  0 $a Paris $v Guides"_s, u"700 1  $a Dupont, Jean"_s,
                   u"800 1  $a Serie, Auteur"_s});
    ASSERT_EQ(n.AuthorCount, 6);
    const TAuthor *hugo = n.GetAuthor(0);
    EXPECT_EQ(hugo->Marc, u"$a Hugo, Victor, $d 1802-1885"_s);
    EXPECT_EQ(hugo->Name, u"Hugo, Victor, 1802-1885"_s);
    EXPECT_EQ(hugo->Fonction, u"auteur"_s);
    EXPECT_EQ(hugo->Types, u"Personne"_s);
    EXPECT_EQ(hugo->theZone, u"100"_s);
    EXPECT_EQ(n.GetAuthor(1)->Marc, u"$a Unesco"_s);
    EXPECT_EQ(n.GetAuthor(1)->Types, u"Collectivité"_s);
    EXPECT_EQ(n.GetAuthor(2)->Types, u"Congrès"_s);
    EXPECT_EQ(n.GetAuthor(2)->Marc, u"$a Congrès"_s);
    EXPECT_EQ(n.GetAuthor(3)->Types, u"Authority"_s);
    // Authors.line(i) holds the display name of author i, here the 700.
    EXPECT_EQ(n.Authors.line(4), u"Dupont, Jean"_s);
    EXPECT_FALSE(n.MainAuthorExists); // the last name line decides

    ASSERT_EQ(n.MatCount, 2);
    // Subject names join their subfields with " - ". MarcDisplay keeps the full field, $2
    // included, and Lang follows the record language.
    EXPECT_EQ(n.GetMat(0)->Name, u"Histoire - 20e siècle - France"_s);
    EXPECT_EQ(n.GetMat(0)->MarcDisplay, u"$a Histoire $x 20e siècle $z France $2 ovra"_s);
    EXPECT_EQ(n.GetMat(0)->theZone, u"650"_s);
    EXPECT_EQ(n.GetMat(0)->Lang, u"fre"_s);
    EXPECT_EQ(n.GetMat(0)->Types, u"M"_s);
    EXPECT_EQ(n.GetMat(1)->Name, u"Paris - Guides"_s);
}

// A name field loses its authority number, relator and source subfields and
// what stands before its "$a"; its "$e" is the function.
TEST(LoadNoticeFromMarc, NameFieldsSubfields)
{
    const struct
    {
        QString line;
        QString marc;
        QString name;
        QString function;
    } cases[] = {
        {u"700 1  $0 123 $a Name, A $e ill. $4 ill"_s, u"$a Name, A"_s, u"Name, A"_s,
         u"ill. $4 ill"_s},
        {u"710 2  Body without subfields"_s, u"Body without subfields"_s,
         u"Body without subfields"_s, QString()},
        {u"700 1  $a Name $e"_s, u"$a Name"_s, u"Name"_s, QString()},
        {u"700 1  $3 part $a Name $2 source"_s, u"$a Name"_s, u"Name"_s, QString()},
        {u"100 1  $a Name : $4 aut $d 1900"_s, u"$a Name : $d 1900"_s, u"Name : 1900"_s, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        TCustomNotice n;
        n.setTextMARC({c.line});
        ASSERT_EQ(n.AuthorCount, 1);
        EXPECT_EQ(n.GetAuthor(0)->Marc, c.marc);
        EXPECT_EQ(n.GetAuthor(0)->Name, c.name);
        EXPECT_EQ(n.GetAuthor(0)->Fonction, c.function);
    }
}

TEST(LoadNoticeFromMarc, DocumentKindFromTheLeader)
{
    const struct
    {
        QString leader;
        QString f008;
        TDocType kind;
    } cases[] = {
        {u"00000nam a2200000 a 4500"_s, QString(), TDocType::LIV},
        {u"00000nas a2200000 a 4500"_s, u"850101c19859999fr mr p       0   a0fre d"_s,
         TDocType::PER},
        {u"00000nas a2200000 a 4500"_s, u"850101c19859999fr mr m       0   a0fre d"_s,
         TDocType::COL},
        {u"00000naa a2200000 a 4500"_s, QString(), TDocType::ART},
        {u"00000nac a2200000 a 4500"_s, QString(), TDocType::KAM},
    };
    for (const auto &c : cases) {
        TCustomNotice n;
        // Starting from KAM, each case shows which kind the leader and 008 lead to.
        n.DocType = TDocType::KAM;
        QStringList lines{u"LDR "_s + c.leader};
        if (!c.f008.isEmpty())
            lines.append(u"008 "_s + c.f008);
        n.setTextMARC(lines);
        EXPECT_EQ(n.DocType, c.kind) << c.leader.toStdString();
    }
}

// ---------------------------------------------------------------------------

TEST(LoadMarcFromNotice, AuthorsTitleAndRelators)
{
    TCustomNotice n;
    n.Lang = u"fre"_s;
    // Although Dupont is given tag 700, the output writes him as 100 and turns Durand's 100 into
    // 700. The relator code is added as $4.
    n.AddAuthor(u"Dupont, Jean"_s, u"aut"_s, u"Personne"_s, u"700"_s, QString(), QString(),
                QString());
    n.AddAuthor(u"Durand, Paul"_s, u"ill"_s, u"Personne"_s, u"100"_s, QString(), QString(),
                QString());
    n.AddAuthor(u"Unesco"_s, QString(), u"Collectivité"_s, u"710"_s, QString(), QString(),
                QString());
    n.title = u"Les misérables : roman"_s;
    n.Responsability = u"Jean Dupont"_s;
    n.LoadMarcFromNotice();
    // The title is split at " : " into $a and $b, and the responsibility follows as "/ $c". The
    // first indicator is 1 because a 100 exists, and 4 is the nonfiling count the test expects for
    // "Les ".
    EXPECT_EQ(n.TextMARC(), (QStringList{
                                u"100 1  $a Dupont, Jean $4 aut"_s,
                                u"700 1  $a Durand, Paul $4 ill"_s,
                                u"710 2  $a Unesco"_s,
                                u"245 14 $a Les misérables : $b roman / $c Jean Dupont"_s,
                            }));
    EXPECT_EQ(n.TitleTri, 4);
}

TEST(LoadMarcFromNotice, EveryDescriptiveField)
{
    // The clock is fixed because the 520 $9 carries the current month and year, which come out as
    // "03.2024".
    testsupport::FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    TCustomNotice n;
    n.Lang = u"eng"_s;
    n.LangO = u"fre"_s;
    n.ISBN = {u"2-07-036002-4"_s};
    n.ISSN = {u"ISSN 0395-2037"_s};
    n.OvraNumber = u"(FR)42"_s;
    n.title = u"Title = Titre"_s;
    n.EdNew = u"2nd ed."_s;
    n.Edition = u"London : © Penguin, 1990"_s;
    n.Collation = u"350 p. : ill. ; 24 cm + 1 CD"_s;
    n.Periodicity = u"1990-"_s;
    n.AddSerie(u"Classics ; 12"_s, QString(), QString(), QString(), QString(), QString(), true);
    n.Notes = {u"Note one. - Biogr. p. 3. - Index. Bibliogr"_s};
    n.Thesis = u"Thesis"_s;
    n.Content = {u"Ch. 1"_s};
    n.Summary = u"A summary"_s;
    n.LocationCode = u"BIB"_s;
    n.ReviewIndex = u"Review"_s;
    n.InReview = u"In : Review, 1990. - Bibliogr. p. 5"_s;
    n.AddMat(u"History"_s, u"650"_s, {}, {}, {}, {}, u"M"_s, {}, {}, u"$a History $x 1900"_s, -1);
    n.AddMat(u"Paris"_s, u"651"_s, {}, {}, {}, {}, u"M"_s, {}, {}, {}, -1);
    n.OtherZones = {u"010    $a 12345"_s, u"856 40 $u http://example.org/.. -x"_s};
    n.LoadMarcFromNotice();
    // The expected lines show several steps. Hyphens and the "ISSN " prefix are removed. The "©"
    // is dropped from the 264. Note parts are split at ". - ", and parts starting "Biogr." or
    // "Index" become 504. The 520 gets LocationCode plus month.year. The parallel title after " =
    // " becomes a 246, written last.
    EXPECT_EQ(n.TextMARC(), (QStringList{
                                u"020    $a 2070360024"_s,
                                u"022    $a 0395-2037"_s,
                                u"041  1 $a eng $h fre"_s,
                                u"035    $a (FR)42"_s,
                                u"245 00 $a Title = Titre"_s,
                                u"250    $a 2nd ed."_s,
                                u"264    $a London : $b Penguin, $c 1990"_s,
                                u"300    $a 350 p. : $b ill. ; $c 24 cm + $e 1 CD"_s,
                                u"362 0  $a 1990-"_s,
                                u"490 1  $a Classics $v 12"_s,
                                u"830  0 $a Classics $v 12"_s,
                                u"500    $a Note one"_s,
                                u"504    $a Biogr. p. 3"_s,
                                u"502    $a Thesis"_s,
                                u"504    $a Index. Bibliogr"_s,
                                u"505 0  $a Ch. 1"_s,
                                u"520 8  $a A summary $9 BIB/03.2024"_s,
                                u"773 1  $t Review"_s,
                                u"504    $a Bibliogr."_s,
                                u"580    $a In : Review, 1990"_s,
                                u"650  7 $a History $x 1900"_s,
                                u"651  7 $a Paris"_s,
                                u"010    $a 12345"_s,
                                u"856 40 $u http://example.org/. -x"_s,
                                u"246 3  $a Titre"_s,
                            }));
}

TEST(SetTag008FromNotice, RangeOfYears)
{
    testsupport::FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    TCustomNotice n;
    n.Edition = u"Paris, 1998-2005"_s;
    n.Lang = u"fre"_s;
    n.Country = u"fr"_s;
    // The returned value is also stored in Tag008.
    const QString d = n.SetTag008FromNotice();
    EXPECT_EQ(d.size(), 40);
    EXPECT_EQ(d, n.Tag008);
    // "240305" comes from the fixed clock. Type 'm' holds the two years found in "Paris,
    // 1998-2005". Then come "fr" at 15-16, blanks to 34, "fre" at 35-37, a blank and 'd':
    // 6+1+8+2+18+5 = 40.
    EXPECT_EQ(d, u"240305m19982005fr"_s + QString(18, u' ') + u"fre d"_s);
    EXPECT_EQ(d.mid(6, 1), u"m"_s);
    EXPECT_EQ(d.mid(7, 4), u"1998"_s);
    EXPECT_EQ(d.mid(11, 4), u"2005"_s);
    EXPECT_EQ(d.mid(39, 1), u"d"_s);
}

TEST(SetTag008FromNotice, DefaultsContentsAndLeader)
{
    testsupport::FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    TCustomNotice n;
    n.Year = u"s.d."_s;
    n.Lang = u"multi"_s;
    n.Illustration = u"a"_s;
    n.Content008 = u"bibl"_s;
    // This assigns through the reference TextMARC returns, so the 008 builder sees a thesis (502)
    // line.
    n.TextMARC() = {u"502    $a Thèse"_s};
    n.BibLevel = u's';
    n.TypeOfRecord = u'g';
    n.SetLeader(QString()); // still empty: positions are padded in
    const QString d = n.SetTag008FromNotice();
    // "s.d." gives type 'q' with both years blank, and a missing country gives "xx". Illustration
    // 'a' lands at 18. The thesis puts 'm' at 24 over the first letter of "bibl". "multi" is cut
    // to "mul". The pieces add up as 7+8+4+5+4+7+5 = 40.
    EXPECT_EQ(d, u"240305q"_s + QString(8, u' ') + u"xx a"_s + QString(5, u' ') + u"mibl"_s +
                     QString(7, u' ') + u"mul d"_s);
    // From an empty leader, a 24-character one is built with 'g' at 6 and 's' at 7.
    EXPECT_EQ(n.Leader(), u"      gs                "_s);

    TCustomNotice m;
    m.DateType = u'r';
    m.Year = u"1990"_s;
    m.Country = u"quebec"_s; // runs on into the next places
    const QString e = m.SetTag008FromNotice();
    // Date type 'r' is kept. The six-letter country fills 15-20, so no language is written and 'd'
    // ends at 39: 21+18+1 = 40.
    EXPECT_EQ(e, u"240305r1990    quebec"_s + QString(18, u' ') + u"d"_s);
    EXPECT_EQ(m.Leader().size(), 24);
}

// ---------------------------------------------------------------------------

void fillDisplayRecord(TCustomNotice &n)
{
    // A full record for the display tests: leader, 008, ISBN, main author, title, edition,
    // imprint, collation, series, two notes and two subjects.
    n.setTextMARC({u"LDR "_s + kLeader, u"008 "_s + blankDated008(), u"020    $a 2070360024"_s,
                   u"100 1  $a Hugo, Victor"_s, u"245 14 $a Les misérables / $c Victor Hugo"_s,
                   u"250    $a Nouv. éd."_s, u"260    $a Paris : $b Gallimard, $c 1998"_s,
                   u"300    $a 3 vol."_s, u"490 1  $a Folio ; $v 12"_s, u"500    $a Note"_s,
                   u"504    $a Bibliogr."_s, u"650  0 $a Roman"_s, u"650  0 $a Paris"_s});
}

TEST(LoadTextISBD, FullDisplay)
{
    TCustomNotice n;
    fillDisplayRecord(n);
    n.LoadTextISBD(TDisplayMode::Full);
    EXPECT_EQ(n.TextISBD(),
              (QStringList{u"Hugo, Victor"_s,
                           u"Les misérables / Victor Hugo. - Nouv. éd. - Paris : Gallimard, "
                           u"1998. - 3 vol. - (Folio ; 12)"_s,
                           QString(), u"Note. - Bibliogr. - ISBN 2-07-036002-4"_s, QString(),
                           u"Roman ; Paris"_s}));
}

TEST(LoadTextISBD, MidAndLowLeaveOutTheirAreas)
{
    TCustomNotice n;
    fillDisplayRecord(n);
    n.DisplayMode = TDisplayMode::Mid;
    // The DisplayMode field sets the level. Mid drops the edition and the note, number and subject
    // lines. Low also drops the collation and the series.
    n.LoadTextISBD(TDisplayMode::Full); // the argument is not the level
    EXPECT_EQ(n.TextISBD(),
              (QStringList{u"Hugo, Victor"_s,
                           u"Les misérables / Victor Hugo. - Paris : Gallimard, 1998. - 3 vol. - "
                           u"(Folio ; 12)"_s}));
    n.DisplayMode = TDisplayMode::Low;
    n.LoadTextISBD(TDisplayMode::Full);
    EXPECT_EQ(n.TextISBD(),
              (QStringList{u"Hugo, Victor"_s,
                           u"Les misérables / Victor Hugo. - Paris : Gallimard, 1998"_s}));
}

// Subjects take a line of their own only after notes or standard numbers.
TEST(LoadTextISBD, WhereTheSubjectsGo)
{
    struct Case
    {
        QStringList marc;
        QString isbd; // lines joined by "|"
    } cases[] = {
        {{u"245 00 $a T"_s, u"504    $a B"_s, u"650  0 $a S"_s}, u"T||B. - S"_s},
        {{u"245 00 $a T"_s, u"650  0 $a S"_s}, u"T||S"_s},
        {{u"245 00 $a T"_s, u"500    $a N"_s, u"504    $a B"_s, u"650  0 $a S"_s},
         u"T||N. - B||S"_s},
        {{u"022    $a 0395-2037"_s, u"245 00 $a T"_s, u"650  0 $a S"_s}, u"T||ISSN 0395-2037||S"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.isbd.toStdString());
        TCustomNotice n;
        n.setTextMARC(c.marc);
        n.LoadTextISBD(TDisplayMode::Full);
        EXPECT_EQ(n.TextISBD().join(u'|'), c.isbd);
    }
}

TEST(LoadTextISBD, NumbersPartsAndMarksWithoutMainEntry)
{
    TCustomNotice n;
    n.setTextMARC({u"022    $a 0395-2037"_s, u"245 00 $a Revue. $n 2, $p Suite"_s,
                   u"700 1  $a Dupont, Jean"_s, u"773 0  $t Revue X $g 1998"_s});
    n.LoadTextISBD(TDisplayMode::Full);
    // no main entry: the title area is line 0; no subjects
    EXPECT_EQ(n.TextISBD(), (QStringList{u"Revue.. 2. Suite. - Revue X  1998"_s, QString(),
                                         u"ISSN 0395-2037"_s, QString(), QString()}));

    // several ISBNs are all shown; a hyphenated one stays as it is
    TCustomNotice m;
    m.setTextMARC(
        {u"020    $a 2070360024"_s, u"020    $a 978-2-07-036002-1"_s, u"245 00 $a Titre"_s});
    // The price is added after loading. The display still shows only the number, and the plain
    // 10-digit ISBN is hyphenated.
    m.ISBN[1] = u"978-2-07-036002-1 : 10 EUR"_s;
    m.LoadTextISBD(TDisplayMode::Full);
    ASSERT_EQ(m.TextISBD().size(), 5);
    EXPECT_EQ(m.TextISBD().at(2), u"ISBN 2-07-036002-4. - ISBN 978-2-07-036002-1"_s);
}

// Marks left in the values go up to the first "$" of the whole display that
// is not a mark, in one pass however many there are.
TEST(LoadTextISBD, LeftoverMarksGoUpToTheFirstOtherDollar)
{
    const struct
    {
        QString inReview;
        QString line0;
        QString notes; // a later line of the display
    } cases[] = {
        {u"$a A $b B"_s, u" A  B. -  Z"_s, u" N"_s},
        {u"$a A $5$ B $c C"_s, u" A $5$ B $c C. - $z Z"_s, u"$n N"_s},
        {u"A $ B"_s, u"A $ B. - $z Z"_s, u"$n N"_s},
        {hostile::manyMarks(80000), QString(u" x "_s).repeated(80000).chopped(1) + u". -  Z"_s,
         u" N"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line0.left(40).toStdString());
        TCustomNotice n;
        n.InReview = c.inReview;
        n.ReviewIndex = u"$z Z"_s;
        n.Notes = QStringList{u"$n N"_s};
        n.LoadTextISBD(TDisplayMode::Full);
        ASSERT_GE(n.TextISBD().size(), 3);
        // Compared, not printed: the long case would fill the log.
        EXPECT_TRUE(n.TextISBD().at(0) == c.line0) << n.TextISBD().at(0).left(60).toStdString();
        EXPECT_EQ(n.TextISBD().at(2), c.notes);
    }
}

TEST(Build_773_g, HostItemWithYearNumberAndPages)
{
    testsupport::FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    const struct
    {
        QString inReview;
        QString reviewIndex;
        QStringList reviews;
        QString expected;
        QString year;
    } cases[] = {
        {u"In : Revue X, 1998, n° 3, p. 12-15"_s,
         QString(),
         {},
         u"Revue X $g 1998/3/12"_s,
         u"1998"_s},
        {u"In: Zeitschrift, 2001, Heft 4, S. 7-9"_s,
         QString(),
         {},
         u"Zeitschrift $g 2001/4/7"_s,
         u"2001"_s},
        {u"Revue Y, 1975, 12"_s, QString(), {}, u"Revue Y $g 1975/12"_s, u"1975"_s},
        {QString(), u"In : Revue Z, 1999, 4"_s, {}, u"Revue Z $g 1999/4"_s, u"1999"_s},
        {u"In : revue du monde, 1990, 2"_s,
         QString(),
         {u"Revue du Monde"_s},
         u"Revue du Monde $g 1990/2"_s,
         u"1990"_s},
        {u"Bulletin sans date"_s, QString(), {}, u"Bulletin sans date"_s, QString()},
        {u"Revue / Société, 2003, 7"_s, QString(), {}, u"Revue / Société $g 2003/7"_s, u"2003"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.inReview.toStdString());
        TCustomNotice n;
        n.InReview = c.inReview;
        n.ReviewIndex = c.reviewIndex;
        n.Reviews = c.reviews;
        n.Build_773_g();
        // Only the "Revue / Société" case contains a '/'. For it, a second record with a CDU set
        // checks that the host title is cut at the '/'.
        if (c.inReview.contains(u'/')) {
            // with a classification the host title stops at its "/"
            EXPECT_EQ(n.ReviewIndex, c.expected);
            TCustomNotice m;
            m.CDU = u"05"_s;
            m.InReview = c.inReview;
            m.Build_773_g();
            EXPECT_EQ(m.ReviewIndex, u"Revue $g 2003/7"_s);
        }
        EXPECT_EQ(n.ReviewIndex, c.expected);
        EXPECT_EQ(n.Year, c.year);
    }
}

} // namespace
