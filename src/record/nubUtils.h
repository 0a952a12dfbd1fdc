#pragma once

// Free routines over MARC text: one field a line ("245 10 $a Title $b ..."),
// positions 1-3 the tag, 5 and 6 the indicators, subfields from 8, each as
// "$", its code, a blank and the value; control fields as tag, blank, data.
//
// Positions inside texts are 1-based, indexes of lists 0-based. The routines
// keep no state and may be called from any thread at the same time. They
// report nothing of their own; where a routine parses an indicator or an
// ISBN digit as a number, a non-digit raises EConvertError (platform/
// ConvertError.h) to the caller, as noted below.

#include "record/ConstNub.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

// ---------------------------------------------------------------------------
// Field and subfield access

// Value of subfield `code` of one field line; occurrence 1 is the first
// (0 counts as 1). An occurrence past the last gives the last one found.
// A final "," or ":" of the value is dropped (after trimming, so "Title :"
// gives "Title "). With an empty code: the field text after the tag and
// indicators without its subfield codes (a line without "$": everything after
// the tag).
QString GetSubfield(const QString &line, const QString &code, qsizetype occurrence = 1);

// The text with every subfield code (mark, code, blank) removed, trimmed. A
// code written without its blank loses only the mark ("$aTitle" -> "aTitle").
QString StripSubfieldCodes(const QString &text, QChar mark = ConstNub::SubfieldMark);
// The same of a part of a text, without copying it first.
QString StripSubfieldCodes(QStringView text, QChar mark = ConstNub::SubfieldMark);
// The same written into room, which holds text.size() characters: the
// stripped text is a part of room.
QStringView StripSubfieldCodesInto(QStringView text, QChar *room,
                                   QChar mark = ConstNub::SubfieldMark);

struct ZoneValue
{
    QString value;
    // Index of the last line of the tag that was examined.
    qsizetype index = 0;
};

// Value of the first field of `tag` in tag-sorted lines: subfield `code` of it
// when a code is given, else its text without codes. With a condition (both
// conditionCode and conditionValue non-empty) only a field whose first
// `conditionCode` subfield begins with conditionValue counts.
//
// index is 0 both when there is no line of the tag and when the value comes
// from line 0: a match is told by a non-empty value, never by index alone.
// (With an empty value, index is the last line of the tag that gave nothing,
// or 0 when no line of the tag exists.)
ZoneValue GetZoneValue(const QStringList &lines, const QString &tag, const QString &code = {},
                       const QString &conditionValue = {}, const QString &conditionCode = {});

struct LabelInList
{
    bool found = false;
    // The matching line; without a match, the last line of the tag that was
    // examined (callers use it as the place of that tag), -1 when none.
    qsizetype index = -1;
};

// Finds a field of `tag` in tag-sorted lines. ind1/ind2 filter the
// indicators ("#" = any; both empty = no filter; an empty or blank filter
// otherwise means a blank indicator). `text`, when not empty, must occur in
// the line (compared in NormalizeForComparison form when `normalize`). Tags up
// to "008" give their first line whatever the filters and text.
LabelInList FindLabelInList(const QString &tag, const QString &ind1, const QString &ind2,
                            bool normalize, const QStringList &lines, const QString &text = {});

// The line from its first "$a" to the end, else from its first "$t", else "".
QString TextFromSubfieldA(const QString &line);

// The language code of the 008 line (008/35-37), "" when there is no 008.
QString GetLanguage008(const QStringList &lines);

// The trimmed text after the first ">", or the text unchanged without one.
QString TextAfterTag(const QString &text);

// ---------------------------------------------------------------------------
// Comparison and sort forms

// Latin-1 accents taken off (German umlauts written out), then upper case.
QString FoldAccents(const QString &text);

// The comparison form of a heading or title: subfield codes stripped,
// punctuation blanked or dropped (each of `characters` becomes a blank when
// given, else the fixed set), blanks collapsed, FoldAccents.
QString NormalizeForComparison(const QString &text, const QString &characters = {});
// The same written at out, which has room for twice the text (a character
// folds into at most two); returns the end. A key made of several parts is
// written once.
QChar *NormalizeForComparisonInto(QStringView text, const QString &characters, QChar *out);

