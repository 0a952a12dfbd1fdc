#pragma once

// Sorted text lists as the record model keeps them: case-insensitive text
// order (rtl::CompareText), optionally without lines that differ only in case.

#include <QString>
#include <QStringList>

// Sorts the lines; with dropDuplicates, of lines equal without regard to case
// only the first stays.
void SortLines(QStringList &lines, bool dropDuplicates);

// Sorts fields by their tag (the first three characters, ordinal) only:
// fields of one tag keep their order, which is data (added entries,
// subjects).
void SortLinesByTag(QStringList &lines);

// Inserts the line at its place in a sorted list unless a line equal to it
// without regard to case is there already; true when it was inserted.
bool AddSortedLine(QStringList &lines, const QString &line);
