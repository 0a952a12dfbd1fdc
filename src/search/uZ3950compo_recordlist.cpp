#include "search/uZ3950compo_recordlist.h"

#include "search/uZ3950compo.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <cassert>

namespace {

// Blocks are split when they reach this size: small enough that an insertion
// moves little, large enough that there are few blocks to walk.
constexpr size_t kMaxBlock = 512;

// The locale of the result order, chosen once for the process so that every
// thread's collator orders alike. The C locale would make it a code-point
// order that depends on how the program was started: English stands for it.
QLocale collationLocale()
{
    static const QLocale locale = [] {
        const QLocale current;
        if (current.language() == QLocale::C)
            return QLocale(QLocale::English, QLocale::UnitedStates);
        return current;
    }();
    return locale;
}

QCollator &threadCollator()
{
    thread_local QCollator collator = [] {
        QCollator c(collationLocale());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        c.setIgnorePunctuation(false);
        return c;
    }();
    return collator;
}

} // namespace

int CompareResultKeys(const QString &a, const QString &b)
{
    return threadCollator().compare(a, b);
}

QCollatorSortKey ResultCollationKey(const QString &line)
{
    return threadCollator().sortKey(line);
}

struct TRecordList::Entry
{
    QString line;
    QCollatorSortKey key;
    std::unique_ptr<TRecord> object;
};

TRecordList::TRecordList() = default;
TRecordList::~TRecordList() = default;
TRecordList::TRecordList(TRecordList &&) noexcept = default;
TRecordList &TRecordList::operator=(TRecordList &&) noexcept = default;

std::pair<size_t, size_t> TRecordList::locate(int index) const
{
    assert(index >= 0 && index < m_count);
    // The last block that starts at or before index.
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), index);
    const size_t block = size_t(it - m_starts.begin()) - 1;
    return {block, size_t(index - m_starts[block])};
}

const TRecordList::Entry &TRecordList::entryAt(int index) const
{
    const auto [block, pos] = locate(index);
    return *m_blocks[block][pos];
}

const QString &TRecordList::Strings(int index) const
{
    return entryAt(index).line;
}

TRecord *TRecordList::Objects(int index) const
{
    return entryAt(index).object.get();
}

QStringList TRecordList::Lines() const
{
    QStringList lines;
    lines.reserve(m_count);
    for (const Block &block : m_blocks)
        for (const auto &entry : block)
            lines.append(entry->line);
    return lines;
}

int TRecordList::indexOf(size_t block, size_t pos) const
{
    return block < m_starts.size() ? m_starts[block] + int(pos) : m_count;
}

std::pair<size_t, size_t> TRecordList::lowerBound(const QCollatorSortKey &key) const
{
    // The first block whose last line is not below the key holds the place.
    const auto blockIt =
        std::partition_point(m_blocks.begin(), m_blocks.end(), [&](const Block &block) {
            return block.back()->key.compare(key) < 0;
        });
    if (blockIt == m_blocks.end())
        return {m_blocks.size(), 0};
    const auto posIt = std::partition_point(
        blockIt->begin(), blockIt->end(),
        [&](const std::unique_ptr<Entry> &entry) { return entry->key.compare(key) < 0; });
    return {size_t(blockIt - m_blocks.begin()), size_t(posIt - blockIt->begin())};
}

void TRecordList::rebuildStarts(size_t fromBlock)
{
    m_starts.resize(m_blocks.size());
    int start = fromBlock == 0 ? 0 : m_starts[fromBlock - 1] + int(m_blocks[fromBlock - 1].size());
    for (size_t b = fromBlock; b < m_blocks.size(); ++b) {
        m_starts[b] = start;
        start += int(m_blocks[b].size());
    }
}

