#include "platform/PackedTexts.h"

#include "platform/RtlText.h"

#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__GNUC__)
#include <tmmintrin.h>
#endif
#endif

namespace packedtexts {

namespace {

// Writes the character at p and moves p past it; false for a lone
// surrogate.
inline bool writeChar(unsigned char *&out, const char16_t *&p, const char16_t *end)
{
    char32_t c = *p++;
    if (c < 0x80) {
        *out++ = (unsigned char)c;
        return true;
    }
    if (c < 0x800) {
        *out++ = (unsigned char)(0xC0 | (c >> 6));
    } else {
        if (QChar::isHighSurrogate(c)) {
            if (p == end || !QChar::isLowSurrogate(*p))
                return false;
            c = QChar::surrogateToUcs4(char16_t(c), *p++);
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
        if (c >= 0x10000) {
            *out++ = (unsigned char)(0xF0 | (c >> 18));
            *out++ = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
        } else {
            *out++ = (unsigned char)(0xE0 | (c >> 12));
        }
        *out++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
    }
    *out++ = (unsigned char)(0x80 | (c & 0x3F));
    return true;
}

#if defined(__SSE2__)
// The UTF-8 of four code units, none a surrogate, each in the bytes of its
// lane from the lowest on.
inline __m128i utf8Lanes(__m128i units)
{
    const __m128i last =
        _mm_or_si128(_mm_and_si128(units, _mm_set1_epi32(0x3F)), _mm_set1_epi32(0x80));
    const __m128i middle = _mm_or_si128(
        _mm_and_si128(_mm_srli_epi32(units, 6), _mm_set1_epi32(0x3F)), _mm_set1_epi32(0x80));
    const __m128i two = _mm_or_si128(_mm_or_si128(_mm_srli_epi32(units, 6), _mm_set1_epi32(0xC0)),
                                     _mm_slli_epi32(last, 8));
    const __m128i three =
        _mm_or_si128(_mm_or_si128(_mm_srli_epi32(units, 12), _mm_set1_epi32(0xE0)),
                     _mm_or_si128(_mm_slli_epi32(middle, 8), _mm_slli_epi32(last, 16)));
    const __m128i isTwo = _mm_cmpgt_epi32(units, _mm_set1_epi32(0x7F));
    const __m128i isThree = _mm_cmpgt_epi32(units, _mm_set1_epi32(0x7FF));
    const __m128i oneOrTwo =
        _mm_or_si128(_mm_and_si128(isTwo, two), _mm_andnot_si128(isTwo, units));
    return _mm_or_si128(_mm_and_si128(isThree, three), _mm_andnot_si128(isThree, oneOrTwo));
}

// Where the processor has a byte shuffle (SSSE3, nearly every x86-64 but
// the oldest), the bytes of a step's characters are moved together by one
// shuffle instead of a store a character; a table gives the shuffle for the
// step's lengths.
#if defined(__GNUC__)
#define HALVIK_SHUFFLES 1
#endif

#if defined(HALVIK_SHUFFLES)
struct Shuffles
{
    // Eight units of one or two bytes, each in two bytes of its lane; the
    // index has a bit a unit, set for one byte.
    alignas(16) unsigned char pairs[256][16];
    unsigned char pairsSize[256];
    // Four units of one to three bytes, each in four bytes of its lane; the
    // index has two bits a unit, its bytes less one.
    alignas(16) unsigned char quads[256][16];
    unsigned char quadsSize[256];
};

constexpr Shuffles makeShuffles()
{
    Shuffles s{};
    for (int index = 0; index < 256; ++index) {
        int n = 0;
        for (int i = 0; i < 8; ++i) {
            s.pairs[index][n++] = (unsigned char)(2 * i);
            if (!((index >> i) & 1))
                s.pairs[index][n++] = (unsigned char)(2 * i + 1);
        }
        s.pairsSize[index] = (unsigned char)n;
        for (int k = n; k < 16; ++k)
            s.pairs[index][k] = 0x80;
        n = 0;
        for (int i = 0; i < 4; ++i) {
            const int bytes = std::min(3, ((index >> (2 * i)) & 3) + 1);
            for (int b = 0; b < bytes; ++b)
                s.quads[index][n++] = (unsigned char)(4 * i + b);
        }
        s.quadsSize[index] = (unsigned char)n;
        for (int k = n; k < 16; ++k)
            s.quads[index][k] = 0x80;
    }
    return s;
}

constexpr Shuffles kShuffles = makeShuffles();

bool shufflesSupported()
{
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return supported;
}

// Each store writes sixteen bytes, of which the step's own come first.
__attribute__((target("ssse3"))) unsigned char *storePairs(unsigned char *out, __m128i pairs,
                                                           unsigned oneByte)
{
    const __m128i shuffle =
        _mm_load_si128(reinterpret_cast<const __m128i *>(kShuffles.pairs[oneByte]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(pairs, shuffle));
    return out + kShuffles.pairsSize[oneByte];
}

__attribute__((target("ssse3"))) unsigned char *storeQuads(unsigned char *out, __m128i low,
                                                           __m128i high, unsigned sizes)
{
    const unsigned first = sizes & 0xFF;
    const unsigned second = sizes >> 8;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                     _mm_shuffle_epi8(low, _mm_load_si128(reinterpret_cast<const __m128i *>(
                                               kShuffles.quads[first]))));
    out += kShuffles.quadsSize[first];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                     _mm_shuffle_epi8(high, _mm_load_si128(reinterpret_cast<const __m128i *>(
                                                kShuffles.quads[second]))));
    return out + kShuffles.quadsSize[second];
}
#endif
#endif

// Writes the UTF-8 of a text; returns the end, or null when the text is not
// valid UTF-16 (a lone surrogate). Out has room for three bytes a code unit
// and sixteen more. A catalogue's text is mostly ASCII with accented letters
// every few words, or whole words of other scripts: runs of ASCII are
// written sixteen code units a step, other text eight a step without a
// branch a unit; only steps with a surrogate go a character at a time.
// Shuffles: the processor has them.
unsigned char *writeUtf8(unsigned char *out, QStringView text, bool shuffles)
{
    const auto *p = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *const end = p + text.size();
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto bitsOf = [&zero](__m128i units, short mask) {
        return unsigned(
            _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(mask)), zero)));
    };
    while (end - p >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Two mask bits a unit, set for ASCII, for one or two bytes.
        const unsigned ascii = bitsOf(units, short(0xFF80));
        if (ascii == 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(units, units));
            out += 8;
            p += 8;
            // More ASCII likely follows: sixteen a step while it does.
            for (; end - p >= 16; p += 16, out += 16) {
                const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8));
                if (bitsOf(_mm_or_si128(first, second), short(0xFF80)) != 0xFFFF)
                    break;
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(first, second));
            }
            continue;
        }
        const unsigned small = bitsOf(units, short(0xF800));
        if (small == 0xFFFF) {
            // Each unit as two bytes in its lane: itself and nothing for
            // ASCII, else 110xxxxx 10xxxxxx.
            const __m128i asciiUnits =
                _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xFF80))), zero);
            const __m128i lead = _mm_or_si128(_mm_srli_epi16(units, 6), _mm_set1_epi16(0xC0));
            const __m128i first =
                _mm_or_si128(_mm_and_si128(asciiUnits, units), _mm_andnot_si128(asciiUnits, lead));
            const __m128i second = _mm_or_si128(_mm_and_si128(units, _mm_set1_epi16(0x3F)),
                                                _mm_set1_epi16(short(0x80)));
            const __m128i pairs = _mm_or_si128(first, _mm_slli_epi16(second, 8));
            p += 8;
