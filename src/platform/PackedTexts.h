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

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <memory>
#include <optional>
#include <type_traits>

namespace packedtexts {

// A text to pack: a view, or lines each followed by CR LF but the last
// (that one too when asked), packed as their join would be without making
// it. Valid while what it views is.
class Source
{
public:
    Source() = default;
    template <typename T>
    requires std::is_constructible_v<QStringView, const T &> Source(const T &text)
        : m_text(text)
    {}
    Source(const QStringList &lines, bool lastLineEnd)
        : m_lines(lines.constData())
        , m_lineCount(lines.size())
        , m_lastLineEnd(lastLineEnd && !lines.isEmpty())
    {}

    // Size in UTF-16 code units.
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    // Calls f with each line of the text in order and whether CR LF
    // follows it; a view is one line.
    template <typename F>
    void forEachLine(F f) const
    {
        if (!m_lines) {
            f(m_text, false);
            return;
        }
        for (qsizetype i = 0; i < m_lineCount; ++i)
            f(QStringView(m_lines[i]), i + 1 < m_lineCount || m_lastLineEnd);
    }

private:
    QStringView m_text;
    const QString *m_lines = nullptr;
    qsizetype m_lineCount = 0;
    bool m_lastLineEnd = false;
};

// Gives a block back to where it came from (see allocate in the source).
void release(unsigned char *block);

struct FreeBlock
{
    void operator()(unsigned char *block) const { release(block); }
};
// No block: every text is empty.
using Block = std::unique_ptr<unsigned char[], FreeBlock>;

Block pack(const Source *texts, int count);
// The UTF-8 a block keeps for a text, written with the processor's byte
// shuffles where it has them (shuffles), or without: both ways give the same
// bytes. Nothing for a text that is not valid UTF-16.
std::optional<QByteArray> utf8(QStringView text, bool shuffles);
// Memory for an object that lives as long as its packed texts (a list's
// entry), cut from the same slabs: filling a list then takes no allocation
// of the heap an entry. Given back on any thread; aligned as a pointer.
void *allocateObject(size_t bytes);
void releaseObject(void *object);
Block copy(const unsigned char *block, int count);
QString text(const unsigned char *block, int index);
bool isEmpty(const unsigned char *block, int index);
qsizetype byteSize(const unsigned char *block, int count);
// The block with text `index` replaced.
Block replace(const unsigned char *block, int count, int index, const Source &text);

// One text of a block, asked about where it lies: a record of tens of
// megabytes is not decoded whole to learn whether it holds a field. Valid
// while the block is; the answers are those of the decoded text.
class StoredText
{
public:
    StoredText() = default;
    StoredText(const unsigned char *block, int index);

    QString toString() const;
    // The text's length in UTF-16 code units, as QString::size gives it.
    qsizetype size() const;
    // Whether the text holds the ASCII text.
    bool contains(QLatin1StringView ascii) const;
    // The first count characters, as QString::left gives them.
    QString left(qsizetype count) const;
    // The text's first lines (ended by CR, LF or CR LF, as rtl::SplitListText
    // splits them), up to the first line whose beginning sorts after the
    // ASCII text, compared ordinally over the text's length; that line and
    // the rest are left out. A search of a sorted record's fields up to a
    // tag reads only the lines before the greater tags.
    QStringList linesUpTo(QLatin1StringView ascii) const;
    // The text's lines as rtl::SplitListText splits the decoded text, each
    // decoded on its own: the whole text is never made.
    QStringList lines() const;

private:
    const unsigned char *m_bytes = nullptr;
    qsizetype m_size = 0;
    bool m_utf16 = false;
};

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
    // Valid until the block changes (set, assign, assignment).
    packedtexts::StoredText stored(int index) const { return {m_block.get(), index}; }
    // Packs the block again: setting every text at once is one allocation.
    void set(int index, const packedtexts::Source &text)
    {
        m_block = packedtexts::replace(m_block.get(), Count, index, text);
    }
    void assign(const std::array<packedtexts::Source, Count> &texts)
    {
        m_block = packedtexts::pack(texts.data(), Count);
    }
    // Memory the block takes, in bytes.
    qsizetype byteSize() const { return packedtexts::byteSize(m_block.get(), Count); }

private:
    packedtexts::Block m_block;
};
