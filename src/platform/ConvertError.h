#pragma once

#include <QString>

#include <stdexcept>

// The one "conversion error" of the original's runtime: a text that should
// have been a number was not. Thrown where the error reaches a caller that
// catches it; it never crosses a thread, a Qt slot or a C callback.
class EConvertError : public std::runtime_error
{
public:
    explicit EConvertError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
