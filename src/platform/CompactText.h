#pragma once

// A text held in as little memory as it takes to give it back exactly: UTF-8,
// or UTF-16 as it stands when the text is not valid UTF-16 (a lone surrogate
// would not survive UTF-8). A result list holds hundreds of thousands of
// records: in UTF-8 a Latin text takes half of what a QString takes.

#include <QByteArray>
#include <QString>
#include <QStringView>

class CompactText
{
public:
    CompactText() = default;
    explicit CompactText(QStringView text);

    // The text as it was stored.
    QString toString() const;
    bool isEmpty() const { return m_bytes.isEmpty(); }
    // Memory the text itself takes, in bytes.
    qsizetype byteSize() const { return m_bytes.size(); }

    bool operator==(const CompactText &other) const = default;

private:
    QByteArray m_bytes;
    bool m_utf16 = false;
};
