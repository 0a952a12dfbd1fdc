// Records built from labelled free text with the labels of a site profile.

#include "record/uVikNotice.h"

#include "platform/ClientDataSet.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

const QStringList kColumns = {
    u"HOSTNAME"_s, u"Description"_s, u"LANGUAGE"_s, u"COUNTRY"_s, u"Separator"_s,    u"AUTHOR"_s,
    u"COAUTHOR"_s, u"TITLE"_s,       u"EDITION"_s,  u"YEAR"_s,    u"COLLATION"_s,    u"EDNEW"_s,
    u"SERIES"_s,   u"NOTES"_s,       u"ISBN"_s,     u"THESIS"_s,  u"ORIGINALTITLE"_s};

class Memo : public IRecordMemo
{
public:
    QStringList lines() const override { return text; }
    void setLines(const QStringList &lines) override { text = lines; }
    QStringList text;
};

class LangBox : public ITextBox
{
public:
    void setText(const QString &t) override { value = t; }
    QString text() const override { return value; }
    QString value;
};

// A site "LIB" whose records come as labelled text.
void addSite(TVikNotice &N, const QString &separator)
{
    // CfgTable() is the record's own profile table. Fields are declared and the dataset created
    // before the single row is appended and posted. The row's HOSTNAME is "LIB", the site name
    // that convert passes to LoadFromLibelle.
    TClientDataSet &table = *N.CfgTable();
    QList<TFieldDef> defs;
    for (const QString &name : kColumns)
        defs.append(TFieldDef{name, TFieldType::String, 0, 0});
    table.DeclareFields(defs);
    table.CreateDataSet();
    table.Append();
    // Each value is the label that marks its field in the text. THESIS holds CRLF-separated rules
    // rather than one label. WholeRecord shows the "Thèse" rule giving "502 $a …", the "Diplômes"
    // rule giving one "502 $a Diplôme : …" per item of "Master. Doctorat", and "Pays" giving 044.
    const QHash<QString, QString> values = {
        {u"HOSTNAME"_s, u"LIB"_s},
        {u"Separator"_s, separator},
        {u"AUTHOR"_s, u"Auteur"_s},
        {u"COAUTHOR"_s, u"Co-auteur"_s},
        {u"TITLE"_s, u"Titre"_s},
        {u"EDITION"_s, u"Editeur"_s},
        {u"YEAR"_s, u"Année"_s},
        {u"COLLATION"_s, u"Description"_s},
        {u"EDNEW"_s, u"Edition"_s},
        {u"SERIES"_s, u"Collection"_s},
        {u"NOTES"_s, u"Remarque"_s},
        {u"ISBN"_s, u"ISBN"_s},
        {u"THESIS"_s, u"Thèse@502@@@$a@@\r\nDiplômes@502@@@$a Diplôme :@@.\r\nPays@044@@@$a"_s},
        {u"ORIGINALTITLE"_s, u"Original"_s},
    };
    // Fields are set by name, so the unspecified iteration order of QHash does not matter.
    for (auto it = values.begin(); it != values.end(); ++it)
        table.FieldByName(it.key()).SetAsString(it.value());
    table.Post();
}

// The MARC text of the record after loading, and the memo lines as the record left them.
struct Converted
{
    QStringList marc;
    QStringList memo;
};

// The memo lives on this stack frame, so N.Memo is set back to null before returning. addSite has
// to run before LoadFromLibelle so the "LIB" row exists. By default the separator is ":", the
// language "fre" and the country "sz".
Converted convert(TVikNotice &N, const QStringList &text, const QString &separator = u":"_s,
                  const QString &lang = u"fre"_s)
{
    Memo memo;
    memo.text = text;
    N.Memo = &memo;
    addSite(N, separator);
    N.LoadFromLibelle(u"LIB"_s, lang, u"sz"_s);
    N.Memo = nullptr;
    return {N.TextMARC(), memo.text};
}

// Plain prefix match, so a tag of "7" gathers every 7xx line.
QStringList startingWith(const QStringList &lines, const QString &tag)
{
    QStringList found;
    for (const QString &l : lines)
        if (l.startsWith(tag))
            found << l;
    return found;
}

