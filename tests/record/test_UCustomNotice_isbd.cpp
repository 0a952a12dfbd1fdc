// ISBD punctuation and heading rules of the record object.

#include "record/UCustomNotice.h"

#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One table row: the tag that picks the rules, the text in ISBD punctuation, and the subfield
// string MarcTagged must return.
struct TaggedCase
{
    int tag;
    QString input;
    QString expected;
};

// gtest calls this to print a row in failure output, converting the QString with toStdString.
void PrintTo(const TaggedCase &c, std::ostream *os)
{
    *os << c.tag << " \"" << c.input.toStdString() << "\"";
}

class MarcTaggedTable : public ::testing::TestWithParam<TaggedCase>
{
};

TEST_P(MarcTaggedTable, GivesSubfields)
{
    // Each row gets a fresh notice and an empty line list, so no designation list is set.
    const TaggedCase &c = GetParam();
    TCustomNotice notice;
    QStringList lines;
    // For 300, ' : ' opens $b, ' ; ' opens $c and ' + ' opens $e, and digits alone give $c. For
    // 490 and 830, ' ; ' becomes $v and 'vol.', 'n°' or 'Bd.' before the number is dropped. For
    // 830, '. ' opens $p, and a missing blank around ';' or '+' is added.
    EXPECT_EQ(notice.MarcTagged(lines, c.input, c.tag), c.expected);
    EXPECT_TRUE(lines.isEmpty()); // no designation lists: no 007
}

// For 260, text before ' : ' is $a, text after it is $b, each further ' : ' opens another $b, and
// text after ', ' is $c. A comma with no blank after it splits nothing. For 245, ' / ' opens $c, a
// bare ':' gains a blank and opens $b, and ' ; ' or '/' without blanks split nothing. Empty 250
// gives '$a ', while empty 245 and 500 give empty text.
INSTANTIATE_TEST_SUITE_P(
    Isbd, MarcTaggedTable,
    ::testing::Values(
        // publication
        TaggedCase{260, u"Paris : Seuil, [s.d.]"_s, u"$a Paris : $b Seuil, $c [s.d.]"_s},
        TaggedCase{260, u"Seuil, [s.d.]"_s, u"$b Seuil, $c [s.d.]"_s},
        TaggedCase{264, u"Paris : Gallimard, 2015"_s, u"$a Paris : $b Gallimard, $c 2015"_s},
        TaggedCase{260, u"Paris : Seuil : Gallimard, 1990"_s,
                   u"$a Paris : $b Seuil : $b Gallimard, $c 1990"_s},
        // a comma inside a word is no element boundary
        TaggedCase{260, u"Paris : Seuil,1998"_s, u"$a Paris : $b Seuil,1998"_s},
        // title
        TaggedCase{245, u"Titre : sous-titre / Auteur"_s,
                   u"$a Titre : $b sous-titre / $c Auteur"_s},
        TaggedCase{245, u"Titre / Auteur ; trad. : X"_s, u"$a Titre / $c Auteur ; trad. : X"_s},
        TaggedCase{245, u"Titre ; Autre titre"_s, u"$a Titre ; Autre titre"_s},
        TaggedCase{245, u"Titre/Auteur"_s, u"$a Titre/Auteur"_s},
        TaggedCase{245, u"Titre:sous-titre"_s, u"$a Titre: $b sous-titre"_s},
        TaggedCase{245, u"Titre [DVD]"_s, u"$a Titre [DVD]"_s},
        TaggedCase{245, u"1984"_s, u"$a 1984"_s}, TaggedCase{245, QString(), QString()},
        // digits alone are a date elsewhere
        TaggedCase{260, u"1984"_s, u"$c 1984"_s}, TaggedCase{300, u"123"_s, u"$c 123"_s},
        // edition
        TaggedCase{250, u"2e éd. / revue par X"_s, u"$a 2e éd. / $c revue par X"_s},
        TaggedCase{250, u"2e éd./rev."_s, u"$a 2e éd./rev."_s},
        TaggedCase{250, u"Nouv. éd."_s, u"$a Nouv. éd."_s}, TaggedCase{250, QString(), u"$a "_s},
        TaggedCase{250, u"1984"_s, u"$a 1984"_s},
        // collation
        TaggedCase{300, u"245 p. : ill. ; 24 cm + 1 CD"_s,
                   u"$a 245 p. : $b ill. ; $c 24 cm + $e 1 CD"_s},
        TaggedCase{300, u"24 cm;ill.;plans"_s, u"$a 24 cm ; $c ill. ; $a plans"_s},
        TaggedCase{300, u"1 vol. +1 CD"_s, u"$a 1 vol. + $e 1 CD"_s},
        // series
        TaggedCase{490, u"Collection ; 12"_s, u"$a Collection $v 12"_s},
        TaggedCase{490, u"Collection;12"_s, u"$a Collection $v 12"_s},
        TaggedCase{490, u"Coll : sous-titre ; 3"_s, u"$a Coll : sous-titre $v 3"_s},
        TaggedCase{830, u"Collection ; vol. 12"_s, u"$a Collection $v 12"_s},
        TaggedCase{830, u"Collection. Série ; 3"_s, u"$a Collection. $p Série $v 3"_s},
        TaggedCase{830, u"Collection ; n° 7"_s, u"$a Collection $v 7"_s},
        TaggedCase{830, u"Travaux et mém. ; 5"_s, u"$a Travaux et mém. $v 5"_s},
        // folding keeps every position ("ß" stays one character)
        TaggedCase{830, u"Straßen-Reihe ; Bd. 3"_s, u"$a Straßen-Reihe $v 3"_s},
        TaggedCase{830, u"Ärzte ; Bd. 3"_s, u"$a Ärzte $v 3"_s},
        // other fields
        TaggedCase{500, u"Texte, 1998"_s, u"$a Texte, $c 1998"_s},
        TaggedCase{500, u"Rapport,1998"_s, u"$a Rapport,1998"_s},
        TaggedCase{650, u"Histoire : France"_s, u"$a Histoire : $b France"_s},
        TaggedCase{500, u"A;B"_s, u"$a A ; $a B"_s}, TaggedCase{500, QString(), QString()}));

