/*
 * Works on the record's MARC text lines directly: it reads subfield values from them, edits fields
 * and subfields, checks tag order, and manages the record's parts (authors, subjects, copies,
 * series) in their lists. Reading runs along one path: ExtractValueFromNotice and
 * ExtractValuesFromNotice pick the lines of a tag from fTextMARC, valueOfLine or
 * subfieldValueOfLine take the subfield text, and dropFinal strips the closing punctuation. Both
 * many-value readers share firstValues, a single pass that compares tags as the numbers tagOrder
 * gives; isSorted uses the same numbers. The rtl helpers count positions from 1, and a Pos of 0
 * means not found, which is why the code tests `at == 0` and `at > 0`. Clear resets a record
 * between loads, and the destructor calls it before appending any NubError lines to a file.
 */
#include "record/UCustomNotice.h"

#include "platform/ConvertError.h"
#include "platform/PlainFile.h"
#include "record/nubUtils.h"
#include "record/nubUtils_internal.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QVarLengthArray>

#include <algorithm>

using namespace Qt::StringLiterals;

using nubutils_internal::firstSubfieldText;
using nubutils_internal::tagOf;
using nubutils_internal::tagView;

namespace {

// The subfield mark of the MARC text form; LoadItem and DeleteSubfieldSTR split on it, and pieces
// after the first begin with their code.
const QString kMark = u"$"_s;

bool endsWithOneOf(const QString &s, const QString &characters)
{
    // An empty text has no final character, so it never matches, even when characters is empty.
    return !s.isEmpty() && characters.contains(s.back());
}

// Drops a final character that is one of `characters` and trims again, so
// that "Titre :" gives "Titre" and not "Titre ".
QString dropFinal(const QString &s, const QString &characters)
{
    if (!endsWithOneOf(s, characters))
        return s;
    // Only one character is dropped: "Titre ;:" with ":;" gives "Titre ;".
    return rtl::Trim(s.left(s.size() - 1));
}

// The same of a piece of a text.
Q_ALWAYS_INLINE QStringView dropFinal(QStringView s, QStringView characters)
{
    // The few characters compared in place: every entry's values come here.
    if (s.isEmpty() ||
        std::none_of(characters.begin(), characters.end(), [&](QChar c) { return c == s.back(); }))
        return s;
    // chopped(1) is safe here because the test above has made sure s is not empty.
    return rtl::TrimView(s.chopped(1));
}

// The value ExtractValueFromNotice reads of a line for a one-character
// subfield code, as a view of the line; false when the line gives none. A
// value that only its final marks make empty still counts as given.
bool subfieldValueOfLine(QStringView line, QChar code, QStringView &value)
{
    // The first drop decides whether a value is given; the later ones may empty it. Example: a
    // value ";" survives the ",/:" drop, so true is returned, and the ":;" drop then leaves an
    // empty value.
    const QStringView text = dropFinal(firstSubfieldText(line, code), u",/:");
    if (text.isEmpty())
        return false;
    value = dropFinal(dropFinal(text, u":;"), u"/");
    return true;
}

// The object at index of a part list; nullptr outside the list.
template <class T>
T *objectAt(const OwnedStringList<T> &list, int index)
{
    // Both a negative index and one past the end give nullptr, so callers such as GetAuthor(-1)
    // need no check of their own.
    if (index < 0 || index >= list.count())
        return nullptr;
    return list.object(index);
}

// The date part of the 008 that a new record starts with.
QString new008(const QDateTime &created)
{
    // 40 characters in all: the six date digits, then 's', 8 blanks, "xx", a blank, 'a', 16
    // blanks, "fre", a blank and 'd'; "fre" falls at 35–37.
    QString data = rtl::FormatDateTime(u"yymmdd"_s, created);
    data += u's' + QString(8, u' ') + u"xx"_s + u' ' + u'a' + QString(16, u' ') + u"fre"_s + u' ' +
            u'd';
    return data;
}

// Empty each list and text. Written out as one statement a member rather
// than a loop over their addresses: a record is cleared twice for every
// record that comes in, and most members are empty already.
template <class... Lists>
void clearLists(Lists &...lists)
{
    // A list shared with a copy (the entry's lines) is let go: clearing it
    // would first copy its room.
    const auto clearList = [](QStringList &list) {
        // In Qt 6, clear() on a list that is not shared keeps its capacity for the next record. A
        // shared list is replaced by a new empty one instead, and an empty list with no capacity
        // is left as it is.
        if (list.isDetached())
            list.clear();
        else if (list.capacity() != 0)
            list = QStringList();
    };
    (clearList(lists), ...);
}

template <class... Texts>
void clearTexts(Texts &...texts)
{
    // An empty text is looked at here, not in a call of its own.
    const auto clearText = [](QString &text) {
        // A null text is skipped. Any other text, empty or not, becomes null through clear().
        if (!text.isNull())
            text.clear();
    };
    (clearText(texts), ...);
}

// The category under which the destructor reports that it could not write the errors file.
Q_LOGGING_CATEGORY(lcNotice, "halvik.record.notice")

// A line's tag (its first three characters, or fewer) as a number that
// orders as the tags compare: code unit by code unit, a missing one before
// any other. Inline: every line of every record is ordered so, often twice.
Q_ALWAYS_INLINE quint64 tagOrder(QStringView line)
{
    // Each code unit plus 1 fits in 17 bits (at most 0x10000), so three units take 51 bits, and 0
    // marks a missing unit. Example: "24" gives its last part 0 while "245" gives '5'+1, so "24"
    // orders before "245".
    const QChar *const units = line.constData();
    const auto unit = [&](qsizetype i) -> quint64 {
        return i < line.size() ? quint64(units[i].unicode()) + 1 : 0;
    };
    // The usual case, a full tag, is computed without the bounds test in unit.
    if (line.size() >= 3)
        return (quint64(units[0].unicode()) + 1) << 34 | (quint64(units[1].unicode()) + 1) << 17 |
               (quint64(units[2].unicode()) + 1);
    // A line shorter than three characters, or an empty one (which gives 0), pads with zeros.
    return unit(0) << 34 | unit(1) << 17 | unit(2);
}

// Calls give(i, line) for each line and each of `count` tags (tagAt(i)) it
// has, until every tag has given its value (give returns whether it did): one
// pass over the lines, each line's tag compared as one number with the tags
// still wanted.
template <class TagAt, class Give>
void firstValues(const QStringList &lines, qsizetype count, TagAt tagAt, Give give)
{
    // No line has this tag: a wanted text longer than a tag, or a tag that
    // has given its value.
    constexpr quint64 kNoTag = ~quint64(0);
    // One slot per wanted tag, duplicates included, so two pairs with the same tag are filled
    // independently, possibly from the same line.
    QVarLengthArray<quint64, 8> wanted(count);
    for (qsizetype at = 0; at < count; ++at) {
        const QStringView tag = tagAt(at);
        // tagOrder never sets the top bits, so kNoTag can never equal a line's order: a wanted tag
        // of four or more characters is never matched.
        wanted[at] = tag.size() > 3 ? kNoTag : tagOrder(tag);
    }
    qsizetype left = count;
    // The loop stops early once every wanted tag has given a value. A line whose give returns
    // false leaves its slot open for later lines of the same tag.
    for (qsizetype i = 0; i < lines.size() && left > 0; ++i) {
        const QString &line = lines.at(i);
        const quint64 tag = tagOrder(line);
        for (qsizetype at = 0; at < count; ++at) {
            if (tag != wanted[at] || !give(at, line))
                continue;
            wanted[at] = kNoTag;
            --left;
        }
    }
}

} // namespace

