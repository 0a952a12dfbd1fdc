#pragma once

// Percent-encoding of bytes, the one encoder of the program: addresses and
// their parts (HttpClient), search terms and form values (nubUtils).

#include <QByteArray>
#include <QChar>
#include <QString>

namespace percent {

enum class Digits { Upper, Lower };

// bytes with every byte that stays(bytes, index) refuses written as "%" and
// two hexadecimal digits; with blankAsPlus a blank becomes "+", as forms
// encode it.
template <class Stays>
QString encode(const QByteArray &bytes, Stays stays, Digits digits = Digits::Upper,
               bool blankAsPlus = false)
{
    const char *hex = digits == Digits::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    QString out;
    out.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto u = static_cast<unsigned char>(bytes[i]);
        if (blankAsPlus && u == ' ') {
            out += u'+';
        } else if (stays(bytes, i)) {
            out += QChar(char16_t(u));
        } else {
            out += u'%';
            out += QChar(char16_t(hex[u >> 4]));
            out += QChar(char16_t(hex[u & 0xF]));
        }
    }
    return out;
}

} // namespace percent