// The "Auteur" names run on over the unlabelled "Société X" line up to the blank line. "Remarque:"
// with nothing after the separator takes the next line as its note. The tab after "Description:"
// is not kept in Collation.
TEST(LoadFromLibelle, WholeRecord)
{
    TVikNotice N;
    const Converted c = convert(N, {
                                       u"Auteur: Dupont, Jean; Martin, Paul"_s,
                                       u"Société X"_s,
                                       u""_s,
                                       u"Titre: Le petit prince / Jean Dupont"_s,
                                       u"Editeur: Paris : Seuil"_s,
                                       u"Année: 1999"_s,
                                       u"Description:\t123 p. ; 21 cm"_s,
                                       u"Collection: (Folio ; 12)"_s,
                                       u"Remarque:"_s,
                                       u"Texte revu et e\u00B4tendu a` la main"_s,
                                       u"Original: The little prince <1943>"_s,
                                       u"Thèse: Univ. Genève, 2001"_s,
                                       u"Diplômes: Master. Doctorat"_s,
                                   });
    // The text after " / " goes to Responsability, not to the title.
    EXPECT_EQ(N.title, u"Le petit prince"_s);
    EXPECT_EQ(N.Responsability, u"Jean Dupont"_s);
    // 3 is the length of the leading article "Le ".
    EXPECT_EQ(N.TitleTri, 3);
    // Année comes after Editeur, so the year is appended as ", 1999".
    EXPECT_EQ(N.Edition, u"Paris : Seuil, 1999"_s);
    EXPECT_EQ(N.Year, u"1999"_s);
    EXPECT_EQ(N.Collation, u"123 p. ; 21 cm"_s);
    EXPECT_EQ(N.Lang, u"fre"_s);
    // With language "fre", the "Original" line becomes a "Trad. de:" note, and the "<1943>" part
    // is dropped.
    EXPECT_EQ(N.Notes, (QStringList{u"Texte revu et e\u00B4tendu a` la main"_s,
                                    u"Trad. de: The little prince"_s}));
    const QStringList marc = c.marc;
    EXPECT_EQ(startingWith(marc, u"100 "_s).size(), 1);
    EXPECT_TRUE(startingWith(marc, u"100 "_s).value(0).contains(u"Dupont, Jean"_s));
    // One person with a comma goes to 700, and the unlabelled corporate name goes to 710.
    const QStringList added = startingWith(marc, u"7"_s);
    ASSERT_EQ(added.size(), 2) << added.join(u'\n').toStdString();
    EXPECT_TRUE(added.at(0).startsWith(u"700 "_s) && added.at(0).contains(u"Martin, Paul"_s));
    EXPECT_TRUE(added.at(1).startsWith(u"710 "_s) && added.at(1).contains(u"Société X"_s));
    EXPECT_TRUE(startingWith(marc, u"245 1"_s).size() == 1) << marc.join(u'\n').toStdString();
    EXPECT_EQ(startingWith(marc, u"008 "_s).size(), 1);
    // The accents typed as two characters are joined in the MARC text.
    const QStringList notes = startingWith(marc, u"500 "_s);
    EXPECT_TRUE(notes.join(u'\n').contains(u"étendu à la main"_s))
        << notes.join(u'\n').toStdString();
    // "Master. Doctorat" yields one 502 per diploma, each with the rule's "Diplôme :" prefix. The
    // lines come back in sorted order.
    EXPECT_EQ(startingWith(marc, u"502 "_s),
              (QStringList{u"502    $a Diplôme : Doctorat"_s, u"502    $a Diplôme : Master"_s,
                           u"502    $a Univ. Genève, 2001"_s}));
    // The memo gets the MARC text, sorted.
    EXPECT_EQ(c.memo, marc);
    // The MARC text is ascending by rtl::CompareText, and this is the order the memo receives.
    for (qsizetype i = 1; i < marc.size(); ++i)
        EXPECT_LE(rtl::CompareText(marc.at(i - 1), marc.at(i)), 0);
}

TEST(LoadFromLibelle, YearJoinsTheEditionOnlyAfterIt)
{
    TVikNotice after;
    // Editeur then Année: the year is appended to the edition.
    convert(after, {u"Editeur: Lausanne : Payot"_s, u"Année: 2004"_s});
    EXPECT_EQ(after.Edition, u"Lausanne : Payot, 2004"_s);
    EXPECT_EQ(after.Year, u"2004"_s);
    TVikNotice before;
    // Année then Editeur: the edition stays as typed, and only Year is set.
    convert(before, {u"Année: 2004"_s, u"Editeur: Lausanne : Payot"_s});
    EXPECT_EQ(before.Edition, u"Lausanne : Payot"_s);
    EXPECT_EQ(before.Year, u"2004"_s);
    // A year that is not four characters long is looked for in the edition.
    TVikNotice range;
    // "c1998" has five characters, so the year is read from "1998-2003" in the edition. That gives
    // Year 1998 and Year2 2003.
    convert(range, {u"Editeur: Berne : Haupt, 1998-2003"_s, u"Année: c1998"_s});
    EXPECT_EQ(range.Year, u"1998"_s);
    EXPECT_EQ(range.Year2, u"2003"_s);
}

