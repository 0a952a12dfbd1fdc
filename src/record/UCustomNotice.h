#pragma once

// The record object: one bibliographic record as MARC text, with its leader,
// its 008 data, the descriptive fields derived from them and its parts
// (copies, series, subjects, authors).
//
// The MARC text form, shared by every part of the program: one field a line;
// the tag is the first three characters, compared as text; a control field
// line is the tag, a blank and the data; a data field line is the tag, a
// blank, two indicators, a blank and the subfields from character 8, each
// written "$", its code, a blank and the value. An optional first line
// "LDR " or "LDR: " holds the leader.
//
// Properties that run code when written are setters (TextMARC, Leader); all
// others are plain members. Operations whose bodies live in other source
// files are declared here with the file that defines them.

#include "iso2709/Iso2709Layout.h"
#include "platform/Clock.h"
#include "platform/OwnedStringList.h"
#include "platform/RtlText.h"

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <span>
#include <utility>

class QObject;
class IXMLCursor;

enum class TFormat { Text, HTML };
enum class TDisplayMode { Full, Mid, Low };
enum class TDbDestination { CC, BL };
enum class TDocType {
    LIV,
    VID,
    CD,
    CDR,
    DVD,
    SOU,
    MUL,
    IMA,
    MAP,
    COL,
    ART,
    PER,
    FAS,
    HOL,
    GAM,
    KAM,
    LGR
};

// A series statement.
struct TSerie
{
    QString Name490;
    QString Name830;
    QString UnderSerie;
    QString NumberString;
    QString NumberInt;
    QString Tri;
    QString Lang;
    int Id = -1;
};

// One subject heading.
struct TMat
{
    QString Name;
    QString theZone;
    QString UnderName;
    QString UnderName2;
    QString UnderType;
    QString UnderType2;
    QString Types;
    QString SubType;
    QString MarcDisplay;
    QString Lang;
    int Id = -1;
};

struct TAuthor
{
    QString Name;
    QString Marc;
    QString theZone;
    QString Fonction;
    QString Types;
    QString Lang;
    QString title;
    QString volume;
    QString mentioncomp;
    QChar I1;
    QChar I2;
    int Id = -1;
};

// One copy of the document.
struct TItem
{
    QString BibID;
    QString TagLabel;
    QString Localisation;
    QString LocationNumber;
    QString LoanPeriod = QStringLiteral("28");
    QString ItemBarcode;
    QString Units;
    QString CallNumber;
    QString SecondCallNumber;
    QString Note;
    QString PublicNote;
    QString SecondNote;
    QString InternalNote;
    QString Status;
    int CopyNumber = 0;
    int ItemClass = 0;
    double Price = 0;
    QDateTime CreationDate = Clock::now();
};

class TCustomNotice
{
public:
    explicit TCustomNotice(QObject *AOwner = nullptr);
    // Writes NubError to "yymmddhhmmss" + "errors.txt" in the working folder
    // when it holds lines.
    virtual ~TCustomNotice();
    TCustomNotice(const TCustomNotice &) = delete;
    TCustomNotice &operator=(const TCustomNotice &) = delete;

    // --- component ---
    QObject *Owner = nullptr;
    QString Name;
    int Tag = 0; // tag number that AddField hands to MarcTagged

    // --- record text ---
    // The lines themselves, for reading and editing in place; editing them
    // does not parse them.
    QStringList &TextMARC() { return fTextMARC; }
    const QStringList &TextMARC() const { return fTextMARC; }
    // Writing the property: parses the lines into the record.
    void setTextMARC(const QStringList &aSt) { LoadNoticeFromMarc(aSt); }
    QStringList TextJSON;
    const QStringList &TextISBD() const { return fTextISBD; }
    QStringList OtherZones;

    // --- leader ---
    const QString &Leader() const { return fLeader; }
    // Writing the property is SetLeader (below).
    QChar RecordStatus = u'n';
    QChar TypeOfRecord = u'a';
    QChar BibLevel = u'm';
    QChar DocumentType = u'a';
    QChar EncodingLevel = u'5';
    QChar TypeOfcontrol = u' ';
    QChar Leader9 = u' ';
    QChar DescriptiveCatalogingForm = u' ';
    QChar LinkedRecordRequirement = u' ';
    bool KeepLeaderAsIt = false;

    // --- 008 ---
    QString Tag008;
    QChar DateType = u' ';
    QString Year;
    QString Year2;
    QString Country;
    QString Lang;
    QString LangO;
    QString Content008;
    QString Illustration;
    QChar SerialType = u' ';