// DocTypeList and DocTypeCode are read as paired lists. The '[DVD]' found in the title becomes $h
// right after the title proper. Its code, followed by '|', is appended as a 007 line after the
// lines already present.
TEST(MarcTagged, MaterialDesignationFromTheListsMovesBeforeTheSubtitle)
{
    TCustomNotice notice;
    notice.DocTypeList = {u"[DVD]"_s};
    notice.DocTypeCode = {u"vd cvaizq"_s};
    QStringList lines{u"001 12"_s};
    EXPECT_EQ(notice.MarcTagged(lines, u"Film [DVD] / Réal"_s, 245),
              u"$a Film $h [DVD] / $c Réal"_s);
    EXPECT_EQ(lines, (QStringList{u"001 12"_s, u"007 vd cvaizq|"_s}));

    // with a subtitle the designation comes right after the title proper
    EXPECT_EQ(notice.MarcTagged(lines, u"Film : sous-titre [DVD]"_s, 245),
              u"$a Film $h [DVD] : $b sous-titre"_s);
    EXPECT_EQ(lines.size(), 2); // one 007 only
}

TEST(MarcTagged, MaterialDesignationFromTheSourceList)
{
    TCustomNotice notice;
    // A DocTypeSource entry has the form 'text=designation'. Here '[texte imprimé]' in the title
    // matches '[TEXTE IMPRIME]' despite case and accent, and $h takes the text after '=' without
    // brackets. This path adds no 007.
    notice.DocTypeSource = {u"[TEXTE IMPRIME]=texte imprimé"_s};
    QStringList lines;
    EXPECT_EQ(notice.MarcTagged(lines, u"Titre [texte imprimé]"_s, 245),
              u"$a Titre $h texte imprimé"_s);
    EXPECT_TRUE(lines.isEmpty());
}

// ---------------------------------------------------------------------------

struct TitleCase
{
    // Before the call, lang is set as Lang and record is installed as TextMARC; mainAuthorArg is
    // the flag passed with the line.
    QString lang;
    QStringList record; // TextMARC
    bool mainAuthorArg;
    QString line;
    QString expected;
};