// Unlike Clear, the constructor gives the 008 a fresh date part and sets Biblio, Content008 and
// Illustration to their starting values.
TCustomNotice::TCustomNotice(QObject *AOwner)
    : Owner(AOwner)
{
    Content008 = u"    "_s;
    Illustration = u" "_s;
    Biblio = u"MV"_s;
    Media = u"L"_s;
    DateNew = Clock::now();
    Tag008 = new008(DateNew);
}

// Clear runs first. NubError is not one of the fields it resets, so the errors of the whole life
// of the record object still reach the file below.
TCustomNotice::~TCustomNotice()
{
    Clear();
    LoadOptions.clear();
    if (!NubError.isEmpty()) {
        // The name starts with the moment of destruction down to the second, so errors written in
        // different seconds go to different files.
        const QString fileName =
            rtl::FormatDateTime(u"yymmddhhmmss"_s, Clock::now()) + u"errors.txt"_s;
        // UTF-8 keeps every character of the record data the errors quote.
        const QByteArray text = rtl::ListText(NubError).toUtf8();
        QString why;
        // When appending fails, the whole error text goes to the log, so that nothing is lost
        // without a trace.
        if (!plainfile::Append(fileName, text, &why))
            qCWarning(lcNotice).noquote()
                << u"errors of the record not written to %1 (%2):\n%3"_s.arg(
                       fileName, why, QString::fromUtf8(text));
    }
}

