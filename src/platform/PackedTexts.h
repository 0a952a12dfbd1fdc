#pragma once

// A fixed number of texts held in one block of memory, each in as little as
// it takes to give it back exactly: UTF-8, or UTF-16 as it stands when the
// text is not valid UTF-16 (a lone surrogate would not survive UTF-8). A
// result list holds hundreds of thousands of entries of a score of texts
// each: one block is one allocation instead of a score, and Latin text takes
// half of what a QString takes.
//
// Each text is its length (a variable-length number whose lowest bit says
// UTF-16) and its bytes, one after the other: finding a text walks the
// lengths before it, a score of small numbers.

#include <QString>
#include <QStringView>

#include <array>
#include <memory>

namespace packedtexts {

// Gives a block back to where it came from (see allocate in the source).
void release(unsigned char *block);

struct FreeBlock
{
    void operator()(unsigned char *block) const { release(block); }
};
// No block: every text is empty.
using Block = std::unique_ptr<unsigned char[], FreeBlock>;

Block pack(const QStringView *texts, int count);
Block copy(const unsigned char *block, int count);
QString text(const unsigned char *block, int index);
bool isEmpty(const unsigned char *block, int index);
qsizetype byteSize(const unsigned char *block, int count);
// The block with text `index` replaced.
Block replace(const unsigned char *block, int count, int index, QStringView text);

} // namespace packedtexts

template <int Count>
class PackedTexts
{
public:
    PackedTexts() = default;
    PackedTexts(const PackedTexts &other)
        : m_block(packedtexts::copy(other.m_block.get(), Count))
    {}
    PackedTexts &operator=(const PackedTexts &other)
    {
        if (this != &other)
            m_block = packedtexts::copy(other.m_block.get(), Count);
        return *this;
    }
    PackedTexts(PackedTexts &&) noexcept = default;
    PackedTexts &operator=(PackedTexts &&) noexcept = default;

    QString at(int index) const { return packedtexts::text(m_block.get(), index); }
    bool isEmpty(int index) const { return packedtexts::isEmpty(m_block.get(), index); }
    // Packs the block again: setting every text at once is one allocation.
    void set(int index, QStringView text)
    {
        m_block = packedtexts::replace(m_block.get(), Count, index, text);
    }
    void assign(const std::array<QStringView, Count> &texts)
    {
        m_block = packedtexts::pack(texts.data(), Count);
    }
    // Memory the block takes, in bytes.
    qsizetype byteSize() const { return packedtexts::byteSize(m_block.get(), Count); }

private:
    packedtexts::Block m_block;
};
