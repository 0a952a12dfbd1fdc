#pragma once

// The record object the program works with: a TCustomNotice that also carries
// the rule set of the current site (label changes, fields to add, replace,
// ignore or delete, words to change), the settings other parts of the program
// keep on the record object, and the conversions from UNIMARC and INTERMARC.
//
// The object knows no window: the record memo and the language and country
// boxes of the main window reach it as the small interfaces below, so that a
// search worker can own a TVikNotice of its own.

#include "record/ClientSettings.h"
#include "record/HoldingsFields.h"
#include "record/UCustomNotice.h"

#include <QString>
#include <QStringList>

#include <memory>

class TClientDataSet;
struct TDocumentService;

// The lines of a site profile's rule column, as the rules are read: its line
// breaks and "&" both end a line.
QStringList ProfileColumnLines(const QString &value);

// The main window's record memo, as the record object sees it. An
// implementation that lives on the GUI thread marshals the calls itself.
class IRecordMemo
{
public:
    virtual ~IRecordMemo() = default;
    virtual QStringList lines() const = 0;
    virtual void setLines(const QStringList &lines) = 0;
};

// A language or country box of the main window: the record object only
// writes its text.
class ITextBox
{
public:
    virtual ~ITextBox() = default;
    virtual void setText(const QString &text) = 0;
    // The box's text; boxes that are only written read as empty.
    virtual QString text() const { return {}; }
};

class TVikNotice : public TCustomNotice, public THoldingsFields, public TClientSettings
{
public:
    // Component name "Notice", FileName "hlv.rec", an empty profile table
    // "cfgt"; loads "ZonesToExclude.txt" from the program folder when present.
    explicit TVikNotice(QObject *AOwner = nullptr);
    ~TVikNotice() override;

    // --- site and rule set (LoadConfig fills them) ---
    QString ActiveURL;
    QString LocationName;
    QStringList LocationMapping;      // "locationcodes.txt"
    QStringList FieldsToAccept;       // "fieldstoaccept.txt": tags a converted record keeps
    QStringList FieldsToIgnore;       // line beginnings of fields to drop
    QStringList FieldsToAdd;          // whole lines to add
    QStringList FieldsToReplace;      // whole lines replacing the field of their tag
    QStringList WordsToIgnore;        // texts deleted wherever they occur
    QStringList WordsToChange;        // name=value replacements, "#" in a name is a blank
    QStringList LabelsToChange;       // label rules "pattern=label*renames%deletes@marks"
    QStringList SubFieldCodeToDelete; // tag=codes, codes written "$a$b"
    QString Separator = QStringLiteral(" ");
    QString SubfieldSeparator; // the site's subfield mark when it is not "$"

    // Controls of the main window, not owned; null when there is none.
    IRecordMemo *Memo = nullptr;
    ITextBox *cbLang = nullptr;
    ITextBox *cbCountry = nullptr;

    // Source format of the site: 2 UNIMARC, 3 INTERMARC, other values MARC 21.
    quint8 FormatMarc = 0;
    QStringList Source; // source lines of a labelled-text record
    QString FileName = QStringLiteral("hlv.rec");
    QString VirtuaLocalWndName;
    QString VirtuaDirectory;
    QString LabelFrom; // first and last tag Transform converts
    QString LabelTo;

    // The site-profile table, owned, rows keyed by "HOSTNAME".
    TClientDataSet *CfgTable() const { return fcfgTable.get(); }
    // Tables handed in by the windows, not owned; null when there is none.
    TClientDataSet *CDSTemp = nullptr;
    const TClientDataSet *Marc21Table = nullptr;       // "zone", "subfield", "CharBefore"
    const TClientDataSet *CountryCodesTable = nullptr; // "CITY", "COUNTRY", "COUNTY", "LANGUAGE"

    QString CfgFilePath; // configuration folder
    // The holdings field: THoldingsFields.
    THoldingsFields &HoldingsFields() { return *this; }
    const THoldingsFields &HoldingsFields() const { return *this; }
    // The client's settings: TClientSettings.
    TClientSettings &ClientSettings() { return *this; }
    const TClientSettings &ClientSettings() const { return *this; }
    QStringList ZonesToExclude; // sorted, "ZonesToExclude.txt"
    QString HeadingsStylesheet;