TEST(LoadFromLibelle, LabelsInsideThesisRulesAreDropped)
{
    TVikNotice N;
    // "Pays" is a rule; "Diplôme" only occurs inside a rule's text.
    convert(N, {u"Titre: Rapport"_s, u"Diplôme: Licence"_s, u"Pays: Suisse"_s});
    // "Diplôme:" matches no label (the rule label is "Diplômes"), so only the "Pays" rule produces
    // a zone.
    EXPECT_EQ(N.OtherZones, QStringList{u"044    $a Suisse"_s});
    EXPECT_EQ(N.title, u"Rapport"_s);
}

TEST(LoadFromLibelle, IsbnRules)
{
    // Each case is one ISBN line and the numbers expected in N.ISBN. Hyphens are removed only when
    // the line is split on a blank or ";". Parts such as "(br.)" or "123" yield nothing. "12345
    // 67890123" yields an empty list.
    const std::pair<QString, QStringList> cases[] = {
        // Both numbers of a line are kept, an ISBN-10 ending in X too.
        {u"2-07-036822-X 978-2-07-036822-8"_s, {u"207036822X"_s, u"9782070368228"_s}},
        {u"978-2-07-036822-8 (br.)"_s, {u"9782070368228"_s}},
        {u"12345 67890123"_s, {}},
        // Without blank and without ";" the line is kept whole.
        {u"2-07-036822-X"_s, {u"2-07-036822-X"_s}},
        {u"2-07-036822-X;978-2-07-036822-8(br.);123"_s, {u"207036822X"_s, u"9782070368228"_s}},
    };
    for (const auto &[data, expected] : cases) {
        SCOPED_TRACE(data.toStdString());
        TVikNotice N;
        convert(N, {u"ISBN: "_s + data});
        EXPECT_EQ(N.ISBN, expected);
    }
}

TEST(LoadFromLibelle, AuthorLinesGoOnOverUnlabelledLines)
{
    TVikNotice N;
    // Unlabelled lines after "Auteur" add names split on ";". The first name goes to 100, and
    // "[ill]" becomes "$e ill.". The expected list ends at "Groupe Z", so "Ligne suivante" adds no
    // author.
    convert(N, {u"Auteur: Keller, Urs [ill]"_s, u"Favre, Anne; Office fédéral"_s, u"Bühler, Eva"_s,
                u"Groupe Z"_s, u"Ligne suivante"_s, u"Titre: Alpes"_s});
    QStringList names;
    for (const auto &e : N.Authors)
        names << e.object->theZone + u' ' + e.object->Name;
    EXPECT_EQ(names,
              (QStringList{u"100 Keller, Urs $e ill."_s, u"700 Favre, Anne"_s,
                           u"710 Office fédéral"_s, u"700 Bühler, Eva"_s, u"700 Groupe Z"_s}));
    // A labelled line ends the names at once.
    TVikNotice M;
    // Because "Titre" is labelled, "Favre, Anne" after it is not read as a name.
    convert(M, {u"Auteur: Keller, Urs"_s, u"Titre: Alpes"_s, u"Favre, Anne"_s});
    EXPECT_EQ(M.Authors.count(), 1);
}

TEST(LoadFromLibelle, BlankSeparatorMarksTheLabels)
{
    TVikNotice N;
    // An empty separator means each label is followed by a blank instead. The record then sets
    // Separator to "¦", and that character must not leak into the MARC text.
    const Converted c = convert(N,
                                {u"Auteur Dupont, Jean"_s, u"Titre La forêt"_s,
                                 u"Thèse Univ. Lausanne"_s, u"sans libellé"_s},
                                u""_s);
    EXPECT_EQ(N.Separator, u"¦"_s);
    EXPECT_EQ(N.title, u"La forêt"_s);
    EXPECT_EQ(N.OtherZones, QStringList{u"502    $a Univ. Lausanne"_s});
    for (const QString &line : c.marc)
        EXPECT_FALSE(line.contains(u"¦"_s)) << line.toStdString();
    // With no " / " statement, Responsability is the author inverted: "Dupont, Jean" gives "Jean
    // Dupont".
    EXPECT_EQ(N.Responsability, u"Jean Dupont"_s);
}

