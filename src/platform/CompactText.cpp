#include "platform/CompactText.h"

namespace {

// UTF-8 of valid UTF-16, written into a buffer of exactly its size: Qt's
// converter would leave room for the worst case, three bytes a unit.
QByteArray utf8Of(QStringView text)
{
    qsizetype size = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            size += 1;
        } else if (u < 0x800) {
            size += 2;
        } else if (QChar::isHighSurrogate(u)) {
            size += 4;
            ++i;
        } else {
            size += 3;
        }
    }
    QByteArray bytes(size, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            *out++ = (unsigned char)c;
            continue;
        }
        if (c < 0x800) {
            *out++ = (unsigned char)(0xC0 | (c >> 6));
        } else {
            if (QChar::isHighSurrogate(c))
                c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
            if (c >= 0x10000) {
                *out++ = (unsigned char)(0xF0 | (c >> 18));
                *out++ = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
            } else {
                *out++ = (unsigned char)(0xE0 | (c >> 12));
            }
            *out++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        }
        *out++ = (unsigned char)(0x80 | (c & 0x3F));
    }
    return bytes;
}

} // namespace

CompactText::CompactText(QStringView text)
{
    if (text.isEmpty())
        return;
    if (text.isValidUtf16()) {
        m_bytes = utf8Of(text);
    } else {
        // A lone surrogate has no UTF-8: the units are kept as they are.
        m_utf16 = true;
        m_bytes = QByteArray(reinterpret_cast<const char *>(text.utf16()),
                             text.size() * qsizetype(sizeof(char16_t)));
    }
}

QString CompactText::toString() const
{
    if (!m_utf16)
        return QString::fromUtf8(m_bytes);
    return QString(reinterpret_cast<const QChar *>(m_bytes.constData()),
                   m_bytes.size() / qsizetype(sizeof(char16_t)));
}
