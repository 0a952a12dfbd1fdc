#include "search/uZ3950compo_recordlist.h"

#include "search/ResultCollator.h"
#include "search/uZ3950compo.h"

#include <QLocale>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

namespace {

// Blocks are split when they reach this size: small enough that an insertion
// moves little, large enough that there are few blocks to walk.
constexpr size_t kMaxBlock = 128;

// The lowest bit set in i: the span of a sum of the blocks' Fenwick tree.
size_t lowBit(size_t i)
{
    return i & (0 - i);
}

// The locale of the result order, chosen once for the process so that every
// thread's collator orders alike. The C locale would make it a code-point
// order that depends on how the program was started: English stands for it.
QByteArray collationLocaleName()
{
    static const QByteArray name = [] {
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        return locale.bcp47Name().replace(u'-', u'_').toLatin1();
    }();
    return name;
}

const ResultCollator &threadCollator()
{
    thread_local const ResultCollator collator(collationLocaleName());
    return collator;
}

} // namespace

int CompareResultKeys(const QString &a, const QString &b)
{
    return threadCollator().compare(a, b);
}

TRecordList::Key TRecordList::keyOf(const QString &line)
{
    Key key;
    key.line = line;
    uint8_t bytes[8 * kPrefixWords] = {};
    const ResultCollator::KeyPart part = threadCollator().keyPart(line, bytes, kPrefixBytes);
    std::fill(bytes + part.size, bytes + kPrefixBytes, uint8_t(0));
    static_assert(kPrefixBytes < 0x80);
    bytes[kPrefixBytes] = uint8_t(part.size | (part.fromTable ? 0x80 : 0));
    for (int i = 0; i < kPrefixWords; ++i)
        key.prefix[i] = qFromBigEndian<quint64>(bytes + 8 * i);
    return key;
}

int TRecordList::compareKeys(const Key &a, const Key &b)
{
    // The key bytes first: the last word without its count byte.
    for (int i = 0; i < kPrefixWords; ++i) {
        const int shift = i == kPrefixWords - 1 ? 8 : 0;
        const quint64 x = a.prefix[i] >> shift;
        const quint64 y = b.prefix[i] >> shift;
        if (x != y)
            return x < y ? -1 : 1;
    }
    // Two whole keys alike are equal lines.
    if (a.size() < kPrefixBytes && b.size() < kPrefixBytes)
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    // The flags tell which texts the table weighs: neither line is scanned
    // again to learn it.
    if (a.fromTable() && b.fromTable())
        return threadCollator().compareFromTable(a.line, b.line);
    return threadCollator().compareByCollator(a.line, b.line);
}

TRecordList::TRecordList() = default;
TRecordList::~TRecordList() = default;
// The list moved from is left empty, keeping its rules.
TRecordList::TRecordList(TRecordList &&other) noexcept
    : m_blocks(std::exchange(other.m_blocks, {}))
    , m_spare(std::exchange(other.m_spare, {}))
    , m_counts(std::exchange(other.m_counts, {}))
    , m_count(std::exchange(other.m_count, 0))
    , m_sorted(other.m_sorted)
    , m_duplicates(other.m_duplicates)
{}

TRecordList &TRecordList::operator=(TRecordList &&other) noexcept
{
    if (this != &other) {
        m_blocks = std::exchange(other.m_blocks, {});
        m_spare = std::exchange(other.m_spare, {});
        m_counts = std::exchange(other.m_counts, {});
        m_count = std::exchange(other.m_count, 0);
        m_sorted = other.m_sorted;
        m_duplicates = other.m_duplicates;
    }
    return *this;
}

std::pair<size_t, size_t> TRecordList::locate(int index) const
{
    assert(index >= 0 && index < m_count && m_counts.size() == m_blocks.size() + 1);
    // The blocks before the one that holds index, found from the tree's
    // largest sums down; no block is empty.
    const size_t blocks = m_blocks.size();
    size_t before = 0;
    int rest = index;
    for (size_t step = std::bit_floor(blocks); step > 0; step >>= 1) {
        if (before + step <= blocks && m_counts[before + step] <= rest) {
            before += step;
            rest -= m_counts[before];
        }
    }
    return {before, size_t(rest)};
}