    // --- identity ---
    QString BibID;
    QString OvraNumber;
    quint32 id_notice = 0;
    int Id_MainNotice = 0;
    int UserID = 0;
    int ModifierID = 0;
    QDateTime DateNew;
    QDateTime DateMod;
    QString LocationCode;

    // --- description ---
    QString title;
    QString Responsability;
    QString EdNew;
    QString Edition;
    QString Printers;
    QString Collation;
    QString Summary;
    QString Thesis;
    QString Bibliography;
    QString Periodicity;
    QString LevelNumber;
    QString LevelTitle;
    QString CDU;
    QString CduFull;
    QString Marque;
    QString Age;
    QString Biblio;
    QString Types;
    QString Media;
    QString Diffusor;
    QString Realisator;
    QString Code1;
    QString Code2;
    QString Code3;
    QString Units;
    quint8 TitleTri = 0; // nonfiling characters of the title
    double Price = 0;
    QStringList Title246;
    QStringList Notes;
    QStringList Content;
    QStringList ISBN;
    QStringList ISSN;

    // --- host item ---
    QString InReview;
    QString ReviewIndex;
    QString InReviewNumber;
    QString InReviewPagination;

    // --- parts: each line is the part's name (an item's barcode) ---
    OwnedStringList<TAuthor> Authors;
    OwnedStringList<TMat> Mats;
    OwnedStringList<TSerie> Series;
    OwnedStringList<TItem> Items;
    QStringList Reviews;
    int AuthorCount = 0;
    int MatCount = 0;
    int SerieCount = 0;
    int ItemsCount = 0;
    bool MainAuthorExists = false;

    // --- settings ---
    bool Active = false;
    bool CheckISBN = false;
    bool LargeDoubling = true;
    bool Display830 = true;
    bool LoadOption = false;
    TFormat DisplayFormat = TFormat::Text;
    TDisplayMode DisplayMode = TDisplayMode::Full;
    TDbDestination Destination = TDbDestination::CC;
    TDocType DocType = TDocType::LIV;
    QChar MarcLabelCar = u'$';
    QStringList LoadOptions;
    QStringList DocTypeList;
    QStringList DocTypeCode;
    QStringList DocTypeSource;
    QString EndCharsToDelete = QStringLiteral(".:,;/");
    QStringList ZonesToDeleteEndChar;

    // --- errors: callers' data errors, saved at destruction ---
    QStringList NubError;

    // ===== operations, in the original's slot order =====

    // UCustomNotice_isbd.cpp
    QString MarcTagged(QStringList &s, const QString &aSt, int aTag);

    // Parts: the object at Index, nullptr outside the list.
    TAuthor *GetAuthor(int Index) const;
    // Nothing for an empty name; an Arabic article prefix ("AL-" ...) of an
    // inverted name moves to its end.
    void AddAuthor(const QString &aName, const QString &aFonction, const QString &aTypes,
                   const QString &aZone, const QString &aTitle, const QString &aVolume,
                   const QString &aMentionComp);
    void AddMat(const QString &aName, const QString &aTheZone, const QString &aUnderName,
                const QString &aUnderName2, const QString &aUnderType, const QString &aUnderType2,
                const QString &aTypes, const QString &aSubType, const QString &aLang,
                const QString &aMarcDisplay, int aId);
    TMat *GetMat(int Index) const;
    TItem *GetItems(int Index) const;
    TSerie *GetSerie(int Index) const;

    // UCustomNotice_isbd.cpp
    void AddSerie(const QString &aName, const QString &aUnderName, const QString &aName830,
                  const QString &aVolText, const QString &aVolNumber, const QString &aTri,
                  bool Create830);

    // UCustomNotice_display.cpp
    // The write accessor of TextMARC: clears the record and parses the lines.
    void LoadNoticeFromMarc(QStringList aSt);
    // LoadNoticeFromMarc for a result list entry: the lines and the fields an
    // entry shows and sorts by (title, statement, edition, imprint,
    // collation, series, notes, items, ISBN, 008's first date, country and
    // language, the first author's heading); subjects, other titles, other
    // notes, further authors, the 001 id, the 008 itself, its second date
    // and the author's MARC text stay empty.
    void LoadEntryFields(QStringList aSt);
    // The same, told whether a line may hold a CR or LF of its own (split
    // where it breaks); false spares a look at every character.
    void LoadEntryFields(QStringList aSt, bool linesHoldLineEnds);
    void LoadMarcFromNotice();
    QString SetTag008FromNotice();

    // Resets the record for the next one; keeps settings, Lang, DocType,
    // NubError and the 008 coding values.
    void Clear();