TEST(CheckIndicatorsForTitle, ArticleAndMainEntry)
{
    // The second indicator becomes the length of a leading article with its blank or apostrophe:
    // 'Les ' 4, 'L'' 2, 'The ' 4. It becomes 0 when the word is no article of the language, as
    // 'Les' in English, while an empty Lang still finds 'L''. Extra blanks after the indicators
    // are removed, but those after $a stay.
    const TitleCase cases[] = {
        {u"fre"_s, {}, false, u"245 00 $a Les misérables"_s, u"245 04 $a Les misérables"_s},
        {u"fre"_s, {}, true, u"245 00 $a Les misérables"_s, u"245 14 $a Les misérables"_s},
        {u""_s, {}, false, u"245 10 $a L'Avare"_s, u"245 02 $a L'Avare"_s},
        {u"eng"_s, {}, false, u"245 10 $a The cat / $c X"_s, u"245 04 $a The cat / $c X"_s},
        {u"eng"_s, {}, false, u"245 14 $a Les misérables"_s, u"245 00 $a Les misérables"_s},
        {u"ger"_s, {}, false, u"245 00  $a  Die Welt"_s, u"245 04 $a  Die Welt"_s},
        // the record decides when it has text: a 100 on the first line counts
        {u"fre"_s,
         {u"100 1  $a Hugo, Victor"_s, u"245 00 $a Les misérables"_s},
         false,
         u"245 00 $a Les misérables"_s,
         u"245 14 $a Les misérables"_s},
        {u"fre"_s,
         {u"001 1"_s, u"110 2  $a Unesco"_s},
         false,
         u"245 00 $a Le rapport"_s,
         u"245 13 $a Le rapport"_s},
        {u"fre"_s,
         {u"001 1"_s, u"700 1  $a Dupont, Jean"_s},
         true,
         u"245 10 $a La vie"_s,
         u"245 03 $a La vie"_s},
        // other title fields keep their first indicator
        {u"fre"_s, {}, true, u"246 31 $a Les autres"_s, u"246 34 $a Les autres"_s},
    };
    // With an empty record the flag sets the first indicator. Once TextMARC holds lines, a 100 or
    // 110 there sets 1 whatever the flag, and a record with only a 700 gives 0 even with the flag
    // true.
    for (const TitleCase &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        TCustomNotice notice;
        notice.Lang = c.lang;
        notice.TextMARC() = c.record;
        QString line = c.line;
        notice.CheckIndicatorsForTitle(line, c.mainAuthorArg);
        EXPECT_EQ(line, c.expected);
    }
}

// ---------------------------------------------------------------------------

TEST(DeleteLastChars, EndPunctuationOfListedFields)
{
    // An entry names a tag or tag prefix, optional subfield codes and an optional '*'. '245'
    // strips a trailing ' / ' or ':', '650az' strips only the marks of $a and $z, and '6' covers
    // 651. '245*' leaves 'J.', while '245a*' strips the period of 'J.' but keeps that of 'Titre.'.
    struct Case
    {
        QString entry;
        QString line;
        QString expected;
    } cases[] = {
        {u"245"_s, u"245 10 $a Titre / "_s, u"245 10 $a Titre"_s},
        {u"245"_s, u"245 10 $a Titre :"_s, u"245 10 $a Titre"_s},
        {u"245"_s, u"245 10 $a Titre"_s, u"245 10 $a Titre"_s},
        {u"245a*"_s, u"245 10 $a Titre."_s, u"245 10 $a Titre."_s},
        {u"245a*"_s, u"245 10 $a Dupont, J."_s, u"245 10 $a Dupont, J"_s},
        {u"245*"_s, u"245 10 $a Dupont, J."_s, u"245 10 $a Dupont, J."_s},
        // flagged subfields only; one character at most; the blank before the
        // next subfield stays
        {u"650x"_s, u"650  0 $a Histoire. $x France.. $z Paris."_s,
         u"650  0 $a Histoire. $x France. $z Paris."_s},
        {u"650az"_s, u"650  0 $a Histoire. $x France. $z Paris."_s,
         u"650  0 $a Histoire $x France. $z Paris"_s},
        // prefix of several tags
        {u"6"_s, u"651  0 $a Paris ;"_s, u"651  0 $a Paris"_s},
        {u"245"_s, u"246 1  $a Titre /"_s, u"246 1  $a Titre /"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.entry + u" | "_s + c.line).toStdString());
        TCustomNotice notice;
        notice.ZonesToDeleteEndChar = {c.entry};
        QStringList lines{u"100 1  $a Dupont, J. "_s, c.line};
        notice.DeleteLastChars(lines);
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines.at(1), c.expected);
        EXPECT_EQ(lines.at(0), u"100 1  $a Dupont, J."_s); // every line is trimmed
    }
}