// Lang, DocType, Content008, Illustration, TypeOfRecord and the settings are not touched here.
// Tag008 and Biblio are emptied rather than reset to the constructor's values.
void TCustomNotice::Clear()
{
    MainAuthorExists = false;
    Active = false;
    clearLists(LoadOptions, fTextMARC, TextJSON, fTextISBD, Title246, OtherZones, Notes, Content,
               ISBN, ISSN);
    Series.clear();
    Items.clear();
    Authors.clear();
    Mats.clear();
    SerieCount = 0;
    ItemsCount = 0;
    AuthorCount = 0;
    MatCount = 0;
    fModified = false;
    clearTexts(ReviewIndex, Tag008, OvraNumber, LangO, CDU, title, Responsability, EdNew, Edition,
               Collation, Bibliography, Age, Types, Code1, Code2, Code3, Periodicity, LevelNumber,
               LevelTitle, InReview, InReviewNumber, InReviewPagination, Printers, Diffusor,
               Realisator, Summary, Thesis, Year, Year2, Biblio, Country, BibID);
    Media = u"L"_s;
    id_notice = 0;
    TitleTri = 0;
    UserID = 0;
    ModifierID = 0;
    BibLevel = u' ';
    DateNew = Clock::now();
    DateMod = DateNew;
    // The leader template, with placeholder characters where the record length and base address
    // go.
    fLeader = u"xxxxxnam a22yyyyy a 4500"_s;
}

// --- parts ---

TAuthor *TCustomNotice::GetAuthor(int Index) const
{
    return objectAt(Authors, Index);
}

TMat *TCustomNotice::GetMat(int Index) const
{
    return objectAt(Mats, Index);
}

TItem *TCustomNotice::GetItems(int Index) const
{
    return objectAt(Items, Index);
}

TSerie *TCustomNotice::GetSerie(int Index) const
{
    return objectAt(Series, Index);
}

// The parts lists are keyed by the cleaned name, and AuthorCount follows the list's own count
// after each add.
void TCustomNotice::AddAuthor(const QString &aName, const QString &aFonction, const QString &aTypes,
                              const QString &aZone, const QString &aTitle, const QString &aVolume,
                              const QString &aMentionComp)
{
    if (aName.isEmpty())
        return;
    QString name = rtl::Trim(aName);
    if (name.endsWith(u','))
        name.chop(1);
    // Only an inverted heading (one with a comma) is searched for an article. The test runs on the
    // accent-folded form, but the characters that are moved come from the name itself. Example:
    // "AL-HAKIM, TAWFIQ" becomes "HAKIM, TAWFIQ AL-".
    if (rtl::Contains(name, u","_s)) {
        // Arabic articles are filed after the name.
        static const QStringList articles = {u"AT-"_s, u"AD-"_s, u"AL-"_s, u"AR-"_s,
                                             u"EL-"_s, u"AZ-"_s, u"AN-"_s};
        const QString folded = FoldAccents(name);
        for (const QString &article : articles) {
            if (folded.startsWith(article)) {
                // CopyFrom(name, 4) starts after the three-character article; Copy(name, 1, 3) is
                // the article itself.
                name = rtl::Trim(rtl::CopyFrom(name, 4)) + u' ' + rtl::Copy(name, 1, 3);
                break;
            }
        }
    }
    auto author = std::make_unique<TAuthor>();
    author->Name = name;
    author->Marc = name;
    author->Fonction = aFonction;
    author->Types = aTypes;
    author->theZone = aZone;
    author->title = aTitle;
    author->volume = aVolume;
    author->mentioncomp = aMentionComp;
    Authors.add(name, std::move(author));
    AuthorCount = Authors.count();
}