#if defined(HALVIK_SHUFFLES)
            if (shuffles) {
                const auto oneByte =
                    unsigned(_mm_movemask_epi8(_mm_packs_epi16(asciiUnits, zero)) & 0xFF);
                out = storePairs(out, pairs, oneByte);
                continue;
            }
#endif
            alignas(16) unsigned char bytes[16];
            _mm_store_si128(reinterpret_cast<__m128i *>(bytes), pairs);
            // Two bytes stored a unit, the output moved on by those it takes.
            for (int i = 0; i < 8; ++i) {
                std::memcpy(out, bytes + 2 * i, 2);
                out += 2 - ((ascii >> (2 * i)) & 1);
            }
            continue;
        }
        const __m128i surrogates = _mm_cmpeq_epi16(
            _mm_and_si128(units, _mm_set1_epi16(short(0xF800))), _mm_set1_epi16(short(0xD800)));
        if (_mm_movemask_epi8(surrogates) != 0) {
            for (const char16_t *const stop = p + 8; p < stop;)
                if (!writeChar(out, p, end))
                    return nullptr;
            continue;
        }
        const __m128i low = utf8Lanes(_mm_unpacklo_epi16(units, zero));
        const __m128i high = utf8Lanes(_mm_unpackhi_epi16(units, zero));
