#pragma once

// Ini files as the original's platform read and wrote them, which the
// installation's files ("halvik.ini", "oai.ini", "testcon.ini") and the code
// that uses them expect:
//  - sections and keys are found without regard to case; the first match wins
//    (a key is looked for in the first section of that name only);
//  - a value is the raw text after the first "=" to the end of the line, with
//    the blanks around it removed and one pair of enclosing quotes (" or ')
//    dropped: a comma is a comma, a backslash a backslash, nothing is escaped;
//  - the file is Windows-1252 bytes (a character the code page lacks is
//    written as "?"); lines end with CR LF, LF or CR;
//  - a write changes only its own line (or adds one) and keeps every other
//    line, comment and blank line as it was; section names with blanks such
//    as "EXTERNAL DATAS" are written as they are.
// A value that would lose its outer blanks or quotes on reading is written
// inside quotes, so that it reads back unchanged. An object reads its file
// once and again only when it changed on disk (its inode, size or times);
// it keeps the file's bytes and one entry per section and key line, nothing
// per blank or comment line. Each write saves at once, through a temporary
// file and a rename that keeps the file's mode; copies of an object share
// what it read.

#include "platform/MessageError.h"

#include <QString>
#include <QStringList>

#include <memory>

class EIniFileException : public EMessageError
{
public:
    using EMessageError::EMessageError;
};

class TIniFile
{
public:
    // A bare name (no folder) names a file of the program folder. A missing
    // file reads as empty; the first write creates it.
    explicit TIniFile(const QString &fileName);
    ~TIniFile();

    const QString &FileName() const { return m_fileName; }

    QString ReadString(const QString &section, const QString &ident,
                       const QString &defaultValue = QString()) const;
    // The value as a decimal or "0x" hexadecimal number; the default when it
    // is missing or not a number.
    int ReadInteger(const QString &section, const QString &ident, int defaultValue) const;
    // True when the value reads as a non-zero integer.
    bool ReadBool(const QString &section, const QString &ident, bool defaultValue) const;

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &ident) const;
    // Names of the sections, and of the keys of one section, in file order.
    QStringList ReadSections() const;
    QStringList ReadSection(const QString &section) const;

    // Writes throw EIniFileException when the file cannot be written, or when
    // a name or value holds a line break or a NUL (or a key an "=", a section
    // a "]") that would change the file's other entries; nothing is written
    // then.
    void WriteString(const QString &section, const QString &ident, const QString &value);
    void WriteInteger(const QString &section, const QString &ident, int value);
    void WriteBool(const QString &section, const QString &ident, bool value);
    // For a password or key: also makes the file readable by its owner only.
    void WriteSecretString(const QString &section, const QString &ident, const QString &value);
    void DeleteKey(const QString &section, const QString &ident);
    void EraseSection(const QString &section);

private:
    struct Document;
    struct Cache;

    std::shared_ptr<const Document> document() const;
    // Saves the bytes as the file and keeps them as what was read.
    void store(QByteArray bytes, bool ownerOnly);
    void writeValue(const QString &section, const QString &ident, const QString &value,
                    bool ownerOnly);

    QString m_fileName;
    std::shared_ptr<Cache> m_cache;
};
