#pragma once

// Errors of the record codecs of TCustomNotice (ISO 2709 and XML record
// forms). Callers that write many records catch this per record, report it
// and go on with the next one.

#include <QString>

#include <stdexcept>

class ERecordCodecError : public std::runtime_error
{
public:
    explicit ERecordCodecError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