#if defined(HALVIK_SHUFFLES)
        if (shuffles) {
            // Two bits a unit, its bytes less one: the high one for three
            // bytes, the low one for two.
            const unsigned sizes = (~small & 0xAAAA) | (small & ~ascii & 0x5555);
            out = storeQuads(out, low, high, sizes);
            p += 8;
            continue;
        }
#endif
        alignas(16) unsigned char bytes[32];
        _mm_store_si128(reinterpret_cast<__m128i *>(bytes), low);
        _mm_store_si128(reinterpret_cast<__m128i *>(bytes + 16), high);
        // Four bytes stored a unit, the output moved on by those it takes.
        for (int i = 0; i < 8; ++i) {
            std::memcpy(out, bytes + 4 * i, 4);
            out += 3 - ((ascii >> (2 * i)) & 1) - ((small >> (2 * i)) & 1);
        }
        p += 8;
    }
    // The last units of a longer text, when they are ASCII, are written with
    // the ASCII before them, which the output ends with already.
    if (const qsizetype rest = end - p; rest > 0 && text.size() >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end - 8));
        if (bitsOf(units, short(0xFF80)) == 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out - (8 - rest)),
                             _mm_packus_epi16(units, units));
            return out + rest;
        }
    }
#else
    Q_UNUSED(shuffles);
#endif
    while (p < end)
        if (!writeChar(out, p, end))
            return nullptr;
    return out;
}

// A text's head: its size in bytes shifted left by one, the lowest bit set
// when it is kept as UTF-16; seven bits a byte, the high bit saying more
// follow.
qsizetype headSize(quint64 head)
{
    qsizetype size = 1;
    while (head >= 0x80) {
        head >>= 7;
        ++size;
    }
    return size;
}

unsigned char *writeHead(unsigned char *out, quint64 head)
{
    while (head >= 0x80) {
        *out++ = (unsigned char)(0x80 | (head & 0x7F));
        head >>= 7;
    }
    *out++ = (unsigned char)head;
    return out;
}

const unsigned char *readHead(const unsigned char *in, quint64 &head)
{
    head = 0;
    int shift = 0;
    for (;;) {
        const unsigned char byte = *in++;
        head |= quint64(byte & 0x7F) << shift;
        if (byte < 0x80)
            return in;
        shift += 7;
    }
}

// A text's bytes in the block.
struct Stored
{
    const unsigned char *bytes = nullptr;
    qsizetype size = 0;
    bool utf16 = false;
};

Stored storedAt(const unsigned char *block, int index)
{
    const unsigned char *p = block;
    for (int i = 0;; ++i) {
        quint64 head = 0;
        p = readHead(p, head);
        const Stored stored{p, qsizetype(head >> 1), (head & 1) != 0};
        if (i == index)
            return stored;
        p += stored.size;
    }
}

