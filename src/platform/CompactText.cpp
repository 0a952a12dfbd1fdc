#include "platform/CompactText.h"

CompactText::CompactText(QStringView text)
{
    if (text.isEmpty())
        return;
    if (text.isValidUtf16()) {
        m_bytes = text.toUtf8();
    } else {
        m_utf16 = true;
        m_bytes = QByteArray(reinterpret_cast<const char *>(text.utf16()),
                             text.size() * qsizetype(sizeof(char16_t)));
    }
    // The converter leaves room for the worst case: give it back.
    m_bytes.squeeze();
}

QString CompactText::toString() const
{
    if (!m_utf16)
        return QString::fromUtf8(m_bytes);
    return QString(reinterpret_cast<const QChar *>(m_bytes.constData()),
                   m_bytes.size() / qsizetype(sizeof(char16_t)));
}