TEST(DeleteLastChars, NothingWithoutListOrCharacters)
{
    TCustomNotice notice;
    QStringList lines{u"245 10 $a Titre / "_s};
    notice.DeleteLastChars(lines); // empty list
    EXPECT_EQ(lines.at(0), u"245 10 $a Titre / "_s);

    notice.ZonesToDeleteEndChar = {u"245"_s};
    notice.EndCharsToDelete.clear();
    // With the tag listed but EndCharsToDelete cleared, nothing happens, and the trailing blank
    // also stays.
    notice.DeleteLastChars(lines);
    EXPECT_EQ(lines.at(0), u"245 10 $a Titre / "_s);

    notice.EndCharsToDelete = u"."_s;
    // With only '.' in the set, the '/' is no mark to strip, yet the line is trimmed: 'Titre / '
    // becomes 'Titre /'.
    notice.DeleteLastChars(lines);
    EXPECT_EQ(lines.at(0), u"245 10 $a Titre /"_s);
}

// ---------------------------------------------------------------------------

TEST(AddSerie, NameNumberAndSeriesEntry)
{
    TCustomNotice notice;
    // Here name, name830, number and tri take the first, third, fifth and sixth places, and the
    // create830 flag comes last. The leading ' (' is cut from the name, and 'no' is dropped in the
    // built 830, giving 'Collection Folio ; 12'.
    notice.AddSerie(u" (Collection Folio ; no 12"_s, u"ignored"_s, QString(), u"ignored"_s, u"12"_s,
                    u"0"_s, true);
    // SerieCount and Series.count() must stay in step.
    ASSERT_EQ(notice.SerieCount, 1);
    ASSERT_EQ(notice.Series.count(), 1);
    const TSerie *s = notice.GetSerie(0);
    EXPECT_EQ(notice.Series.line(0), u"Collection Folio ; no 12"_s);
    EXPECT_EQ(s->Name490, u"Collection Folio ; no 12"_s);
    EXPECT_EQ(s->Name830, u"Collection Folio ; 12"_s);
    EXPECT_EQ(s->NumberInt, u"12"_s);
    EXPECT_EQ(s->Tri, u"0"_s);
    EXPECT_TRUE(s->UnderSerie.isEmpty());
}

TEST(AddSerie, Table)
{
    struct Case
    {
        QString name;
        QString name830;
        bool create830;
        QString expected830;
        QString expectedUnder;
    } cases[] = {
        {u"Que sais-je ? ; 123"_s, QString(), true, u"Que sais-je ? ; 123"_s, QString()},
        {u"[Bibliothèque] ; vol. 5"_s, QString(), true, u"Bibliothèque ; 5"_s, QString()},
        {u"Studien ; Bd. 4-5"_s, QString(), true, u"Studien ; 4-5"_s, QString()},
        {u"Collection ; N°3"_s, QString(), true, u"Collection ; 3"_s, QString()},
        {u"Guides, p. 45"_s, u"Guides, p. 45"_s, true, u"Guides"_s, QString()},
        {u"Collection. Sous-collection"_s, u"Collection. Sous-collection"_s, true, u"Collection"_s,
         u"Sous-collection"_s},
        // a name without numbering keeps every letter ("NO", "T." ...)
        {u"Economie"_s, u"Economie"_s, true, u"Economie"_s, QString()},
        {u"Cinéma et histoire"_s, u"Cinéma. Histoire"_s, true, u"Cinéma"_s, u"Histoire"_s},
        {u"Art et histoire"_s, u"Art. Histoire"_s, true, u"Art. Histoire"_s, QString()},
        {u"Collection ; 12"_s, u"Autre"_s, false, QString(), QString()},
        {u"Collection $v 12 ; x"_s, u"Autre"_s, true, u"Autre"_s, QString()},
    };
    // Brackets are dropped, and 'vol.', 'Bd.' and 'N°' go before the number; ', p. 45' is cut. A
    // given name830 'A. B' may split into Name830 'A' and UnderSerie 'B', as 'Cinéma. Histoire'
    // does, though 'Art. Histoire' stays whole. With create830 false Name830 stays empty, and with
    // '$v' in the name the given 'Autre' is kept.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TCustomNotice notice;
        notice.AddSerie(c.name, QString(), c.name830, QString(), QString(), QString(), c.create830);
        ASSERT_EQ(notice.SerieCount, 1);
        EXPECT_EQ(notice.GetSerie(0)->Name830, c.expected830);
        EXPECT_EQ(notice.GetSerie(0)->UnderSerie, c.expectedUnder);
        // No number argument is given, so NumberInt stays empty even where the name holds one.
        EXPECT_TRUE(notice.GetSerie(0)->NumberInt.isEmpty());
    }
}