// Bytes past a text's UTF-8 that writing it may reach: a step's sixteen-byte
// store.
constexpr qsizetype kStoreReach = 16;

// The room a text of `units` code units takes in a block while it is
// written, head and bytes: three bytes of UTF-8 a code unit (two as UTF-16)
// and what the last step's store may reach.
size_t roomFor(qsizetype units)
{
    const auto most = quint64(3 * units);
    return size_t(headSize((most << 1) | 1) + qsizetype(most) + kStoreReach);
}

bool useShuffles()
{
#if defined(HALVIK_SHUFFLES)
    return shufflesSupported();
#else
    return false;
#endif
}

// Writes the UTF-8 of a text's pieces; null when the text is not valid
// UTF-16. A piece never ends inside a pair of surrogates: a line is followed
// by CR LF.
unsigned char *writeUtf8(unsigned char *out, const Source &text, bool shuffles)
{
    text.forEachLine([&out, shuffles](QStringView line, bool ended) {
        if (out)
            out = writeUtf8(out, line, shuffles);
        if (out && ended) {
            *out++ = '\r';
            *out++ = '\n';
        }
    });
    return out;
}

// Writes a text of `units` code units at out, which has roomFor(units);
// returns the end. The head is written last, once the size of the UTF-8 is
// known: the bytes go after room for the head of an ASCII text, most texts,
// and are moved on in the rare case the head takes more.
unsigned char *writeText(unsigned char *out, const Source &text, qsizetype units, bool shuffles)
{
    const qsizetype guess = headSize(quint64(units) << 1);
    unsigned char *const bytes = out + guess;
    quint64 head = 0;
    qsizetype size = 0;
    if (const unsigned char *end = writeUtf8(bytes, text, shuffles)) {
        size = end - bytes;
        head = quint64(size) << 1;
    } else {
        unsigned char *at = bytes;
        text.forEachLine([&at](QStringView line, bool ended) {
            const QStringView lineEnd = ended ? QStringView(u"\r\n") : QStringView();
            for (const QStringView piece : {line, lineEnd}) {
                // An empty piece may have no data at all: memcpy wants some.
                if (piece.isEmpty())
                    continue;
                const auto pieceBytes = size_t(piece.size()) * sizeof(char16_t);
                std::memcpy(at, piece.utf16(), pieceBytes);
                at += pieceBytes;
            }
        });
        size = at - bytes;
        head = (quint64(size) << 1) | 1;
    }
    const qsizetype headBytes = headSize(head);
    if (headBytes != guess)
        std::memmove(out + headBytes, bytes, size_t(size));
    writeHead(out, head);
    return out + headBytes + size;
}

// Blocks live as long as their entries, hundreds of thousands of them: they
// are cut from slabs of one huge page each (2 MiB, asked for with
// MADV_HUGEPAGE), so that filling a list takes one page fault per slab rather
// than one per 4 KiB page, which on a virtual machine costs more than making
// the entry. Each block is preceded by its slab (null for a block of its
// own, from malloc); a slab goes back to the system when its last block is
// released. A thread cuts blocks from a slab of its own; blocks are released
// on any thread.
struct Slab
{
    // Blocks not yet released, and one while a thread still cuts from it.
    std::atomic<qsizetype> holds{1};
};

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer checks blocks that malloc gives, each on its own.
constexpr bool kSlabs = false;
#else
constexpr bool kSlabs = true;
#endif
constexpr size_t kSlabBytes = size_t(2) << 20;
// Larger blocks take a malloc of their own: a slab holds hundreds of blocks.
constexpr size_t kSlabBlockLimit = 64 << 10;
constexpr size_t kHead = sizeof(Slab *);
constexpr size_t kSlabStart = (sizeof(Slab) + kHead - 1) / kHead * kHead;

void drop(Slab *slab)
{
    if (slab->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        slab->~Slab();
        munmap(slab, kSlabBytes);
    }
}

