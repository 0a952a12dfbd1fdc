#pragma once

// The transformation rule engine: applies the rows of a transformation script
// ("T_*.xml", a client dataset), one row at a time, to the MARC text lines of
// one record and to its leader.
//
// A row names an action by a one- or two-letter code, an action side (tag,
// indicators, subfield code, value), an optional condition and a side that
// says what the field becomes. The lines are held without the leader line;
// drivers keep them sorted between two rows (SortLines) and leave them as
// they are while a row runs. Positions inside lines are 1-based: the tag is
// 1-3, the indicators 5 and 6, a data field's subfields begin at 8.
//
// The engine works on one thread; its few messages go to the message sink.
// Numbers that cannot be read in "RU", "LD", "MP" and "MV" raise
// EConvertError to the driver.

#include "platform/ClientDataSet.h"

#include <QChar>
#include <QHash>
#include <QString>
#include <QStringList>

#include "platform/MessageError.h"

class TRecord;
class TVikNotice;
class TZ3950;

// The columns of a script, in their stored order. The three values are wide
// strings of 500 characters; older scripts declare them as 255-character
// strings, which the script editor upgrades.
QList<TFieldDef> ScriptFieldDefs();

// One side of a rule.
class TCustomZone
{
public:
    QString Zone; // tag; "LD" or "LDR" names the leader in a condition
    QChar I1 = u' ';
    QChar I2 = u' '; // "#" means any indicator
    QString op;      // condition operator, on the condition side only
    QString Code;    // subfield code
    QString Value;
};

// One loaded script row.
class TZone
{
public:
    TCustomZone Source;    // the action side
    TCustomZone Condition; // the test
    TCustomZone NewSource; // what the field becomes
};

// A row whose result would pass the text limit of the record it works on.
class ETransformLimit : public EMessageError
{
public:
    using EMessageError::EMessageError;
};

class TTransform
{
public:
    TTransform() = default;

    QString Action;
    // Set by "PP" when its condition holds: the record is refused. Clear
    // keeps it.
    bool Canceled = false;
    QStringList Source;
    QString Leader;
    int PKey = 0; // running number of "PK"
    TZone ZoneLine;
    int NumericSequence = 1; // running number of "NS"; Clear keeps it
    // The index files of "AC", each read on first use and kept by its file
    // name for the life of the object.
    QHash<QString, QStringList> SHeader;
    // The record's text size: its lines with their line ends.
    static qsizetype TextSize(const QStringList &lines);
    // A record's run of rows begins with lines: the record may grow by what
    // one ISO 2709 record holds, no more. A row that would pass that bound
    // throws ETransformLimit, before it builds such a text where it can
    // tell. Without this call, the first row loaded sets the bound from its
    // lines, so no run is unbounded.
    void StartRecord(const QStringList &lines);
    // The most characters the record's lines (with their line ends) may hold.
    qsizetype TextLimit() const { return fTextLimit; }
    // Throws ETransformLimit when a text of size characters passes the bound.
    void CheckTextLimit(qsizetype size) const;

    // Empties every side; indicators become blanks. Keeps the action, the
    // running numbers, the lines and the leader.
    void Clear();
    // Reads the current row of an open script. The first "PK" row loaded
    // while PKey is 0 seeds it from its value: what follows the characters
    // before the first digit 1 to 9, read as a number.
    void Load(const TClientDataSet &D);

    // Runs the action that the trimmed Action names; a code it does not know
    // changes nothing. The search component gives the record object of "DC",
    // the punctuation table of "RP" and the configuration folder in which
    // "AC" finds its index files. The two names are not used.
    void Transform(TZ3950 &Z3950, const QString &SiteName, const QString &HostName);
    // The same with the record object and the configuration folder given
    // alone, as the script driver runs it.
    void Transform(TVikNotice &notice, const QString &folder);

    // The current row of a script made ready to run on lines: Clear, Load the
    // row, take the lines. Every driver starts a row so.
    void LoadRow(const TClientDataSet &script, const QStringList &lines);
    // One row of a script on lines, as every driver runs it: LoadRow, then
    // Transform, then the text bound checked (ETransformLimit). "LD" rows are the driver's
    // (LoadRow, then ModifyLeader).
    void RunRow(const TClientDataSet &script, const QStringList &lines, TZ3950 &Z3950);
    void RunRow(const TClientDataSet &script, const QStringList &lines, TVikNotice &notice,
                const QString &folder);

    // The loaded condition on Source: SourceLineNumber -1 examines every
    // line, another value only that line. LineNumber receives the matching
    // line, 0 when there is no condition, -1 otherwise (also for "+", "-"
    // and leader tests, which do not name a line).
    bool ApplyChanges(int &LineNumber, int SourceLineNumber);

    // "LD", which the drivers call instead of Transform: when the condition
    // holds, the leader character at the position ActionI1 ActionI2 of the
    // row (counted from 0, "#" standing for nothing) becomes the first
    // character of ActionValue, in rec's leader and in Leader.
    void ModifyLeader(TRecord &rec, const TClientDataSet &CDS);

    // "PP": the condition's result.
    bool PreventVik();

    // One method per action.
    void AddField();                        // A
    void AddStringBefore();                 // AB
    void AddStringAfter();                  // AE
    void ReplaceChain();                    // AL
    void AddSubfield();                     // AS
    void CopyField();                       // CF
    void CheckIndicator();                  // CI
    void Rebuildresponsability();           // CR
    void DeleteField();                     // D
    void DeleteDuplicates();                // DD
    void DeleteSubfieldNumber();            // DN
    void DeleteRecord();                    // DR
    void DeleteSubfield();                  // DS
    void RemoveNonFilingChar();             // FE, FS and any other code beginning with "F"
    void InsertAGMD();                      // GM
    void DeleteNonLatinZone();              // KL
    void ModifyField();                     // M
    void MoveChain();                       // MP
    void MoveSubfield();                    // MV
    void AddNumericSequence();              // NS
    void AddPrimaryKey();                   // PK
    void RemoveLeadingArticle();            // RA
    void RestorePunctuation(TZ3950 &Z3950); // RP
    void RestorePunctuation(const TVikNotice &notice);
    void ReplaceUnicodeCharValue(); // RU
    void SortSubfield();            // S
    void AddCode();                 // AC
    void DeleteDollar0();           // D0

private:
    // The configuration folder of the component the row runs for.
    QString fCfgFilePath;
    // The bound of StartRecord; 0 until a record's run begins.
    qsizetype fTextLimit = 0;
};