TEST(AddSerie, EmptyNameAddsNothing)
{
    TCustomNotice notice;
    // An empty name adds no series, even with a name830 and a number given.
    notice.AddSerie(QString(), QString(), u"X"_s, QString(), u"1"_s, u"0"_s, true);
    EXPECT_EQ(notice.SerieCount, 0);
    EXPECT_EQ(notice.Series.count(), 0);
}

// ---------------------------------------------------------------------------

TEST(Add246, ParallelTitlesBecomeVaryingTitles)
{
    struct Case
    {
        QString statement;
        QStringList expected;
    } cases[] = {
        {u"Titre = $b The parallel title / $c X"_s, {u"246 3  $a Parallel title"_s}},
        {u"Titre = Le titre parallèle : sous-titre"_s, {u"246 3  $a Titre parallèle"_s}},
        {u"Titre = L'autre = Die andere $b Sub"_s, {u"246 3  $a Autre"_s, u"246 3  $a Andere"_s}},
        {u"Titre [texte imprimé] = [Title]"_s, {u"246 3  $a [Title]"_s}},
        {u"Titre ; Titre 2 = Title 2"_s, {u"246 3  $a Title 2"_s}},
        {u"Titre sans parallèle / X"_s, {}},
        {u"Titre = "_s, {}},
    };
    // Each text after '=' becomes its own '246 3 ' line, appended after the existing OtherZones
    // line. A leading article goes, the next word gains a capital, and the title stops at ' / ', '
    // : ' or '$b'. A bracketed parallel title keeps its brackets, and an '=' with nothing after it
    // adds nothing.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement.toStdString());
        TCustomNotice notice;
        notice.OtherZones = {u"010    $a x"_s};
        notice.Add246(c.statement);
        EXPECT_EQ(notice.OtherZones, QStringList{u"010    $a x"_s} + c.expected);
    }
}

TEST(RemoveArticleFrom246, LeadingArticleGoes)
{
    TCustomNotice notice;
    // A leading article goes with its blank or apostrophe, and the next word is capitalised. 'Lés'
    // also goes although it carries an accent, while 'Eine' is left in place.
    EXPECT_EQ(notice.RemoveArticleFrom246(u"Les misérables"_s), u"Misérables"_s);
    EXPECT_EQ(notice.RemoveArticleFrom246(u"L'Avare"_s), u"Avare"_s);
    EXPECT_EQ(notice.RemoveArticleFrom246(u"Une vie"_s), u"Vie"_s);
    EXPECT_EQ(notice.RemoveArticleFrom246(u"Die Welt"_s), u"Welt"_s);
    EXPECT_EQ(notice.RemoveArticleFrom246(u"The end"_s), u"End"_s);
    EXPECT_EQ(notice.RemoveArticleFrom246(u"Lés élan"_s), u"élan"_s); // a to z only
    EXPECT_EQ(notice.RemoveArticleFrom246(u"Eine Frau"_s), u"Eine Frau"_s);
}

// ---------------------------------------------------------------------------

TEST(SetLanguage, TitleArticleSetsLanguage008AndIndicators)
{
    // SetLanguage reads the title from TextMARC, not from s. The language of its leading article
    // replaces value, Lang, positions 35 to 37 of the 008 line in s, and the second indicator of
    // the first 245 in s.
    TCustomNotice notice;
    notice.TextMARC() = {u"245 00 $a The cat"_s};
    // date entered left blank: the 008 must not shift
    const QString data008 = u"      s1998    xx            000 0 fre d"_s;
    // The ASSERT keeps the expected 008, built by replace(35, 3), aligned with those same
    // positions.
    ASSERT_EQ(data008.size(), 40);
    QStringList s{u"001 1"_s, u"008 "_s + data008, u"245 00 $a The cat"_s, u"245 00 $a Second"_s};
    QString value = u"fre"_s;
    notice.SetLanguage(value, s);
    EXPECT_EQ(value, u"eng"_s);
    EXPECT_EQ(notice.Lang, u"eng"_s);
    QString expected008 = data008;
    expected008.replace(35, 3, u"eng"_s);
    EXPECT_EQ(s.at(1), u"008 "_s + expected008);
    EXPECT_EQ(s.at(2), u"245 04 $a The cat"_s);
    EXPECT_EQ(s.at(3), u"245 00 $a Second"_s); // the walk stops at the first 245
}

