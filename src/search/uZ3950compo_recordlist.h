#pragma once

// The result list of a search component: lines (the entries' sort keys), each
// holding its entry. An entry may be held by two lists at once (the results
// and the basket, which selects some of them): it lives while one holds it.
// Sorted lists keep their lines in one order, shared by every sort order of
// the program: CompareResultKeys.
//
// Lines are kept in blocks of bounded size, so that inserting into a list of
// a hundred thousand entries moves a few hundred entries, not the whole list.
// A list is used by one thread at a time.

// The entries come with their list: who reads a line reads its entry.
#include "search/ResultEntry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

// The order of result keys: case-insensitive and locale-aware (one collator
// per thread, all set up alike, so that keys made on a worker compare with
// keys made on the GUI thread). Blanks come before punctuation ("_" before
// "-"), punctuation before "$", "$" before digits and digits before letters.
// It is the order of Qt's QCollator for the same locale, case-insensitive.
int CompareResultKeys(const QString &a, const QString &b);

class TRecordList
{
public:
    enum class TDuplicates { dupAccept, dupIgnore };

    TRecordList();
    ~TRecordList();
    TRecordList(const TRecordList &) = delete;
    TRecordList &operator=(const TRecordList &) = delete;
    TRecordList(TRecordList &&) noexcept;
    TRecordList &operator=(TRecordList &&) noexcept;

    int Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    // The line and the entry at a 0-based index; the index must be one of the
    // list's.
    const QString &Strings(int index) const;
    TRecord *Objects(int index) const;
    // The entry at a 0-based index, for another list to hold as well.
    std::shared_ptr<TRecord> Shared(int index) const;
    QStringList Lines() const;
    // The 0-based index of the entry of that serial (TRecord::Serial), -1
    // when the list no longer holds it. hint, where the entry was, is looked
    // at first: a list that has not changed since answers at once.
    int IndexOf(quint64 serial, int hint = -1) const;

    // Adds a line with its entry and returns its index. A sorted list puts it
    // before the lines equal to it; an unsorted one appends it. With
    // dupIgnore, a line equal to one already there is not added: the entry is
    // freed and the result is -1.
    int AddObject(const QString &line, std::shared_ptr<TRecord> object);
    // Adds every line of other with its entry, in other's order, as AddObject
    // would one by one, and leaves other empty. The lines keep the sort keys
    // they were given (every thread's keys order alike), so a site's results
    // join a shared list without being keyed again. A sorted list that
    // accepts duplicates merges other's lines in (sorting them first unless
    // other is sorted), rather than looking each one up, in the blocks of
    // the two lists: it makes no list-sized array and frees none of other's
    // blocks, which hold the merged lines or are kept for later merges.
    void AddAll(TRecordList &&other);
    // Deletes the line; its entry goes unless another list holds it.
    void Delete(int index);
    // Deletes the line and hands its entry over.
    std::shared_ptr<TRecord> Take(int index);
    // Deletes every line, as Delete does.
    void Clear();

    bool Sorted() const { return m_sorted; }
    // Turning sorting on puts the lines in order (equal lines keep their
    // order among themselves).
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return m_duplicates; }
    void SetDuplicates(TDuplicates duplicates) { m_duplicates = duplicates; }

    // Index of the first line equal to key: true when there is one; otherwise
    // index is where the key would go in a sorted list (the count in an
    // unsorted one).
    bool Find(const QString &key, int &index) const;

private:
    // A line and the first bytes of its collation key, which most often
    // decide a comparison alone; lines whose first bytes are alike are
    // compared by the collator. The whole key is not kept: making it cost
    // more than the rest of the list's work, and it took more memory than
    // the line.
    static constexpr int kPrefixWords = 3;
    static constexpr int kPrefixBytes = 8 * kPrefixWords - 1;
    struct Key
    {
        // The key bytes big-endian, zero after the key's end; the last byte
        // holds their count (below kPrefixBytes, the whole key) and, in its
        // top bit, whether the collator's table of plain characters made
        // them. An array as one value: moved at once, not word by word.
        std::array<quint64, kPrefixWords> prefix{};
        QString line;

        int size() const { return int(prefix[kPrefixWords - 1] & 0x7F); }
        bool fromTable() const { return (prefix[kPrefixWords - 1] & 0x80) != 0; }
    };
    struct Entry
    {
        Key key;
        std::shared_ptr<TRecord> object;
    };
    // Entries by value: a search through a block reads one array.
    using Block = std::vector<Entry>;

    static Key keyOf(const QString &line);
    // Orders as CompareResultKeys orders the lines.
    static int compareKeys(const Key &a, const Key &b);

    // Block and position of a 0-based index.
    std::pair<size_t, size_t> locate(int index) const;
    const Entry &entryAt(int index) const;
    // First block position whose line is not below key (sorted lists).
    std::pair<size_t, size_t> lowerBound(const Key &key) const;
    int indexOf(size_t block, size_t pos) const;
    // Index of the first line equal to the key in stored order, -1 when none.
    int scan(const Key &key) const;
    void insertAt(size_t block, size_t pos, Entry entry);
    int addEntry(Entry entry);
    Entry removeAt(int index);
    // The lines of every block counted again (a block split, removed, the
    // whole content replaced).
    void rebuildCounts();
    void addToCount(size_t block, int delta);
    // Lines in the blocks before block.
    int countBefore(size_t block) const;
    // Each run of equal lines turned round (sorted lists).
    void reverseEqualRuns();
    // Merges other's lines in, each before the equal lines here (sorted
    // lists); other is left empty.
    void mergeIn(TRecordList &other);
    // Every entry in order, the list left empty.
    std::vector<Entry> takeEntries();
    // The entries, in the order given, as the list's whole content.
    void assign(std::vector<Entry> all);

    std::vector<Block> m_blocks;
    // Emptied blocks, their room kept for the next merge.
    std::vector<Block> m_spare;
    // The blocks' line counts as a Fenwick tree: a line added to a long list
    // changes a few sums, where the index of the first line of each block
    // after it would each change; the index of a block's first line is the
    // sum of a few.
    std::vector<int> m_counts;
    int m_count = 0;
    bool m_sorted = false;
    TDuplicates m_duplicates = TDuplicates::dupAccept;
};