void TCustomNotice::AddMat(const QString &aName, const QString &aTheZone, const QString &aUnderName,
                           const QString &aUnderName2, const QString &aUnderType,
                           const QString &aUnderType2, const QString &aTypes,
                           const QString &aSubType, const QString &aLang,
                           const QString &aMarcDisplay, int aId)
{
    auto mat = std::make_unique<TMat>();
    mat->Name = aName;
    mat->theZone = aTheZone;
    mat->UnderName = aUnderName;
    mat->UnderName2 = aUnderName2;
    mat->UnderType = aUnderType;
    mat->UnderType2 = aUnderType2;
    mat->Types = aTypes;
    mat->SubType = aSubType;
    mat->Lang = aLang;
    // An empty display form falls back to the heading name.
    mat->MarcDisplay = aMarcDisplay.isEmpty() ? aName : aMarcDisplay;
    mat->Id = aId;
    Mats.add(aName, std::move(mat));
    MatCount = Mats.count();
}

void TCustomNotice::LoadItem(const QString &aValue)
{
    auto item = std::make_unique<TItem>();
    // Example: "$a 843.9 $6 12345" splits into "", "a 843.9 " and "6 12345", which give CallNumber
    // "843.9" and ItemBarcode "12345". Text before the first mark is read as a piece too, with its
    // first character taken as its code.
    const QStringList pieces = aValue.split(kMark);
    for (const QString &piece : pieces) {
        if (piece.isEmpty())
            continue;
        const QChar code = piece.at(0);
        // CopyFrom(piece, 3) skips the code and the blank after it.
        const QString value = rtl::Trim(rtl::CopyFrom(piece, 3));
        try {
            switch (code.unicode()) {
            case u'6':
                item->ItemBarcode = value;
                break;
            case u'9':
                item->Units = value;
                break;
            case u'A':
                item->TagLabel = value;
                break;
            case u'D':
                item->LocationNumber = value;
                break;
            case u'F':
                // StrToInt throws EConvertError for a value that is not a number; the catch below
                // then leaves the field at its default.
                item->CopyNumber = rtl::StrToInt(value);
                break;
            case u'K':
                item->LoanPeriod = value;
                break;
            case u'V': {
                // A price in the user's number format, without group separators.
                QLocale locale = QLocale::system();
                locale.setNumberOptions(QLocale::RejectGroupSeparator);
                bool ok = false;
                // With the system locale, "12,50" under a comma-decimal locale gives 12.5. A
                // grouped value such as "1 234,50" is refused, and Price stays 0.
                const double price = locale.toDouble(value, &ok);
                if (ok)
                    item->Price = price;
                break;
            }
            case u'X':
                // Checks that a value follows the code before converting it.
                if (piece.size() >= 3)
                    item->ItemClass = rtl::StrToInt(value);
                break;
            case u'a':
                item->CallNumber = value;
                break;
            case u'b':
                item->SecondCallNumber = value;
                break;
            case u'o':
                item->InternalNote = value;
                break;
            case u'p':
                item->PublicNote = value;
                break;
            case u'q':
                item->Note = value;
                break;
            case u'r':
                item->SecondNote = value;
                break;
            default:
                break;
            }
        } catch (const EConvertError &) {
            // A number that does not convert is skipped; the item is kept.
        }
    }
    // The barcode is read before the move, because after it the item can no longer be reached
    // through item.
    const QString barcode = item->ItemBarcode;
    Items.add(barcode, std::move(item));
    ItemsCount = Items.count();
}