TEST(LoadFromLibelle, DataOnTheNextLineAndLanguages)
{
    TVikNotice N;
    LangBox box;
    N.cbLang = &box;
    box.value = u"ger"_s;
    // "Titre:" with nothing after it takes the next line. The language argument is empty here.
    convert(N, {u"Titre:"_s, u"Die Alpen"_s, u"Original: The Alps"_s}, u":"_s, u""_s);
    EXPECT_EQ(N.title, u"Die Alpen"_s);
    // The language is not known while the lines are read.
    EXPECT_FALSE(N.Notes.join(u"|"_s).contains(u"Alps"_s));
    // Lang is taken from cbLang after reading, and Country from the "sz" argument.
    EXPECT_EQ(N.Lang, u"ger"_s);
    EXPECT_EQ(N.Country, u"sz"_s);
    // box is declared after N and so destroyed first; N must not keep pointing at it.
    N.cbLang = nullptr;

    TVikNotice G;
    // With "ger" the note prefix is "Übers. von:", and "<engl.>" is dropped.
    convert(G, {u"Titre: Die Alpen"_s, u"Original: The Alps <engl.>"_s}, u":"_s, u"ger"_s);
    EXPECT_EQ(G.Notes, QStringList{u"Übers. von: The Alps"_s});
}

// The place of publication gives the country and the county; the county
// becomes a 049 field.
TEST(LoadFromLibelle, CountyFromThePlace)
{
    // One place row: Paris gives country "fr", county "75" and language "fre".
    TClientDataSet places;
    places.DeclareFields({{u"City"_s, TFieldType::String, 30, 0},
                          {u"Country"_s, TFieldType::String, 3, 0},
                          {u"County"_s, TFieldType::String, 3, 0},
                          {u"Language"_s, TFieldType::String, 3, 0}});
    places.CreateDataSet();
    places.Append();
    places.FieldByName(u"City"_s).SetAsString(u"Paris"_s);
    places.FieldByName(u"Country"_s).SetAsString(u"fr"_s);
    places.FieldByName(u"County"_s).SetAsString(u"75"_s);
    places.FieldByName(u"Language"_s).SetAsString(u"fre"_s);
    places.Post();

    TVikNotice N;
    N.CountryCodesTable = &places;
    const Converted c = convert(N, {u"Titre: Paris la nuit"_s, u"Editeur: Paris : Seuil"_s});
    // The stored "fr" comes back padded to three characters as "fr ".
    EXPECT_EQ(N.Country, u"fr "_s);
    EXPECT_EQ(startingWith(c.marc, u"049 "_s), QStringList{u"049    $a 75"_s});

    // Lyon is not in the table, so Country keeps the "sz" argument and no 049 is made.
    TVikNotice L;
    L.CountryCodesTable = &places;
    const Converted l = convert(L, {u"Titre: Lyon"_s, u"Editeur: Lyon : Bosc"_s});
    EXPECT_EQ(L.Country, u"sz"_s);
    EXPECT_TRUE(startingWith(l.marc, u"049 "_s).isEmpty());
}

TEST(LoadFromLibelle, EmptyMemoChangesNothing)
{
    TVikNotice N;
    N.title = u"kept"_s;
    N.setTextMARC({u"245 00 $a kept"_s});
    Memo memo;
    N.Memo = &memo;
    // An empty memo makes Load() return false.
    EXPECT_FALSE(N.Load());
    // Without lines to read, the title set beforehand survives, and the memo is not written to.
    N.LoadFromLibelle(u"LIB"_s, u"fre"_s, u"sz"_s);
    EXPECT_EQ(N.title, u"kept"_s);
    EXPECT_TRUE(memo.text.isEmpty());

    // Without a memo the source lines are those the caller set.
    TVikNotice S;
    // S has no memo, so Load() returns true and Source keeps the lines set here.
    S.Source = {u"Titre: Depuis la source"_s};
    EXPECT_TRUE(S.Load());
    EXPECT_EQ(S.Source, QStringList{u"Titre: Depuis la source"_s});
    addSite(S, u":"_s);
    S.LoadFromLibelle(u"LIB"_s, u"fre"_s, u"sz"_s);
    EXPECT_EQ(S.title, u"Depuis la source"_s);
}

} // namespace