const TRecordList::Entry &TRecordList::entryAt(int index) const
{
    const auto [block, pos] = locate(index);
    return m_blocks[block][pos];
}

const QString &TRecordList::Strings(int index) const
{
    return entryAt(index).key.line;
}

TRecord *TRecordList::Objects(int index) const
{
    return entryAt(index).object.get();
}

std::shared_ptr<TRecord> TRecordList::Shared(int index) const
{
    return entryAt(index).object;
}

int TRecordList::IndexOf(quint64 serial, int hint) const
{
    if (serial == 0)
        return -1;
    if (hint >= 0 && hint < m_count && Objects(hint)->Serial() == serial)
        return hint;
    int index = 0;
    for (const Block &block : m_blocks)
        for (const Entry &entry : block) {
            if (entry.object->Serial() == serial)
                return index;
            ++index;
        }
    return -1;
}

QStringList TRecordList::Lines() const
{
    QStringList lines;
    lines.reserve(m_count);
    for (const Block &block : m_blocks)
        for (const Entry &entry : block)
            lines.append(entry.key.line);
    return lines;
}

int TRecordList::indexOf(size_t block, size_t pos) const
{
    return block < m_blocks.size() ? countBefore(block) + int(pos) : m_count;
}

std::pair<size_t, size_t> TRecordList::lowerBound(const Key &key) const
{
    // The first block whose last line is not below the key holds the place.
    const auto blockIt =
        std::partition_point(m_blocks.begin(), m_blocks.end(), [&](const Block &block) {
            return compareKeys(block.back().key, key) < 0;
        });
    if (blockIt == m_blocks.end())
        return {m_blocks.size(), 0};
    const auto posIt =
        std::partition_point(blockIt->begin(), blockIt->end(),
                             [&](const Entry &entry) { return compareKeys(entry.key, key) < 0; });
    return {size_t(blockIt - m_blocks.begin()), size_t(posIt - blockIt->begin())};
}

// m_counts[i] holds the lines of the blocks i - lowBit(i) to i - 1.
void TRecordList::rebuildCounts()
{
    // Counted again at every split: the array grows as a vector grows, not
    // by one block each time, which would allocate it anew at every split.
    if (m_counts.capacity() < m_blocks.size() + 1)
        m_counts.reserve(std::max(m_blocks.size() + 1, 2 * m_counts.capacity()));
    m_counts.assign(m_blocks.size() + 1, 0);
    for (size_t i = 1; i < m_counts.size(); ++i) {
        m_counts[i] += int(m_blocks[i - 1].size());
        if (const size_t parent = i + lowBit(i); parent < m_counts.size())
            m_counts[parent] += m_counts[i];
    }
}

void TRecordList::addToCount(size_t block, int delta)
{
    for (size_t i = block + 1; i < m_counts.size(); i += lowBit(i))
        m_counts[i] += delta;
}

int TRecordList::countBefore(size_t block) const
{
    int count = 0;
    for (size_t i = block; i > 0; i -= lowBit(i))
        count += m_counts[i];
    return count;
}

void TRecordList::insertAt(size_t block, size_t pos, Entry entry)
{
    if (m_blocks.empty()) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(kMaxBlock);
        rebuildCounts();
        block = 0;
        pos = 0;
    } else if (block == m_blocks.size()) {
        // After the last line: at the end of the last block.
        block = m_blocks.size() - 1;
        pos = m_blocks[block].size();
    }
    Block &target = m_blocks[block];
    // The entries after pos move up one place as bytes, as Qt moves its own
    // strings in a list: a line and an entry each own their data through a
    // pointer, which a copy of their bytes hands over whole. Moved one by
    // one, each would cost a score of instructions.
    static_assert(QTypeInfo<QString>::isRelocatable && std::is_nothrow_move_constructible_v<Entry>);
    target.emplace_back();
    Entry *const at = target.data() + pos;
    if (const size_t after = target.size() - 1 - pos; after > 0) {
        // The empty entry just added at the end owns nothing: overwritten.
        std::memmove(static_cast<void *>(at + 1), static_cast<const void *>(at),
                     after * sizeof(Entry));
        // The bytes left at pos belong to the entry after it now.
        new (at) Entry(std::move(entry));
    } else {
        *at = std::move(entry);
    }
    ++m_count;
    if (target.size() >= kMaxBlock) {
        Block upper;
        upper.reserve(kMaxBlock);
        upper.insert(upper.end(),
                     std::make_move_iterator(target.begin() + qsizetype(kMaxBlock / 2)),
                     std::make_move_iterator(target.end()));
        target.erase(target.begin() + qsizetype(kMaxBlock / 2), target.end());
        m_blocks.insert(m_blocks.begin() + qsizetype(block) + 1, std::move(upper));
        rebuildCounts();
    } else {
        addToCount(block, 1);
    }
}