// Every run of fewer than 7 digits left-padded with "0" to 7 digits.
QString PadNumbers(const QString &text);

// Sort form that pads numbers to 8 digits and marks their ends with "_".
// A number in the last position is not padded ("VOL 3" stays "VOL 3").
QString SortableNumbers(const QString &text);

struct NonfilingArticle
{
    // The title after the article (not trimmed), or the title unchanged.
    QString title;
    // The article's length as decimal text, "0" when none.
    QString count;
};

// The leading article of a title in a language (MARC code; "" counts as
// French).
NonfilingArticle GetNonfilingArticle(const QString &title, const QString &language);

struct SortTitle
{
    QString sortTitle;
    int nonfilingCount = 0;
};

// Sort form of the 245 $a of a record text (lines separated by line breaks),
// the nonfiling characters of its second indicator left out.
SortTitle GetSortTitle(const QString &recordText);
// The same of a record's lines.
SortTitle GetSortTitle(const QStringList &lines);

struct SortTitleView
{
    QStringView sortTitle;
    int nonfilingCount = 0;
};
// The same as a view of the 245 line, or of `changed` when the title had to
// be changed (its bars removed, a leading number filled): valid while they
// are. An entry's key is made of it without a copy.
SortTitleView GetSortTitleView(const QStringList &lines, QString &changed);

struct HeadingSortKey
{
    QString key;
    QString rawText;
};

// Sort key of a heading built from the subfields `codes` of a field line
// (the whole field text when codes is empty). Throws EConvertError when the
// nonfiling indicator of 245/240/830/740/730 is neither blank nor a digit.
HeadingSortKey BuildHeadingSortKey(const QString &tag, const QString &line, const QString &codes);

// Sort key of a result-list entry (245 with codes "ahb"). Throws EConvertError
// like BuildHeadingSortKey.
QString BuildIndexSortKey(const QString &tag, const QString &line, const QString &codes);

// The title proper: cut before "/", ":" or "=", punctuation removed.
QString CleanTitle(const QString &text);

// The first run of ASCII digits, "" when none.
QString FirstNumber(const QString &text);
// True when every character is an ASCII digit (also for "").
bool IsNumber(const QString &text);

struct Years
{
    QString year1;
    QString year2;
};

// The first two years from 1600 to the current year (in rising order of the
// year, not of their place) that occur in the text; "" when none.
Years ExtractYears(const QString &text);

// ---------------------------------------------------------------------------
// ISBN

struct ISBNCheck
{
    // The computed check digit of a 13-digit ISBN, 0 otherwise.
    int checkDigit = 0;
    bool valid = false;
};

// Checks an ISBN-10 or ISBN-13 (hyphens ignored). Throws EConvertError on a
// non-digit among the first twelve characters of a 13-character ISBN.
ISBNCheck ValidateISBN(const QString &isbn);

// The ISBNs of a record's lines: the first $a of each 020 line, cut before
// its first blank (a qualifier goes), read until the first tag after "020";
// the leader line is passed over. Empty values are left out.
QStringList ISBNsOfRecord(const QStringList &lines);

// True when the last character of a 10-character ISBN is its check character.
bool CheckISBN10(const QString &isbn);

// The ISBN (plain digits, optionally a blank and a qualifier) with hyphens
// between group, publisher, title and check character; the check character
// is recomputed.
QString HyphenateISBN(const QString &isbn);
// The same appended to text, without a text of its own.
void AppendHyphenatedISBN(QString &text, QStringView isbn);

// The weighted 1-2-1 check digit of the digits of a text.
QChar Mod10CheckValue(QStringView digits);

// ---------------------------------------------------------------------------
// Record text edits

// Tidies MARC text lines in place: empty lines and bare subfield codes go, a
// blank is put after every subfield code, blanks collapse, a final ",", ":"
// or ";" goes.
void CleanMarcText(QStringList &lines);

// The 245 line with "$h designation" put after its $a value.
QString InsertGMD(const QString &line, const QString &designation);

// Writes the names of the 1XX, 70X and 71X lines into 245 $c.
void Add245Responsibility(QStringList &lines);