TEST(SetLanguage, Table)
{
    struct Case
    {
        QString title;
        QString value;
        QString expected;
    } cases[] = {
        {u"Les misérables"_s, u"eng"_s, u"fre"_s}, {u"L'été"_s, u"eng"_s, u"fre"_s},
        {u"Das Boot"_s, u"fre"_s, u"ger"_s},       {u"Eine Frau"_s, u"fre"_s, u"ger"_s},
        {u"An owl"_s, u"fre"_s, u"eng"_s},         {u"Titre"_s, u"ita"_s, u"ita"_s},
        {u"Titre"_s, QString(), QString()},
    };
    // 'Les' and 'L'' give fre, 'Das' and 'Eine' give ger, and 'An' gives eng. A title with no
    // known article leaves 'ita' as it was, and an empty value stays empty while Lang keeps its
    // 'xxx'.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        TCustomNotice notice;
        notice.Lang = u"xxx"_s;
        notice.TextMARC() = {u"245 00 $a "_s + c.title};
        QStringList s;
        QString value = c.value;
        notice.SetLanguage(value, s);
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(notice.Lang, c.value.isEmpty() ? u"xxx"_s : c.expected);
    }
}

TEST(SetDocType, MaterialDesignationOfTheTitle)
{
    struct Case
    {
        QStringList lines;
        TDocType expected;
    } cases[] = {
        {{u"245 00 $a Film [DVD]"_s}, TDocType::DVD},
        {{u"245 00 $a Jeu [CD-ROM]"_s}, TDocType::CDR},
        {{u"245 00 $a Roman [Livre en gros caractère]"_s}, TDocType::LGR},
        {{u"245 00 $a Jeu [CD-ROM] / X"_s}, TDocType::CDR},
        {{u"245 00 $a Kit [Ensemble multi-support]"_s}, TDocType::MUL},
        {{u"245 00 $a Vue [image fixe]"_s}, TDocType::IMA},
        {{u"245 00 $a Chants [enregistrement sonore]"_s}, TDocType::SOU},
        {{u"245 00 $a Film [vidéo]"_s}, TDocType::VID},
        {{u"245 00 $a Article"_s, u"773 0  $t Revue"_s}, TDocType::ART},
        {{u"245 00 $a Livre"_s}, TDocType::KAM},
        {{u"100 1  $a X"_s}, TDocType::KAM},
    };
    // The bracketed designation in the first 245 picks the type, also when text follows it as in
    // '[CD-ROM] / X'. A 773 line gives ART. With no designation, or no 245, the KAM preset before
    // each call stays.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines.join(u" | "_s).toStdString());
        TCustomNotice notice;
        notice.DocType = TDocType::KAM;
        QStringList s = c.lines;
        QString leader;
        notice.SetDocType(s, leader);
        EXPECT_EQ(notice.DocType, c.expected);
    }
}

TEST(SetDocType, CompactDiscSetsTheSoundRecordingLeader)
{
    TCustomNotice notice;
    QStringList s{u"245 00 $a Chants [CD]"_s};
    QString leader = u"unused"_s;
    // For '[CD]' the type is CD and the notice's own leader becomes the sound-recording leader
    // shown, while the leader argument is left as it was.
    notice.SetDocType(s, leader);
    EXPECT_EQ(notice.DocType, TDocType::CD);
    EXPECT_EQ(notice.Leader(), u"xxxxxnjm a22yyyyy i 4500"_s);
    EXPECT_EQ(leader, u"unused"_s);
}

// ---------------------------------------------------------------------------

