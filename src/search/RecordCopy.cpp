/*
 * Keeps the edited copy of an entry's lines and a flag of unwritten cataloguer changes: Take
 * clears the flag, Change and ChangeLine set it only on a real difference, and WriteBack clears it
 * after copying.
 */
#include "search/RecordCopy.h"

#include "search/uZ3950compo.h"

bool TRecordCopy::IsEmpty() const
{
    return m_lines.isEmpty() || (m_lines.size() == 1 && m_lines.first().isEmpty());
}

void TRecordCopy::Read(const TRecord &entry)
{
    Take(entry.Lines());
}

void TRecordCopy::Take(QStringList lines)
{
    m_lines = std::move(lines);
    m_changed = false;
}

void TRecordCopy::Change(QStringList lines)
{
    // Edited lines equal to the copy's leave it unchanged.
    if (lines == m_lines)
        return;
    m_lines = std::move(lines);
    m_changed = true;
}

void TRecordCopy::ChangeLine(qsizetype index, const QString &line)
{
    if (index < 0 || index >= m_lines.size() || m_lines.at(index) == line)
        return;
    m_lines[index] = line;
    m_changed = true;
}

bool TRecordCopy::WriteBack(TRecord &entry)
{
    if (!m_changed)
        return false;
    entry.setLines(m_lines);
    m_changed = false;
    return true;
}
