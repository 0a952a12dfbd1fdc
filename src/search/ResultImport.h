#pragma once

// What a window that fills a search component's result list from outside a
// search (a file import, a batch lookup) may use of the component: the list
// and its counts, the site whose profile reads the records, the record
// imports (RecordImport.h) and the events they fire. It holds the component
// and hands out nothing else of it.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

class QIODevice;
class TMarc_List;
class TRecordList;
class TZ3950;
struct TSearchSettings;
struct TSiteConnection;

class TResultImport
{
public:
    explicit TResultImport(TZ3950 &component)
        : m_z(component)
    {}

    // One line per entry: its sort key, with the entry as the line's object.
    TRecordList &RecordList();
    // The number of records found or read, and of the set they come from.
    quint32 &RecordCount();
    quint32 &SetRecordCount();
    // The site the records come from: its name, address, record syntax and
    // character set.
    TSiteConnection &Site();
    // Empties the result list and resets the query (TZ3950::Clear).
    void Clear();
    // Set to stop the search under way; cleared before one starts.
    std::atomic<bool> &Terminated();
    // The settings handed to the sites of a search (TZ3950::SearchSettings).
    TSearchSettings SearchSettings() const;

    // The component's record imports, with its record object, profile and
    // stop flag.
    void LoadFromXMLFile(const QString &res, int Limit, bool Transform);
    void LoadFromXMLFile(QIODevice &res, int Limit, bool Transform);
    void LoadFromISO2709(const QString &S, int Limit, const TMarc_List &Marc_list, bool Transform);
    void LoadFromISO2709WithNoCount(const QByteArray &res, quint32 Limit);
    QString ISO2709ToText(const QByteArray &res, quint32 Limit, int &count);

    // The component's OnDisplayRecord (an entry added) and OnGetRecordNumber
    // (the records counted) call these; empty functions remove them.
    void SetImportEvents(std::function<void()> displaying, std::function<void()> counted);

private:
    TZ3950 &m_z;
};
