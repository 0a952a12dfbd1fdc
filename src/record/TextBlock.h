#pragma once

#include <QString>
#include <QStringView>

// Short texts written one after another into blocks of memory they share.
// Each text is a string of its own over its part of a block, ended by a NUL
// as the data of every string is, and holding a reference to the block: the
// block goes with the last of its texts, and a text that is changed while
// another still shares the block is copied first, as any shared string is. A
// record's dozen short texts so cost one allocation and one release instead
// of a dozen of each.
class TextBlock
{
public:
    // A text equal to text.
    QString copy(QStringView text);
    // StripSubfieldCodes(text).
    QString stripped(QStringView text);

    // The characters of a block, and the longest text that is written into
    // one: a longer text, rare, gets a string of its own.
    static constexpr qsizetype kBlockSize = 480;
    static constexpr qsizetype kLongest = kBlockSize / 4;

private:
    // Room for size characters and the NUL after them, in this block or a
    // new one; nullptr where the text is too long for a block.
    char16_t *room(qsizetype size);
    // The text [first, last) of the room last given, ended by a NUL.
    QString take(const char16_t *first, const char16_t *last);

    QString m_block;
    // The block's characters, written through this pointer: once its texts
    // share it, the block itself is never asked for them again, which would
    // copy it.
    char16_t *m_data = nullptr;
    qsizetype m_used = 0;
};