int TRecordList::AddObject(const QString &line, std::shared_ptr<TRecord> object)
{
    return addEntry(Entry{keyOf(line), std::move(object)});
}

void TRecordList::AddAll(TRecordList &&other)
{
    if (other.m_count == 0) {
        other.Clear();
        return;
    }
    if (m_duplicates == TDuplicates::dupIgnore || (!m_sorted && m_count > 0)) {
        for (Block &block : other.m_blocks)
            for (Entry &entry : block)
                addEntry(std::move(entry));
        other.Clear();
        return;
    }
    if (m_sorted) {
        // One by one, each line would go before the lines equal to it, those
        // added just before it included: the added lines in order, each run
        // of equal ones turned round, ahead of the equal lines already here.
        if (!other.m_sorted)
            other.SetSorted(true);
        other.reverseEqualRuns();
    }
    if (m_count > 0) {
        mergeIn(other);
        return;
    }
    // Nothing to merge with: other's blocks become this list's.
    m_blocks = std::move(other.m_blocks);
    m_counts = std::move(other.m_counts);
    m_count = other.m_count;
    other.Clear();
}

void TRecordList::reverseEqualRuns()
{
    using Pos = std::pair<size_t, size_t>;
    const auto at = [this](Pos p) -> Entry & { return m_blocks[p.first][p.second]; };
    const auto next = [this](Pos &p) {
        if (++p.second == m_blocks[p.first].size()) {
            ++p.first;
            p.second = 0;
        }
    };
    const auto previous = [this](Pos &p) {
        if (p.second == 0)
            p.second = m_blocks[--p.first].size();
        --p.second;
    };
    Pos first{0, 0};
    for (int i = 0; i < m_count;) {
        // The run is [i, j]; probe is the line after it.
        int j = i;
        Pos last = first;
        Pos probe = first;
        next(probe);
        while (j + 1 < m_count && compareKeys(at(first).key, at(probe).key) == 0) {
            last = probe;
            next(probe);
            ++j;
        }
        for (int lo = i, hi = j; lo < hi; ++lo, --hi) {
            std::swap(at(first), at(last));
            next(first);
            previous(last);
        }
        first = probe;
        i = j + 1;
    }
}

void TRecordList::mergeIn(TRecordList &other)
{
    // The lines move from block to block, and a block is taken for the
    // merged lines once emptied: the window's thread, which merges each
    // site as it ends, then neither allocates a list-sized array nor frees
    // the blocks a worker made, each a call that may wait on a lock a
    // worker holds.
    std::vector<Block> own = std::exchange(m_blocks, {});
    m_blocks.reserve(size_t(m_count + other.m_count) / (kMaxBlock / 2) + 1);
    const auto recycle = [this](Block &block) {
        block.clear();
        m_spare.push_back(std::move(block));
    };
    // Half-full blocks, as assign leaves them.
    const auto put = [this](Entry &&entry) {
        if (m_blocks.empty() || m_blocks.back().size() == kMaxBlock / 2) {
            Block block;
            if (m_spare.empty()) {
                block.reserve(kMaxBlock);
            } else {
                block = std::move(m_spare.back());
                m_spare.pop_back();
            }
            m_blocks.push_back(std::move(block));
        }
        m_blocks.back().push_back(std::move(entry));
    };
    size_t ownBlock = 0;
    size_t ownPos = 0;
    // The own lines below key (all that are left without one): on equal
    // lines the added one goes first.
    const auto putOwnBelow = [&](const Key *key) {
        while (ownBlock < own.size() &&
               (!key || compareKeys(own[ownBlock][ownPos].key, *key) < 0)) {
            put(std::move(own[ownBlock][ownPos]));
            if (++ownPos == own[ownBlock].size()) {
                recycle(own[ownBlock++]);
                ownPos = 0;
            }
        }
    };
    for (Block &block : other.m_blocks) {
        for (Entry &entry : block) {
            putOwnBelow(&entry.key);
            put(std::move(entry));
        }
        recycle(block);
    }
    putOwnBelow(nullptr);
    m_count += other.m_count;
    other.Clear();
    rebuildCounts();
}