void TCustomNotice::AddItem(const QString &aTagLabel, const QString &aLocationNumber,
                            int aCopyNumber, const QString &aLoanPeriod, double aPrice,
                            int aItemClass, const QDateTime &aCreationDate,
                            const QString &aItemBarcode, const QString &aUnits, const QString &aCDU,
                            const QString &aCote, const QString &aNote, const QString &aPublicNote,
                            const QString &aSecondNote, const QString &aInternalNote)
{
    auto item = std::make_unique<TItem>();
    item->TagLabel = aTagLabel;
    item->LocationNumber = aLocationNumber;
    item->CopyNumber = aCopyNumber;
    item->LoanPeriod = aLoanPeriod;
    item->Price = aPrice;
    item->ItemClass = aItemClass;
    item->CreationDate = aCreationDate;
    item->ItemBarcode = aItemBarcode;
    item->Units = aUnits;
    item->CallNumber = aCDU;
    item->SecondCallNumber = aCote;
    item->Note = aNote;
    item->PublicNote = aPublicNote;
    item->SecondNote = aSecondNote;
    item->InternalNote = aInternalNote;
    Items.add(aItemBarcode, std::move(item));
    // Counts one more item here rather than reading Items.count() as LoadItem does.
    ++ItemsCount;
}

// --- finding and reading fields ---

bool TCustomNotice::FindLabel(const QString &value, const QString &I1, const QString &I2,
                              const QString &sContain, const QStringList &s, int &position) const
{
    // The text is looked for only in the line found, control fields included.
    const LabelInList label = FindLabelInList(value, I1, I2, false, s);
    // The index comes from FindLabelInList, even when no line is found.
    position = int(label.index);
    // The contained-text test looks only at the one line that was found, never at later lines of
    // the same tag.
    if (label.found && !sContain.isEmpty())
        return rtl::Contains(s.at(position), sContain);
    return label.found;
}

bool TCustomNotice::ZoneExists(const QString &value, const QString &s, int &LineNumber) const
{
    LineNumber = -1;
    if (value.isEmpty())
        return false;
    // Lines are split from the CR LF text, so LineNumber counts lines of s, not characters.
    const QStringList lines = rtl::SplitListText(s);
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(value)) {
            LineNumber = i;
            return true;
        }
    }
    return false;
}

QString TCustomNotice::ExtractValueFromZone(const QString &s, const QString &Tag,
                                            quint8 position) const
{
    // With no code given, the whole data is read. A data field is stripped of its codes and read
    // from character 7, the blank after the indicators; a control field is read from character 4,
    // the blank after the tag.
    if (Tag.isEmpty()) {
        if (rtl::Contains(s, kMark))
            return rtl::Trim(rtl::CopyFrom(StripSubfieldCodes(s, ConstNub::SubfieldMark), 7));
        return rtl::Trim(rtl::CopyFrom(s, 4));
    }
    QString result;
    if (s.isEmpty())
        return result;
    // A position of 0 or 1 both mean the first occurrence, so this shortcut answers the same as
    // the loop below would for a single code.
    if (Tag.size() == 1 && position <= 1) {
        // One subfield's first value, read in place: every entry of a result
        // list asks for a few.
        return dropFinal(firstSubfieldText(s, Tag.front()), u",/:").toString();
    }
    // Several codes are joined with blanks in Tag's order. Example: Tag "ab" on "245 10 $a Titre
    // :$b sous-titre /" gives "Titre" after a, then "Titre sous-titre" after b.
    for (const QChar code : Tag) {
        const QString mark = kMark + code;
        const qsizetype at = rtl::Pos(mark, s);
        if (at == 0)
            continue;
        const QString piece = rtl::Trim(rtl::CopyFrom(s, at + 2));
        result = result.isEmpty() ? piece : result + u' ' + piece;
        // For position n, the loop jumps n−1 more times past the same mark; when the mark does not
        // occur again, the first occurrence is kept.
        for (int n = 1; n < position; ++n) {
            const qsizetype next = rtl::Pos(mark, result);
            if (next > 0)
                result = rtl::Trim(rtl::CopyFrom(result, next + 2));
        }
        // The value ends at the next mark of any code. Earlier codes' values hold no mark, so this
        // cut only ever falls in the newest piece.
        const qsizetype end = rtl::Pos(kMark, result);
        if (end > 0)
            result = rtl::Copy(result, 1, end - 1);
        result = dropFinal(rtl::Trim(result), u",/:"_s);
    }
    return result;
}