// A slab aligned on its size, so that it is one huge page; null when the
// system gives no memory.
Slab *newSlab()
{
    // Twice the size, then what lies outside the aligned slab given back.
    void *mapped =
        mmap(nullptr, 2 * kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kSlabBytes - 1) & ~std::uintptr_t(kSlabBytes - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::uintptr_t end = start + 2 * kSlabBytes; end > aligned + kSlabBytes)
        munmap(reinterpret_cast<void *>(aligned + kSlabBytes), end - aligned - kSlabBytes);
    void *slab = reinterpret_cast<void *>(aligned);
    // Only a hint: without huge pages the slab is made of small ones.
    madvise(slab, kSlabBytes, MADV_HUGEPAGE);
    return new (slab) Slab;
}

// The slab a thread cuts its blocks from, let go when the thread ends.
struct Cutter
{
    Slab *slab = nullptr;
    size_t used = 0;
    ~Cutter()
    {
        if (slab)
            drop(slab);
    }
    unsigned char *cut(size_t bytes)
    {
        if (!slab || used + bytes > kSlabBytes) {
            Slab *fresh = newSlab();
            if (!fresh)
                return nullptr;
            if (slab)
                drop(slab);
            slab = fresh;
            used = kSlabStart;
        }
        unsigned char *at = reinterpret_cast<unsigned char *>(slab) + used;
        used += aligned(bytes);
        slab->holds.fetch_add(1, std::memory_order_relaxed);
        return at;
    }
    // The end of the last block cut, of `bytes`, made free again: it keeps
    // `kept`.
    void giveBack(const unsigned char *at, size_t bytes, size_t kept)
    {
        if (at + aligned(bytes) == reinterpret_cast<unsigned char *>(slab) + used)
            used -= aligned(bytes) - aligned(kept);
    }
    // The next head stays aligned.
    static size_t aligned(size_t bytes) { return (bytes + kHead - 1) / kHead * kHead; }
};

thread_local Cutter cutter;

Block allocate(qsizetype size)
{
    const size_t bytes = kHead + size_t(size);
    Slab *slab = nullptr;
    unsigned char *at = nullptr;
    if (kSlabs && bytes <= kSlabBlockLimit) {
        at = cutter.cut(bytes);
        slab = cutter.slab;
    }
    if (!at) {
        slab = nullptr;
        at = static_cast<unsigned char *>(std::malloc(bytes));
        if (!at)
            return nullptr;
    }
    std::memcpy(at, &slab, kHead);
    return Block(at + kHead);
}

// A block allocated with `room` bytes whose texts took `size`: the rest is
// given back.
Block shrink(Block block, qsizetype room, qsizetype size)
{
    unsigned char *at = block.get() - kHead;
    Slab *slab = nullptr;
    std::memcpy(&slab, at, kHead);
    if (slab) {
        cutter.giveBack(at, kHead + size_t(room), kHead + size_t(size));
        return block;
    }
    // A block of its own keeps its bytes when it shrinks, wherever it lands.
    if (void *smaller = std::realloc(at, kHead + size_t(size))) {
        (void)block.release();
        return Block(static_cast<unsigned char *>(smaller) + kHead);
    }
    return block;
}

} // namespace

qsizetype Source::size() const
{
    if (!m_lines)
        return m_text.size();
    qsizetype units = 2 * (m_lineCount - (m_lastLineEnd ? 0 : 1));
    for (qsizetype i = 0; i < m_lineCount; ++i)
        units += m_lines[i].size();
    return std::max<qsizetype>(units, 0);
}

Block pack(const Source *texts, int count)
{
    // Cut once with room for the worst case, written in place, the rest given
    // back: a list fills with one pack an entry.
    // Each size found once: that of lines adds theirs up.
    QVarLengthArray<qsizetype, 32> units(count);
    qsizetype room = 0;
    bool empty = true;
    for (int i = 0; i < count; ++i) {
        units[i] = texts[i].size();
        room += qsizetype(roomFor(units[i]));
        empty = empty && units[i] == 0;
    }
    if (empty)
        return nullptr;
    Block block = allocate(room);
    if (!block)
        throw std::bad_alloc();
    unsigned char *out = block.get();
    const bool shuffles = useShuffles();
    for (int i = 0; i < count; ++i) {
        // An entry has several empty texts: a head of 0 is all they take.
        if (units[i] == 0)
            *out++ = 0;
        else
            out = writeText(out, texts[i], units[i], shuffles);
    }
    const qsizetype size = out - block.get();
    return shrink(std::move(block), room, size);
}

