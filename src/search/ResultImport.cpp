/*
 * Each method forwards to the TZ3950 component given to the constructor. The accessors hand back
 * references to its own list, counts, site and stop flag, so whatever a caller writes through them
 * changes the component itself. The imports pass their arguments through unchanged.
 * SetImportEvents turns plain functions into the component's two notify events.
 */
#include "search/ResultImport.h"

#include "search/uZ3950compo.h"

TRecordList &TResultImport::RecordList()
{
    return m_z.RecordList;
}

quint32 &TResultImport::RecordCount()
{
    return m_z.RecordCount;
}

quint32 &TResultImport::SetRecordCount()
{
    return m_z.SetRecordCount;
}

TSiteConnection &TResultImport::Site()
{
    return m_z.SiteConnection();
}

void TResultImport::Clear()
{
    m_z.Clear();
}

std::atomic<bool> &TResultImport::Terminated()
{
    return m_z.Terminated;
}

TSearchSettings TResultImport::SearchSettings() const
{
    return m_z.SearchSettings();
}

void TResultImport::LoadFromXMLFile(const QString &res, int Limit, bool Transform)
{
    m_z.LoadFromXMLFile(res, Limit, Transform);
}

void TResultImport::LoadFromXMLFile(QIODevice &res, int Limit, bool Transform)
{
    m_z.LoadFromXMLFile(res, Limit, Transform);
}

void TResultImport::LoadFromISO2709(const QString &S, int Limit, const TMarc_List &Marc_list,
                                    bool Transform)
{
    m_z.LoadFromISO2709(S, Limit, Marc_list, Transform);
}

void TResultImport::LoadFromISO2709WithNoCount(const QByteArray &res, quint32 Limit)
{
    m_z.LoadFromISO2709WithNoCount(res, Limit);
}

QString TResultImport::ISO2709ToText(const QByteArray &res, quint32 Limit, int &count)
{
    return m_z.ISO2709ToText(res, Limit, count);
}

void TResultImport::SetImportEvents(std::function<void()> displaying, std::function<void()> counted)
{
    // The wrapper ignores the component pointer the event passes. An empty function gives an empty
    // TNotifyEvent, so assigning it replaces any earlier handler with no handler at all.
    const auto event = [](std::function<void()> f) {
        return f ? TNotifyEvent([f = std::move(f)](TZ3950 *) { f(); }) : TNotifyEvent();
    };
    m_z.OnDisplayRecord = event(std::move(displaying));
    m_z.OnGetRecordNumber = event(std::move(counted));
}
