/*
 * Hands out QStrings that are pieces of one large preallocated block: room finds space for a text,
 * the caller writes into it, and take records the used length and returns the piece through
 * rtl::PartOfBlock. A text that is empty or longer than kLongest becomes an ordinary string.
 */
#include "record/TextBlock.h"

#include "record/nubUtils.h"

#include "platform/RtlText.h"

#include <algorithm>

char16_t *TextBlock::room(qsizetype size)
{
    if (size > kLongest)
        return nullptr;
    // Each taken text uses its length plus one unit, so size + 1 must fit; otherwise a fresh block
    // is started.
    if (m_data == nullptr || kBlockSize - m_used < size + 1) {
        m_block = QString(kBlockSize, Qt::Uninitialized);
        m_data = reinterpret_cast<char16_t *>(m_block.data());
        m_used = 0;
    }
    return m_data + m_used;
}

QString TextBlock::take(const char16_t *first, const char16_t *last)
{
    m_used = last + 1 - m_data;
    return rtl::PartOfBlock(m_block, m_data + (first - m_data), last - first);
}

QString TextBlock::copy(QStringView text)
{
    // An empty text is the one QStringView gives, null or not, without room.
    char16_t *const at = text.isEmpty() ? nullptr : room(text.size());
    if (at == nullptr)
        return text.toString();
    std::copy(text.utf16(), text.utf16() + text.size(), at);
    return take(at, at + text.size());
}

QString TextBlock::stripped(QStringView text)
{
    char16_t *const at = text.isEmpty() ? nullptr : room(text.size());
    if (at == nullptr)
        return StripSubfieldCodes(text);
    // The stripped text is written straight into the room.
    const QStringView kept = StripSubfieldCodesInto(text, reinterpret_cast<QChar *>(at));
    // An empty one is StripSubfieldCodes' own, null or not.
    if (kept.isEmpty())
        return StripSubfieldCodes(text);
    return take(kept.utf16(), kept.utf16() + kept.size());
}