// "Name, Forename" -> "Forename Name"; unchanged without ",".
QString InvertName(const QString &name);

// ---------------------------------------------------------------------------
// Escaping and clean-up

// Escapes &, <, > and quotation marks in the text between the tags of XML
// lines, in place.
void XMLEncodeLines(QStringList &lines);

// Percent-encoding of the UTF-8 bytes (upper-case hexadecimal); letters,
// digits and !'()*-._~ stay.
QByteArray URLEncodeUTF8(const QString &text);

// Form encoding: blank as "+", UTF-8 bytes as lower-case %xx; letters, digits
// and !()*-.\_~ stay.
QString URLEncodeForm(const QString &text);

// HTML line breaks and hyphenation marks of catalogue answers made plain.
QString ReplaceBreaks(const QString &text);

// A JSON value as received made into display text.
QString TidyJSONValue(const QString &value);

// Line breaks (CR LF) replaced by " separator "; a final one dropped.
QString JoinLines(const QString &text, const QString &separator);

// first, or first + ". " + second when second is not empty.
QString AppendWithPeriod(const QString &first, const QString &second);

// The ISBD area separator ". - " between two areas; a full stop that ends the
// first area (an abbreviation: "2e éd.") serves as the separator's own.
QString JoinIsbdAreas(const QString &first, const QString &second);
// The same, appending the separator and `area` to `text` in place.
void AppendIsbdArea(QString &text, QStringView area);

// ---------------------------------------------------------------------------
// Replacement and macros

// Replace-all of `pattern` by `replacement` (left to right), worked through
// the text in chunks of about chunkLength characters whose cuts are moved so
// that they do not split an occurrence. Callers pass 255.
QString ReplaceAllChunked(const QString &text, const QString &pattern, const QString &replacement,
                          qsizetype chunkLength = 255);

// Replace-all built in one growable buffer.
QString ReplaceAllBuffered(const QString &text, const QString &pattern, const QString &replacement);

// "@DATE@" -> today as yyyymmdd; else "@DATEpattern@" -> now formatted with
// the date pattern letters of rtl::FormatDateTime. Time comes from Clock.
QString ExpandDateMacro(const QString &text);

// ---------------------------------------------------------------------------
// Character-set conversions

// ISO 5426 bytes to UTF-8. Each position takes the longest table sequence
// that starts there (one to three bytes); a byte with no entry is read as
// ANSI, except 0x88 and 0x89, the non-sort marks, which give U+0098 and
// U+009C. Diacritics written before a character that has no combined entry
// follow it as combining marks, the one nearest it first (so that NFC can
// compose them). The result is not normalised.
QByteArray ISO5426ToUTF8(const QByteArray &bytes);

// The table lookup at one position: b1 and b2 are -1 past the end of the
// input. Every sequence length is tried and the longest match wins; extra is
// the number of bytes after b0 that it used (0, 1 or 2).
bool LookupISO5426(int b0, int b1, int b2, QString &text, int &extra);

// The 516 entries of the ISO 5426 table in their order: 68 single bytes, then
// the diacritic combinations.
struct ISO5426Entry
{
    QByteArray sequence;
    QString text;
};
QList<ISO5426Entry> ISO5426Table();

// ANSEL diacritic pairs (a diacritic byte and a letter) to their Latin-1
// characters; other bytes are kept. The bytes are then read as ANSI.
QString AnselToAnsi(const QByteArray &bytes);
// ANSI bytes to ANSEL: each accented letter of the pair table becomes its
// pair; other bytes are kept.
QByteArray AnsiToAnsel(const QByteArray &bytes);
// The pair table lookups (48 pairs); a first byte, or a character, below 0x80
// is never found.
bool Latin1FromAnselPair(unsigned char b0, unsigned char b1, char &latin1);
bool AnselPairFromLatin1(unsigned char latin1, QByteArray &pair);

// False for a subfield text (it begins with "$") holding 3 or more
// characters outside the Latin script blocks; general punctuation and
// combining marks do not count. Any other text is Latin.
bool IsLatinText(const QString &text);

// The text without its U+034F COMBINING GRAPHEME JOINERs.
QString RemoveGraphemeJoiners(const QString &text);