QString TCustomNotice::valueOfLine(const QString &line, const QString &Tag) const
{
    // A code always reads the first occurrence.
    if (!Tag.isEmpty())
        return ExtractValueFromZone(line, Tag, 1);
    // Without a code, the same columns are used as in ExtractValueFromZone, but the line is cut
    // before the codes are stripped.
    return rtl::Trim(StripSubfieldCodes(rtl::CopyFrom(line, rtl::Contains(line, kMark) ? 7 : 4),
                                        ConstNub::SubfieldMark));
}

QString TCustomNotice::ExtractValueFromNotice(const QString &Zone, const QString &Tag,
                                              const QString &ConditionTag,
                                              const QString &ConditionValue, int &position) const
{
    // When no line gives a value, position is left at the last line of the tag that was looked at,
    // or 0 if no line has the tag.
    position = 0;
    const bool withCondition = !ConditionTag.isEmpty() && !ConditionValue.isEmpty();
    for (int i = 0; i < fTextMARC.size(); ++i) {
        const QString &line = fTextMARC.at(i);
        // The whole of Zone is compared with the line's tag, so a Zone longer than a tag never
        // matches.
        if (tagView(line) != Zone)
            continue;
        position = i;
        const QString value = valueOfLine(line, Tag);
        // A line of the tag with no value is passed over, and the next line of the same tag is
        // tried.
        if (value.isEmpty())
            continue;
        if (!withCondition)
            return dropFinal(dropFinal(value, u":;"_s), u"/"_s);
        // With a condition, a trailing "/" is kept, unlike the case without one.
        if (ExtractValueFromZone(line, ConditionTag, 1).startsWith(ConditionValue))
            return dropFinal(value, u":;"_s);
    }
    return QString();
}

QStringList TCustomNotice::ExtractValuesFromNotice(
    std::initializer_list<std::pair<QString, QString>> zonesAndTags) const
{
    const std::pair<QString, QString> *const wanted = zonesAndTags.begin();
    // One slot per pair, left empty when no line gives that pair a value.
    QStringList values(qsizetype(zonesAndTags.size()));
    firstValues(
        fTextMARC, values.size(), [&](qsizetype at) { return QStringView(wanted[at].first); },
        [&](qsizetype at, const QString &line) {
            const QString &code = wanted[at].second;
            // A single code takes the in-place reading, which gives what ExtractValueFromNotice
            // would for that pair.
            if (code.size() == 1) {
                QStringView value;
                if (!subfieldValueOfLine(line, code.front(), value))
                    return false;
                values[at] = value.toString();
                return true;
            }
            const QString value = valueOfLine(line, code);
            if (value.isEmpty())
                return false;
            values[at] = dropFinal(dropFinal(value, u":;"_s), u"/"_s);
            return true;
        });
    return values;
}

void TCustomNotice::ExtractValuesFromNotice(
    std::initializer_list<std::pair<QStringView, QChar>> zonesAndCodes,
    std::span<QStringView> values) const
{
    const std::pair<QStringView, QChar> *const wanted = zonesAndCodes.begin();
    // The views are emptied first, so a pair with no value reads as empty rather than keeping the
    // caller's old view.
    std::fill(values.begin(), values.end(), QStringView());
    firstValues(
        fTextMARC, qsizetype(std::min(zonesAndCodes.size(), values.size())),
        [&](qsizetype at) { return wanted[at].first; },
        [&](qsizetype at, const QString &line) {
            return subfieldValueOfLine(line, wanted[at].second, values[size_t(at)]);
        });
}

QString TCustomNotice::LocateEdition() const
{
    int position = 0;
    // The 264 publisher wins; the 260 one is read only when 264 gives none.
    const QString publisher = ExtractValueFromNotice(u"264"_s, u"b"_s, {}, {}, position);
    if (!publisher.isEmpty())
        return publisher;
    return ExtractValueFromNotice(u"260"_s, u"b"_s, {}, {}, position);
}