    // UCustomNotice_display.cpp
    void MarcToHtm(QStringList &Source, QString &sOut, bool withFixedFields, bool LeaderInside);
    // The most characters of MARC text a display shows: more than an ISO 2709
    // record holds in any of its forms (a subfield start of 2 bytes there is
    // at most 4 characters here). A longer record is shown up to there, and
    // said to be cut.
    static constexpr qsizetype MaxDisplayedText = 2 * iso2709::MaxRecordLength;
    // The first length characters of text (one fewer rather than half a
    // surrogate pair).
    static QString CutText(const QString &text, qsizetype length);
    // What a display says of a record of length characters that it cut.
    static QString CutNotice(qsizetype length);

    // Appends "aMarcZone I1I2 " + MarcTagged(trimmed aValue, Tag) to TextMARC.
    // aField, aMarcPos008 and aMarcTag991 are not used. Defined here so that
    // only its callers need MarcTagged at link time.
    void AddField(const QString &aMarcZone, const QString &aMarcI1, const QString &aMarcI2,
                  const QString &aField, const QString &aMarcPos008, const QString &aMarcTag991,
                  const QString &aValue)
    {
        Q_UNUSED(aField);
        Q_UNUSED(aMarcPos008);
        Q_UNUSED(aMarcTag991);
        // MarcTagged may add a 007 line first; the new line follows it.
        const QString tagged = MarcTagged(fTextMARC, rtl::Trim(aValue), Tag);
        fTextMARC.append(aMarcZone + QChar(u' ') + aMarcI1 + aMarcI2 + QChar(u' ') + tagged);
    }
    // Appends "Zone I1I2 value" to s unless value (double blanks collapsed)
    // has three characters or fewer or s already holds that very line.
    void AddFields(QStringList &s, const QString &Zone, const QString &I1, const QString &I2,
                   const QString &value);
    // Finds the line of tag value in s (ascending tags); "#" matches any
    // indicator; tags up to 008 ignore the indicators. position is -1 when no
    // line of the tag exists.
    bool FindLabel(const QString &value, const QString &I1, const QString &I2,
                   const QString &sContain, const QStringList &s, int &position) const;

    // UCustomNotice_isbd.cpp
    void SetLanguage(QString &value, QStringList &s);

    // s is a text of CR LF lines; LineNumber is the index of the first line
    // that begins with value, -1 when none does.
    bool ZoneExists(const QString &value, const QString &s, int &LineNumber) const;
    QString LocateEditionPlace() const;
    QString LocateEdition() const;
    // Also stores the result in ReviewIndex.
    QString ExtractReviewName();
    // Value of subfield Tag of the first line of tag Zone that has one (and
    // whose ConditionTag value begins with ConditionValue); position is that
    // line's index.
    QString ExtractValueFromNotice(const QString &Zone, const QString &Tag,
                                   const QString &ConditionTag, const QString &ConditionValue,
                                   int &position) const;
    // ExtractValueFromNotice without a condition for each (Zone, Tag) pair,
    // in one pass over the lines: the values in the pairs' order.
    QStringList
    ExtractValuesFromNotice(std::initializer_list<std::pair<QString, QString>> zonesAndTags) const;
    // The same for one-character subfield codes, written into values in the
    // pairs' order: views of the record's lines, valid while they are.
    void ExtractValuesFromNotice(std::initializer_list<std::pair<QStringView, QChar>> zonesAndCodes,
                                 std::span<QStringView> values) const;
    // Value of the subfield code(s) Tag in one field line; position 0 or 1 is
    // the first occurrence.
    QString ExtractValueFromZone(const QString &s, const QString &Tag, quint8 position) const;
    QString ReplaceSubfield(const QString &Zone, const QString &SubField,
                            const QString &value) const;
    // Removes from a subfield text every subfield whose code is one of SubField.
    QString DeleteSubfieldSTR(const QString &SubField, const QString &value) const;
    void DeleteSubfield(const QString &Zone, const QString &SubField, QStringList &s) const;

    // UCustomNotice_isbd.cpp
    void CheckIndicatorsForTitle(QString &s, bool MainAuthorExists);

