#pragma once

// A string list whose lines may each own an object, as the record model keeps
// its parts (an author line with its TAuthor). The list frees its objects.

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

template <class T>
class OwnedStringList
{
public:
    struct Entry
    {
        QString line;
        std::unique_ptr<T> object;
    };

    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    const QString &line(int index) const { return m_entries.at(index).line; }
    void setLine(int index, const QString &line) { m_entries.at(index).line = line; }
    T *object(int index) const { return m_entries.at(index).object.get(); }

    // Appends a line with its object and returns its index.
    int add(const QString &line, std::unique_ptr<T> object = {})
    {
        m_entries.push_back(Entry{line, std::move(object)});
        return count() - 1;
    }
    void insert(int index, const QString &line, std::unique_ptr<T> object = {})
    {
        m_entries.insert(m_entries.begin() + index, Entry{line, std::move(object)});
    }
    void removeAt(int index) { m_entries.erase(m_entries.begin() + index); }
    void clear() { m_entries.clear(); }

    // 0-based index of the first entry whose line equals text, -1 when none.
    int indexOf(const QString &text) const
    {
        for (int i = 0; i < count(); ++i)
            if (m_entries[i].line == text)
                return i;
        return -1;
    }

    QStringList lines() const
    {
        QStringList result;
        result.reserve(count());
        for (const Entry &e : m_entries)
            result.append(e.line);
        return result;
    }

    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<Entry> m_entries;
};