void TRecordList::insertAt(size_t block, size_t pos, std::unique_ptr<Entry> entry)
{
    if (m_blocks.empty()) {
        m_blocks.emplace_back();
        block = 0;
        pos = 0;
    } else if (block == m_blocks.size()) {
        // After the last line: at the end of the last block.
        block = m_blocks.size() - 1;
        pos = m_blocks[block].size();
    }
    Block &target = m_blocks[block];
    target.insert(target.begin() + qsizetype(pos), std::move(entry));
    ++m_count;
    if (target.size() >= kMaxBlock) {
        Block upper(std::make_move_iterator(target.begin() + qsizetype(kMaxBlock / 2)),
                    std::make_move_iterator(target.end()));
        target.resize(kMaxBlock / 2);
        m_blocks.insert(m_blocks.begin() + qsizetype(block) + 1, std::move(upper));
    }
    rebuildStarts(block);
}

int TRecordList::AddObject(const QString &line, std::unique_ptr<TRecord> object)
{
    return addEntry(
        std::make_unique<Entry>(Entry{line, ResultCollationKey(line), std::move(object)}));
}

void TRecordList::AddAll(TRecordList &&other)
{
    for (Block &block : other.m_blocks)
        for (std::unique_ptr<Entry> &entry : block)
            addEntry(std::move(entry));
    other.Clear();
}

int TRecordList::addEntry(std::unique_ptr<Entry> entry)
{
    const bool ignoreEqual = m_duplicates == TDuplicates::dupIgnore;
    if (m_sorted) {
        const auto [block, pos] = lowerBound(entry->key);
        const int index = indexOf(block, pos);
        if (ignoreEqual && index < m_count && entryAt(index).key.compare(entry->key) == 0)
            return -1;
        insertAt(block, pos, std::move(entry));
        return index;
    }
    if (ignoreEqual && scan(entry->key) >= 0)
        return -1;
    insertAt(m_blocks.size(), 0, std::move(entry));
    return m_count - 1;
}

int TRecordList::scan(const QCollatorSortKey &key) const
{
    int i = 0;
    for (const Block &block : m_blocks) {
        for (const auto &entry : block) {
            if (entry->key.compare(key) == 0)
                return i;
            ++i;
        }
    }
    return -1;
}

std::unique_ptr<TRecordList::Entry> TRecordList::removeAt(int index)
{
    const auto [block, pos] = locate(index);
    Block &target = m_blocks[block];
    std::unique_ptr<Entry> entry = std::move(target[pos]);
    target.erase(target.begin() + qsizetype(pos));
    --m_count;
    if (target.empty()) {
        m_blocks.erase(m_blocks.begin() + qsizetype(block));
        rebuildStarts(block == 0 ? 0 : block - 1);
    } else {
        rebuildStarts(block);
    }
    return entry;
}

void TRecordList::Delete(int index)
{
    removeAt(index);
}

std::unique_ptr<TRecord> TRecordList::Take(int index)
{
    return std::move(removeAt(index)->object);
}

void TRecordList::Clear()
{
    m_blocks.clear();
    m_starts.clear();
    m_count = 0;
}

void TRecordList::SetSorted(bool sorted)
{
    if (sorted && !m_sorted && m_count > 1) {
        std::vector<std::unique_ptr<Entry>> all;
        all.reserve(size_t(m_count));
        for (Block &block : m_blocks)
            for (auto &entry : block)
                all.push_back(std::move(entry));
        std::stable_sort(all.begin(), all.end(),
                         [](const auto &a, const auto &b) { return a->key.compare(b->key) < 0; });
        m_blocks.clear();
        for (size_t i = 0; i < all.size(); i += kMaxBlock / 2) {
            const size_t end = std::min(all.size(), i + kMaxBlock / 2);
            m_blocks.emplace_back(std::make_move_iterator(all.begin() + qsizetype(i)),
                                  std::make_move_iterator(all.begin() + qsizetype(end)));
        }
        rebuildStarts(0);
    }
    m_sorted = sorted;
}

bool TRecordList::Find(const QString &key, int &index) const
{
    const QCollatorSortKey sortKey = ResultCollationKey(key);
    if (m_sorted) {
        const auto [block, pos] = lowerBound(sortKey);
        index = indexOf(block, pos);
        return index < m_count && entryAt(index).key.compare(sortKey) == 0;
    }
    index = scan(sortKey);
    if (index >= 0)
        return true;
    index = m_count;
    return false;
}