QString TCustomNotice::LocateEditionPlace() const
{
    if (Edition.isEmpty())
        return QString();
    QString text = Edition;
    const QString mark = u"264    $a"_s;
    // The mark is "264", four blanks and "$a". The cut starts one character past it, skipping the
    // blank before the value.
    const qsizetype at = rtl::Pos(mark, text);
    if (at > 0) {
        text = rtl::CopyFrom(text, at + mark.size() + 1);
        if (text.startsWith(u"$a"_s))
            text.remove(0, 2);
    }
    rtl::Delete(text, rtl::Pos(u"["_s, text), 1);
    rtl::Delete(text, rtl::Pos(u"]"_s, text), 1);
    // The place ends at the first ":" or, when there is none, at the first ",". Example: "[Paris]
    // : Gallimard" gives "Paris".
    qsizetype cut = rtl::Pos(u":"_s, text);
    if (cut == 0)
        cut = rtl::Pos(u","_s, text);
    if (cut > 0)
        text = rtl::Copy(text, 1, cut - 1);
    text = rtl::Trim(text);
    const qsizetype blank = rtl::Pos(u" "_s, text);
    // A blank keeps what follows it only when a '.' comes right before it: "St. Louis" stays
    // whole, while in other names only the first word is kept.
    if (blank > 0 && rtl::CharAt(text, blank - 1) != u'.')
        text = rtl::Copy(text, 1, blank - 1);
    return text;
}

QString TCustomNotice::ExtractReviewName()
{
    QString result;
    for (const QString &line : std::as_const(fTextMARC)) {
        // Only the first line whose tag is 773 and whose first indicator is '1' is read.
        if (rtl::Copy(line, 1, 5) != u"773 1"_s)
            continue;
        // Character 10 is the blank after the first subfield's code, so the value starts there.
        result = rtl::Trim(rtl::CopyFrom(line, 10));
        const qsizetype g = rtl::Pos(u"$g"_s, result);
        if (g > 0)
            result = rtl::Trim(rtl::Copy(result, 1, g - 1));
        break;
    }
    // ReviewIndex is overwritten even when no line is found, and then becomes empty.
    ReviewIndex = result;
    return result;
}

bool TCustomNotice::isSorted(const QStringList &value) const
{
    // One pass with tags compared as numbers: every received record asks.
    quint64 previous = 0;
    for (const QString &line : value) {
        if (line.isEmpty())
            continue;
        const quint64 tag = tagOrder(line);
        // On the first decrease, true is returned only when no line of the whole list holds a
        // character above U+0020.
        if (tag < previous) {
            // Lines of nothing but blanks and control characters are in
            // order whatever they hold.
            return std::all_of(value.begin(), value.end(), [](const QString &l) {
                return std::all_of(l.begin(), l.end(), [](QChar c) { return c.unicode() <= 0x20; });
            });
        }
        previous = tag;
    }
    return true;
}

// --- changing fields ---

void TCustomNotice::AddFields(QStringList &s, const QString &Zone, const QString &I1,
                              const QString &I2, const QString &value)
{
    const QString v = nubutils_internal::collapseBlanks(value);
    // Example: "Art" (three characters) is not added, while "Arts" is.
    if (v.size() <= 3)
        return;
    // I1 and I2 are strings, so an empty indicator makes the line shorter rather than leaving a
    // blank.
    const QString line = Zone + u' ' + I1 + I2 + u' ' + v;
    // Whole lines: "650  7 $a Art" is new beside "650  7 $a Art history".
    if (!s.contains(line))
        s.append(line);
}

void TCustomNotice::DeleteZone(const QString &aZone, const QString &aI1, const QString &aI2,
                               QString &Source) const
{
    QStringList lines = rtl::SplitListText(Source);
    // The walk goes from the end and stops at the first line whose tag sorts below aZone. This
    // depends on Source being in ascending order: earlier lines could not match.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString &line = lines.at(i);
        const QString prefix = rtl::Copy(line, 1, aZone.size());
        const int order = rtl::CompareStr(prefix, aZone);
        if (order < 0)
            break;
        if (order != 0)
            continue;
        // Character 5 and character 6 are the two indicators; an empty aI1 or aI2 matches any
        // value.
        if (!aI1.isEmpty() && QString(rtl::CharAt(line, 5)) != aI1)
            continue;
        if (!aI2.isEmpty() && QString(rtl::CharAt(line, 6)) != aI2)
            continue;
        lines.removeAt(i);
    }
    Source = rtl::ListText(lines);
}