std::optional<QByteArray> utf8(QStringView text, bool shuffles)
{
    QByteArray bytes(qsizetype(roomFor(text.size())), Qt::Uninitialized);
    auto *const out = reinterpret_cast<unsigned char *>(bytes.data());
    const unsigned char *end = writeUtf8(out, text, shuffles && useShuffles());
    if (!end)
        return std::nullopt;
    bytes.truncate(end - out);
    return bytes;
}

void *allocateObject(size_t bytes)
{
    Block block = allocate(qsizetype(bytes));
    if (!block)
        throw std::bad_alloc();
    return block.release();
}

void releaseObject(void *object)
{
    release(static_cast<unsigned char *>(object));
}

void release(unsigned char *block)
{
    if (!block)
        return;
    unsigned char *at = block - kHead;
    Slab *slab = nullptr;
    std::memcpy(&slab, at, kHead);
    if (slab)
        drop(slab);
    else
        std::free(at);
}

qsizetype byteSize(const unsigned char *block, int count)
{
    if (!block)
        return 0;
    const unsigned char *p = block;
    for (int i = 0; i < count; ++i) {
        quint64 head = 0;
        p = readHead(p, head);
        p += head >> 1;
    }
    return p - block;
}

Block copy(const unsigned char *block, int count)
{
    if (!block)
        return nullptr;
    const qsizetype size = byteSize(block, count);
    Block copied = allocate(size);
    if (!copied)
        throw std::bad_alloc();
    std::memcpy(copied.get(), block, size_t(size));
    return copied;
}

QString text(const unsigned char *block, int index)
{
    if (!block)
        return QString();
    const Stored s = storedAt(block, index);
    if (s.size == 0)
        return QString();
    if (s.utf16)
        return QString(reinterpret_cast<const QChar *>(s.bytes),
                       s.size / qsizetype(sizeof(char16_t)));
    return QString::fromUtf8(reinterpret_cast<const char *>(s.bytes), s.size);
}

bool isEmpty(const unsigned char *block, int index)
{
    return !block || storedAt(block, index).size == 0;
}

Block replace(const unsigned char *block, int count, int index, const Source &text)
{
    if (!block) {
        std::vector<Source> texts(static_cast<size_t>(count));
        texts[size_t(index)] = text;
        return pack(texts.data(), count);
    }
    // The bytes before and after the text are kept as they are.
    const unsigned char *from = block;
    for (int i = 0; i < index; ++i) {
        quint64 head = 0;
        from = readHead(from, head) + (head >> 1);
    }
    quint64 oldHead = 0;
    const unsigned char *to = readHead(from, oldHead) + (oldHead >> 1);
    const qsizetype size = byteSize(block, count);
    const qsizetype before = from - block;
    const qsizetype after = size - (to - block);
    const qsizetype units = text.size();
    const qsizetype room = before + qsizetype(roomFor(units)) + after;
    Block replaced = allocate(room);
    if (!replaced)
        throw std::bad_alloc();
    std::memcpy(replaced.get(), block, size_t(before));
    unsigned char *out = writeText(replaced.get() + before, text, units, useShuffles());
    std::memcpy(out, to, size_t(after));
    const qsizetype replacedSize = out + after - replaced.get();
    return shrink(std::move(replaced), room, replacedSize);
}

StoredText::StoredText(const unsigned char *block, int index)
{
    if (!block)
        return;
    const Stored s = storedAt(block, index);
    m_bytes = s.bytes;
    m_size = s.size;
    m_utf16 = s.utf16;
}