    // Loads "fieldstoaccept.txt" and "locationcodes.txt" of CfgFilePath into
    // the lists that are still empty (file names without regard to case).
    void Initialize();

    // Loads the rule set of one site from its profile row and fills Keys with
    // the twelve labelled-text keys; returns the row's "Description". A site
    // without a row leaves no rule in force and says so.
    QString LoadConfig(const QString &Site, QStringList &Keys);

    // Takes the memo's lines into Source: true without a memo, false with an
    // empty one.
    bool Load();

    // Builds the record from the labelled text of the memo (or of Source)
    // with the labels of Site's profile; the MARC text goes to TextMARC and
    // back into the memo. (uVikNotice_libelle.cpp)
    void LoadFromLibelle(const QString &Site, const QString &Language, const QString &Ctry);

    // The network's JSON document service, for the titles of related records
    // (uVikNotice_json.h).
    TDocumentService &DocumentService() { return *fDocumentService; }
    // Converts one JSON record of the service into N; returns its MARC text
    // without the 008 line. StandAloneRec is not used. (uVikNotice_json.cpp)
    QString JSONToMarc(TCustomNotice &N, const QStringList &JSON, bool StandAloneRec);
    // The title of the service's record BibID; "" when it cannot be had.
    QString GetReviewName(const QString &ServiceURL, const QString &BibID);

    // Converts the record lines with the rules of Site, in place; TextMARC
    // takes the result.
    void Transform(const QString &Site, QStringList &Lines);

    // The steps of Transform.
    QString ChangeLabels(const QString &aTag, const QString &aLine, QStringList &aResult);
    QString DeleteSubfieldCodes(const QString &aTag, const QString &aLine) const;
    QString IgnoreWords(const QString &aLine) const;
    QString ChangeWords(const QString &aLine) const;
    QString ReplaceWords(const QString &aLine) const;
    void IgnoreFields(const QStringList &aResult, QString &aLine);
    void CheckCharBeforeDollar(const QString &aTag, QString &aLine) const;
    // Appends FieldsToAdd; true when the result has no 008 line.
    bool AddFieldsToAdd(QStringList &aResult) const;
    // Position of the first "$" and of the two indicators in the incoming
    // lines; positions are 1-based and may fall outside a line.
    void CheckIPos(int &aDollarPos, int &aI1Pos, int &aI2Pos, const QStringList &aLines) const;

    // Country, language and county from the place of publication; returns
    // the county.
    QString AddCtryLng();

    // Drops the holdings lines (ItemZone) whose location is not one of Codes
    // (one a line, compared without regard to case).
    void ExcludeLocationFromItems(QString &aText, const QString &Codes) const;

    // The cataloguing client's folder under the Wine prefix's drive_c
    // (WINEPREFIX, else ~/.wine): the folder that holds "virtua.exe" below
    // the first entry whose name contains "VTLS"; empty when none.
    void FindVirtuaDirectory();

    // The program file's name in the program folder ($HALVIK_HOME, else the
    // executable's folder), and that name with another extension.
    static QString GetModuleName();
    static QString GetIniFile(const QString &Extension);

    // UNIMARC (FormatMarc 2) or INTERMARC (3) record text to MARC 21 through
    // "unimarc.cds" or "intermarc.cds" of CfgFilePath; TextMARC takes the
    // result. Throws EDatabaseError (platform/ClientDataSet.h) when the table
    // cannot be read.
    QString TransformMarc21(const QString &aText);

private:
    void ClearRuleSet();
    // Steps of Transform: the site's rules on one line in the local layout
    // (source: the incoming lines, converted: the lines so far), the
    // indicators of a title, the country and language the record lacks.
    QString siteRulesApplied(QString line, const QStringList &source, QStringList &converted,
                             bool &hasMainEntry);
    void fillTitleIndicators(QString &line, bool hasMainEntry) const;
    void completeCountryAndLanguage(QStringList &converted);
    // The last step of LoadFromLibelle: 008, 049 and added lines.
    void finishLabelledRecord(const QString &Language, const QString &Ctry);
    // Tells once per object that a site has no profile row.
    QString fLastMissingSite;
    bool fToldNoFieldsToAccept = false;
    std::unique_ptr<TClientDataSet> fcfgTable;
    std::unique_ptr<TDocumentService> fDocumentService;
};