    // UCustomNotice_codecs.cpp; their errors are ERecordCodecError
    // (UCustomNotice_codecs.h).
    // One ISO 2709 record of the lines s (no LDR line) with Leader; the field
    // data is UTF-8, and the lines are read as record/MarcText.h says. The
    // double blanks of s's data fields collapse. A line without a 3-character
    // tag, a field over 9,999 bytes or a record over 99,999 bytes is refused
    // with an error that names the record.
    QByteArray ISO2709(QObject *Sender, QStringList &s, bool aUTF8Encode);
    // The same record with its field data in Windows-1252 ("?" for each
    // character the code page lacks), for files read as ANSI.
    QByteArray ISO2709Ansi(QStringList &s);
    // One ISO 2709 record as MARC text (CR LF between lines) and its leader,
    // one character per byte of s (Latin-1): the caller decodes the field data
    // by the record's character set. Each field is read from its directory
    // entry's offset and length; when the directory does not agree with the
    // data, fields are read in the order in which they stand and NubError says
    // so. A subfield start becomes "$", its code and a blank; a "$" of the
    // data stays as it is. An error when s holds no leader and directory.
    QString ISO2709Decode(QObject *Sender, QString &Leader, const QByteArray &s);
    // The same reading with the field data's bytes as they are.
    QByteArray ISO2709DecodeBytes(QString &Leader, const QByteArray &s);
    // The same reading with the field data read as UTF-8 straight from s,
    // as lines: those of the text split at its CR LF, without a byte-order
    // mark at the start (as a UTF-8 decoder of the whole text drops it).
    // False, lines undefined, when the bytes are not UTF-8 or a tag holds a
    // line end. Throws as ISO2709Decode does.
    bool ISO2709DecodeUtf8(QString &Leader, const QByteArray &s, QStringList &lines);
    // The same reading as one text, its lines joined by CR LF.
    bool ISO2709DecodeUtf8(QString &Leader, const QByteArray &s, QString &text);
    // Appends a MARCXML record element under the cursor's current node;
    // MarcHeader puts "marc:" before the element names.
    void MarcToXML(const QString &res, const QString &Leader, IXMLCursor &document,
                   bool MarcHeader);
    // Reads the program's own XML record form ("code", "I1", "I2" attributes);
    // named apart from the MARCXML reader of the record import.
    QString XMLToMarcOwnForm(const QString &res);
    QString SaveMarcToXMLFile(const QString &Marc, const QString &LDR, const QString &XSLFileName,
                              const QString &XMLFileName);

    // UCustomNotice_double.cpp
    bool isDouble(int RecNo, const QString &sNoticeToCompare, const QString &Leader,
                  quint8 &Average, QStringList &sLog);

    QString GetLeader() const;
    // The write accessor of Leader: a non-empty value becomes the leader and
    // sets TypeOfRecord (leader/06) and BibLevel (leader/07); a short leader
    // reads blanks there. An empty value changes nothing.
    void SetLeader(const QString &value);
    QString Get008() const;
    void Set008(const QString &value);

    // UCustomNotice_isbd.cpp
    QString RemoveArticleFrom246(const QString &value);
    void Add246(const QString &value);
    QString AddTagForCongress(const QString &author);

    // UCustomNotice_display.cpp
    void Build_773_g();

    // UCustomNotice_isbd.cpp
    void DeleteLastChars(QStringList &Source);
    void Build245_c(QStringList &Source);

    // ===== non-virtual methods =====

    // Builds a TItem from the subfield text of an item field 949.
    void LoadItem(const QString &aValue);
    void AddItem(const QString &aTagLabel, const QString &aLocationNumber, int aCopyNumber,
                 const QString &aLoanPeriod, double aPrice, int aItemClass,
                 const QDateTime &aCreationDate, const QString &aItemBarcode, const QString &aUnits,
                 const QString &aCDU, const QString &aCote, const QString &aNote,
                 const QString &aPublicNote, const QString &aSecondNote,
                 const QString &aInternalNote);

    // UCustomNotice_display.cpp
    void LoadTextISBD(TDisplayMode aDisplay);

    // Source is a text of lines (ascending tags); deletes, from the end, the
    // lines of tag prefix aZone whose indicators match the given ones.
    void DeleteZone(const QString &aZone, const QString &aI1, const QString &aI2,
                    QString &Source) const;

    // UCustomNotice_isbd.cpp
    bool IsCollectivity(QString &value);
    bool IsCongress(const QString &value);

    // True when the line tags never decrease.
    bool isSorted(const QStringList &value) const;

    // UCustomNotice_isbd.cpp
    void SetDocType(QStringList &s, QString &Leader);

protected:
    QByteArray iso2709Record(QStringList &s, bool ansi);
    // Says in NubError that the fields of the record read as these lines
    // were read in the order in which they stand.
    void reportReadInOrder(const QStringList &lines);
    void loadFields(QStringList aSt, bool entryOnly, bool linesHoldLineEnds);
    // The value ExtractValueFromNotice takes of one line of its tag.
    QString valueOfLine(const QString &line, const QString &Tag) const;
    // Stored values of the properties with setters; the record's own
    // operations write them directly, without running the setter.
    QStringList fTextMARC;
    QString fLeader;
    QStringList fTextISBD;
    bool fModified = false;
};