QString StoredText::toString() const
{
    if (m_size == 0)
        return QString();
    if (m_utf16)
        return QString(reinterpret_cast<const QChar *>(m_bytes),
                       m_size / qsizetype(sizeof(char16_t)));
    return QString::fromUtf8(reinterpret_cast<const char *>(m_bytes), m_size);
}

qsizetype StoredText::size() const
{
    if (m_utf16)
        return m_size / qsizetype(sizeof(char16_t));
    // Every byte but a continuation byte starts a character; one of four
    // bytes takes two code units.
    qsizetype units = 0;
    for (qsizetype i = 0; i < m_size; ++i) {
        const unsigned char b = m_bytes[i];
        units += (b & 0xC0) != 0x80;
        units += b >= 0xF0;
    }
    return units;
}

// UTF-8 is searched as bytes: an ASCII byte is never part of another
// character there. A text kept as UTF-16 is rare (a lone surrogate) and is
// decoded.

bool StoredText::contains(QLatin1StringView ascii) const
{
    if (m_utf16)
        return toString().contains(ascii);
    if (ascii.isEmpty())
        return true;
    return m_size > 0 && memmem(m_bytes, size_t(m_size), ascii.data(), size_t(ascii.size()));
}

QString StoredText::left(qsizetype count) const
{
    if (m_utf16)
        return toString().left(count);
    // A character of UTF-16 takes at most three bytes of UTF-8: these bytes
    // hold count whole ones, or the whole text.
    const qsizetype bytes = count >= 0 && count < (m_size - 3) / 3 ? 3 * count + 3 : m_size;
    return QString::fromUtf8(reinterpret_cast<const char *>(m_bytes), bytes).left(count);
}

namespace {

// Calls f(from, to) with the byte range of each line of UTF-8 text, ended by
// CR, LF or CR LF as rtl::SplitListText ends them (a last line end starts no
// line), until f returns false.
template <typename F>
void forEachUtf8Line(const char *text, qsizetype size, F f)
{
    const auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
    for (qsizetype start = 0; start < size;) {
        const char *end = std::find_if(text + start, text + size, isBreak);
        if (!f(start, end - text))
            return;
        start = end - text;
        if (start < size && text[start] == '\r' && start + 1 < size && text[start + 1] == '\n')
            ++start;
        ++start;
    }
}

} // namespace

QStringList StoredText::linesUpTo(QLatin1StringView ascii) const
{
    QStringList lines;
    if (m_utf16) {
        for (const QString &line : rtl::SplitListText(toString())) {
            if (QStringView(line).left(ascii.size()).compare(ascii) > 0)
                break;
            lines.append(line);
        }
        return lines;
    }
    const auto *text = reinterpret_cast<const char *>(m_bytes);
    forEachUtf8Line(text, m_size, [&](qsizetype from, qsizetype to) {
        // Ordinal over UTF-8 as over UTF-16: a byte or code unit of another
        // character sorts after every ASCII one in both. A line shorter than
        // the text sorts before it when it begins the text.
        const qsizetype head = std::min(ascii.size(), to - from);
        if (std::memcmp(text + from, ascii.data(), size_t(head)) > 0)
            return false;
        lines.append(QString::fromUtf8(text + from, to - from));
        return true;
    });
    return lines;
}

QStringList StoredText::lines() const
{
    if (m_utf16)
        return rtl::SplitListText(toString());
    const auto *text = reinterpret_cast<const char *>(m_bytes);
    // The lines counted first: the list is made at its size.
    qsizetype count = 0;
    forEachUtf8Line(text, m_size, [&count](qsizetype, qsizetype) { return ++count, true; });
    QStringList lines(count);
    QString *line = lines.data();
    forEachUtf8Line(text, m_size, [&line, text](qsizetype from, qsizetype to) {
        *line++ = QString::fromUtf8(text + from, to - from);
        return true;
    });
    return lines;
}

} // namespace packedtexts
