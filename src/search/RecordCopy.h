#pragma once

// The current entry's record as the list page shows it and the cataloguer
// edits it: a copy of the entry's lines, read once when the entry is shown.
// The field grid, the transliteration and the enrichments change the copy;
// the entry takes the copy back only when the cataloguer changed it and it
// is saved, so that an entry only looked at keeps its text as received.

#include <QString>
#include <QStringList>

class TRecord;

class TRecordCopy
{
public:
    // The lines, one field a line.
    const QStringList &Lines() const { return m_lines; }
    // The lines as the memos show them, joined by LF.
    QString Text() const { return m_lines.join(u'\n'); }
    // No line, or one empty line: there is no record to show or save.
    bool IsEmpty() const;

    // The copy of the entry's record, unchanged.
    void Read(const TRecord &entry);
    // Lines that stand for the record without a change of the cataloguer's
    // (a record's lines put in the grid's form, an index scan's list, a
    // pasted text): the copy is unchanged.
    void Take(QStringList lines);
    // No record.
    void Clear() { Take({}); }

    // The cataloguer's edit, the lines the grid gives back: a change when
    // they differ from the copy's.
    void Change(QStringList lines);
    // One line changed in place; an index past the lines changes nothing.
    void ChangeLine(qsizetype index, const QString &line);
    // The copy differs from what was read or taken by an edit of the
    // cataloguer's that is not written back yet.
    bool Changed() const { return m_changed; }

    // The entry takes the copy's lines when the cataloguer changed them; the
    // copy is then unchanged again. True when the entry was written.
    bool WriteBack(TRecord &entry);

private:
    QStringList m_lines;
    bool m_changed = false;
};
