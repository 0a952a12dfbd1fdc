#pragma once

// The base of the program's errors: each kind is a type of its own, so that
// callers catch the kind they expect, and carries the text the caller shows.

#include <QString>

#include <stdexcept>

class EMessageError : public std::runtime_error
{
public:
    explicit EMessageError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A file that cannot be created, opened, written or read.
class EInOutError : public EMessageError
{
public:
    using EMessageError::EMessageError;
};