TEST(Build245_c, ResponsibilityFromTheNameFields)
{
    TCustomNotice notice;
    QStringList s{u"001 1"_s,
                  u"100 1  $a Hugo, Victor"_s,
                  u"245 10 $a Les misérables / $c V. H."_s,
                  u"700 1  $a Zola, Emile"_s,
                  u"700 1  $a Balzac, Honoré de"_s,
                  u"710 2  $a Gallimard"_s,
                  u"700 1  $a Titre lié $t X"_s};
    // The $c is rebuilt from the 100, 700 and 710 names, replacing the '$c V. H.' already there.
    // Inverted 'Surname, Forename' becomes 'Forename Surname', joined by ' ; '. A 700 holding $t
    // stays out, and the 710 comes back after every 700.
    notice.Build245_c(s);
    EXPECT_EQ(s, (QStringList{u"001 1"_s, u"100 1  $a Hugo, Victor"_s,
                              u"245 10 $a Les misérables / $c Victor Hugo ; Emile Zola ; "
                              u"Honoré de Balzac ; Gallimard"_s,
                              u"700 1  $a Zola, Emile"_s, u"700 1  $a Balzac, Honoré de"_s,
                              u"700 1  $a Titre lié $t X"_s, u"710 2  $a Gallimard"_s}));
}

TEST(Build245_c, NothingWithoutTitleOrNames)
{
    TCustomNotice notice;
    QStringList noTitle{u"100 1  $a Hugo, Victor"_s};
    notice.Build245_c(noTitle);
    // Without a 245, or without any name line, the list is left as is, including the dangling '/'
    // after the title.
    EXPECT_EQ(noTitle, QStringList{u"100 1  $a Hugo, Victor"_s});
    QStringList noNames{u"245 10 $a Titre /"_s, u"650  0 $a Sujet"_s};
    notice.Build245_c(noNames);
    EXPECT_EQ(noNames, (QStringList{u"245 10 $a Titre /"_s, u"650  0 $a Sujet"_s}));
}

// ---------------------------------------------------------------------------

TEST(AddTagForCongress, QualifiersBecomeSubfields)
{
    TCustomNotice notice;
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {u"Congrès international (12 ; 1998 ; Paris)"_s,
         u"Congrès international $n (12 : $d 1998 : $c Paris )"_s},
        {u"Colloque (1998 : Lyon)"_s, u"Colloque $d (1998 : $c Lyon )"_s},
        {u"Société. Congrès (3)"_s, u"Société. $b Congrès $n (3 )"_s},
        {u"Colloque (Paris)"_s, u"Colloque (Paris)"_s},
        {u"Société française. Section X"_s, u"Société française. $b Section X"_s},
        {u"Société. $b Section"_s, u"Société. $b Section"_s},
        {u"Réunion ; Lyon"_s, u"Réunion : Lyon"_s},
        {QString(), QString()},
    };
    // A parenthesis of number, year and place gives $n, $d and $c in order, with ';' turned to ':'
    // and a blank before ')'. A lone place in parentheses is left alone. '. ' opens $b unless a $b
    // is already there, a bare ' ; ' becomes ' : ', and empty stays empty.
    for (const auto &c : cases)
        EXPECT_EQ(notice.AddTagForCongress(c.in), c.out) << c.in.toStdString();
}

TEST(HeadingRules, CongressAndCollectivity)
{
    TCustomNotice notice;
    // IsCongress asks for a ';' inside the parentheses: the same text with ':' is no congress, and
    // a ';' outside them is not enough.
    EXPECT_TRUE(notice.IsCongress(u"Congrès (12 ; 1998)"_s));
    EXPECT_FALSE(notice.IsCongress(u"Congrès (12 : 1998)"_s));
    EXPECT_FALSE(notice.IsCongress(u"A ; B"_s));

    const struct
    {
        QString in;
        bool result;
        QString out;
    } cases[] = {
        {u"Congrès (12 ; 1998)"_s, false, u"Congrès (12 ; 1998)"_s},
        {u"Dupont, Jean"_s, false, u"Dupont, Jean"_s},
        {u"France, ZBC"_s, true, u"France, ZBC"_s},
        {u"Paris, Musée du Louvre. Département"_s, true,
         u"Paris, Musée du Louvre. $b Département"_s},
        {u"Unesco"_s, true, u"Unesco"_s},
        {u"Unesco. Division"_s, true, u"Unesco. $b Division"_s},
        {u"Unesco. $b Division. Bureau"_s, true, u"Unesco. $b Division. Bureau"_s},
        {u"A,"_s, false, u"A,"_s},
    };
    // IsCollectivity may rewrite its argument, adding '$b' after the first '. ' as in 'Unesco.
    // Division', unless a $b is present. A congress heading, a personal name and 'A,' return false
    // and stay unchanged.
    for (const auto &c : cases) {
        QString v = c.in;
        EXPECT_EQ(notice.IsCollectivity(v), c.result) << c.in.toStdString();
        EXPECT_EQ(v, c.out);
    }
}

} // namespace
