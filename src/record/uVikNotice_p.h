#pragma once

// Internal helpers of TVikNotice, shared by its source files.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TClientDataSet;

namespace vik {

QString tagOf(const QString &line);
// Tags above "009" are data fields.
bool isDataTag(const QString &tag);
bool isAsciiDigit(QChar c);
// True when some line has that tag, in whatever order the lines are.
bool hasTag(const QStringList &lines, const QString &tag);
// Writes a character at a 1-based position that exists; nothing otherwise.
void setCharAt(QString &s, qsizetype index, QChar c);
// The text cut before every "$"; joined again the pieces give the text.
QStringList piecesOf(const QString &text);
// The data of a control field line, untrimmed at its start.
QString controlData(const QString &line);

// --- the tables handed to the record object ---

// Moves the site-profile table to the row whose "HOSTNAME" is the site;
// opens the table from its file first when it is closed. False when there is
// no such row, or when the table cannot be opened (error then says why).
bool locateProfile(TClientDataSet &table, const QString &site, QString &error);

struct PunctuationRule
{
    QString subfield;
    QString charBefore;
};
// Rows of the MARC 21 punctuation table for a tag, in table order.
QList<PunctuationRule> punctuationRules(const TClientDataSet &table, const QString &tag);

struct CountryCode
{
    QString country;
    QString county;
    QString language;
};
std::optional<CountryCode> countryOfCity(const TClientDataSet &table, const QString &city);

// --- the UNIMARC and INTERMARC mapping tables ---

struct MappingRow
{
    QString OldZone;
    QString NewZone;
    QString OldSubField;
    QString NewSubField;
    QString I1; // a blank is a blank indicator; empty or "#" keeps the record's
    QString I2;
    int Token = 0;
};

struct MappingTable
{
    // Rows of each source tag, in file order.
    QHash<QString, QList<MappingRow>> byZone;
};

// The table read from a file, once per file and modification time; shared
// read-only between threads. Throws the table layer's error when the file
// cannot be read.
std::shared_ptr<const MappingTable> mappingTable(const QString &path);

} // namespace vik