QString TCustomNotice::ReplaceSubfield(const QString &Zone, const QString &SubField,
                                       const QString &value) const
{
    // Zone here is a whole field line, and SubField is the mark with its code, such as "$a".
    const qsizetype at = rtl::Pos(SubField, Zone);
    if (at == 0)
        return Zone;
    const qsizetype afterMark = at + SubField.size();
    const QString head = rtl::Trim(rtl::Copy(Zone, 1, afterMark - 1));
    // Only the text between the mark and the next mark is replaced. Example: "$a" and "New" on
    // "245 10 $a Old $b sub" give "245 10 $a New $b sub".
    const qsizetype next = rtl::Pos(kMark, Zone, afterMark);
    if (next == 0)
        return head + u' ' + value;
    return head + u' ' + value + u' ' + rtl::CopyFrom(Zone, next);
}

QString TCustomNotice::DeleteSubfieldSTR(const QString &SubField, const QString &value) const
{
    // Looked for in place: most values hold none of the codes.
    bool any = false;
    for (const QChar code : SubField) {
        // The search stops as soon as one code is found; a value with none of the codes comes back
        // unchanged.
        any = any || nubutils_internal::indexOfPair(value, kMark.front(), code) >= 0;
    }
    if (!any)
        return value;

    const QStringList pieces = value.split(kMark);
    QStringList kept;
    bool pendingColon = false;
    // The walk goes backwards, so a colon that closed a removed subfield can be moved onto the
    // kept piece before it. Example: removing "b" from "$a Titre $b sous-titre : $c auteur" gives
    // "$a Titre : $c auteur".
    for (qsizetype i = pieces.size() - 1; i >= 0; --i) {
        QString piece = pieces.at(i);
        if (piece.isEmpty())
            continue;
        // The first piece is the text before the first mark: it has no code.
        if (i > 0 && SubField.contains(piece.at(0))) {
            // The colon announced the next subfield: it stays, after the text
            // in front of the removed subfield.
            if (rtl::Trim(piece).endsWith(u':'))
                pendingColon = true;
            continue;
        }
        if (pendingColon) {
            piece = rtl::TrimRight(piece);
            if (!piece.endsWith(u':'))
                piece += u" :"_s;
            piece += u' ';
            pendingColon = false;
        }
        kept.prepend(piece);
    }
    // When every subfield is removed, a null text is returned.
    if (kept.isEmpty())
        return QString();
    QString result = rtl::Trim(kept.join(kMark));
    if (result.endsWith(kMark))
        result = rtl::TrimRight(result.left(result.size() - 1));
    // The empty piece before a leading mark is skipped above, so the mark is put back here.
    if (value.startsWith(kMark) && !result.startsWith(kMark))
        result.prepend(kMark);
    return result;
}

void TCustomNotice::DeleteSubfield(const QString &Zone, const QString &SubField,
                                   QStringList &s) const
{
    QStringList lines = s;
    for (QString &line : lines) {
        if (tagOf(line) == Zone)
            line = rtl::Copy(line, 1, 7) + DeleteSubfieldSTR(SubField, rtl::CopyFrom(line, 8));
    }
    // The edited copy replaces s in one assignment.
    s = lines;
}

// --- leader and 008 ---

QString TCustomNotice::GetLeader() const
{
    return fLeader;
}

void TCustomNotice::SetLeader(const QString &value)
{
    if (value.isEmpty())
        return;
    fLeader = value;
    TypeOfRecord = rtl::CharAt(value, 7);
    BibLevel = rtl::CharAt(value, 8);
}

QString TCustomNotice::Get008() const
{
    return Tag008;
}

void TCustomNotice::Set008(const QString &value)
{
    Tag008 = value;
}