std::vector<TRecordList::Entry> TRecordList::takeEntries()
{
    std::vector<Entry> all;
    all.reserve(size_t(m_count));
    for (Block &block : m_blocks)
        for (Entry &entry : block)
            all.push_back(std::move(entry));
    Clear();
    return all;
}

void TRecordList::assign(std::vector<Entry> all)
{
    m_blocks.clear();
    // Half-full blocks: the next insertions split none for a while.
    for (size_t i = 0; i < all.size(); i += kMaxBlock / 2) {
        const size_t end = std::min(all.size(), i + kMaxBlock / 2);
        Block block;
        block.reserve(kMaxBlock);
        block.insert(block.end(), std::make_move_iterator(all.begin() + qsizetype(i)),
                     std::make_move_iterator(all.begin() + qsizetype(end)));
        m_blocks.push_back(std::move(block));
    }
    m_count = int(all.size());
    rebuildCounts();
}

int TRecordList::addEntry(Entry entry)
{
    const bool ignoreEqual = m_duplicates == TDuplicates::dupIgnore;
    if (m_sorted) {
        const auto [block, pos] = lowerBound(entry.key);
        const int index = indexOf(block, pos);
        if (ignoreEqual && index < m_count && compareKeys(entryAt(index).key, entry.key) == 0)
            return -1;
        insertAt(block, pos, std::move(entry));
        return index;
    }
    if (ignoreEqual && scan(entry.key) >= 0)
        return -1;
    insertAt(m_blocks.size(), 0, std::move(entry));
    return m_count - 1;
}

int TRecordList::scan(const Key &key) const
{
    int i = 0;
    for (const Block &block : m_blocks) {
        for (const Entry &entry : block) {
            if (compareKeys(entry.key, key) == 0)
                return i;
            ++i;
        }
    }
    return -1;
}

TRecordList::Entry TRecordList::removeAt(int index)
{
    const auto [block, pos] = locate(index);
    Block &target = m_blocks[block];
    Entry entry = std::move(target[pos]);
    target.erase(target.begin() + qsizetype(pos));
    --m_count;
    if (target.empty()) {
        m_blocks.erase(m_blocks.begin() + qsizetype(block));
        rebuildCounts();
    } else {
        addToCount(block, -1);
    }
    return entry;
}

void TRecordList::Delete(int index)
{
    removeAt(index);
}

std::shared_ptr<TRecord> TRecordList::Take(int index)
{
    return std::move(removeAt(index).object);
}

void TRecordList::Clear()
{
    m_blocks.clear();
    m_spare.clear();
    m_counts.clear();
    m_count = 0;
}

void TRecordList::SetSorted(bool sorted)
{
    if (sorted && !m_sorted && m_count > 1) {
        std::vector<Entry> all = takeEntries();
        std::stable_sort(all.begin(), all.end(), [](const Entry &a, const Entry &b) {
            return compareKeys(a.key, b.key) < 0;
        });
        assign(std::move(all));
    }
    m_sorted = sorted;
}

bool TRecordList::Find(const QString &key, int &index) const
{
    const Key sortKey = keyOf(key);
    if (m_sorted) {
        const auto [block, pos] = lowerBound(sortKey);
        index = indexOf(block, pos);
        return index < m_count && compareKeys(entryAt(index).key, sortKey) == 0;
    }
    index = scan(sortKey);
    if (index >= 0)
        return true;
    index = m_count;
    return false;
}
