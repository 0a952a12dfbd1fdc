// The .xlsx writer read back by openpyxl: what an Excel cell cannot hold is
// replaced or cut, rows past the sheet's last are left out, and the caller
// is told how many of each.

#include "platform/XlsxWriter.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// The cells openpyxl reads, "row,column" (1-based) to text, and the sheet's
// last row.
struct ReadBack
{
    // True whenever python3 exited with 0; output that is no JSON object then reads as no cells
    // and a maxRow of 0.
    bool ok = false;
    // Whatever python3 wrote on stderr, kept for the failure message even on success.
    QString error;
    QHash<QString, QString> cells;
    int maxRow = 0;
};

// Runs the script through python3 with the file as its only argument and turns its JSON into a
// ReadBack; a failed run shows as ok false with stderr in error.
ReadBack readWithOpenpyxl(const QString &file)
{
    const QString script = uR"(import json, sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
# The cells the file holds, without walking a million empty rows.
cells = {"%d,%d" % key: str(cell.value) for key, cell in sheet._cells.items()
         if cell.value is not None}
print(json.dumps({"cells": cells, "maxRow": sheet.max_row}))
)"_s;
    const ProgramResult run = runProgram(u"/usr/bin/python3"_s, {u"-c"_s, script, file});
    ReadBack read;
    read.error = QString::fromUtf8(run.err);
    if (run.exitCode != 0)
        return read;
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    const QJsonObject cells = json.value(u"cells"_s).toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it)
        read.cells.insert(it.key(), it.value().toString());
    read.maxRow = json.value(u"maxRow"_s).toInt();
    read.ok = true;
    return read;
}

class XlsxWriter : public ::testing::Test
{
protected:
    // A missing openpyxl counts as a failure, not a skip; a fatal failure in SetUp keeps the test
    // body from running.
    void SetUp() override
    {
        const ProgramResult probe =
            runProgram(u"/usr/bin/python3"_s, {u"-c"_s, u"import openpyxl"_s});
        if (probe.exitCode != 0)
            FAIL() << "python3-openpyxl is missing: " << probe.err.toStdString();
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(XlsxWriter, CharactersACellCannotHoldAreReplacedAndCounted)
{
    // U+1F600 is two UTF-16 code units; a valid pair is no lone surrogate and is neither replaced
    // nor counted.
    const QString pair = u"\U0001F600"_s; // a pair of surrogates, kept
    const struct
    {
        QString given;
        QString read;
        int replaced;
    } cases[] = {
        {u"a\uFFFEb"_s, u"a\uFFFDb"_s, 1},
        {u"x\uFFFFy\uFFFF"_s, u"x\uFFFDy\uFFFD"_s, 2},
        {u"n"_s + QChar(0) + u"ul"_s, u"n\uFFFDul"_s, 1},
        {u"bell\u0007 and form\u000C"_s, u"bell\uFFFD and form\uFFFD"_s, 2},
        {u"lone "_s + QChar(0xD800) + u" high"_s, u"lone \uFFFD high"_s, 1},
        {u"tab\tline\nemoji "_s + pair, u"tab\tline\nemoji "_s + pair, 0},
    };
    QList<QStringList> rows;
    // The expected total is the sum over the cases: 1 + 2 + 1 + 2 + 1 + 0 = 7.
    int replaced = 0;
    for (const auto &c : cases) {
        rows << QStringList{c.given};
        replaced += c.replaced;
    }
    const QString file = dir.filePath(u"chars.xlsx"_s);
    QString error;
    xlsx::TableChanges changes;
    ASSERT_TRUE(xlsx::WriteTable(file, {u"Caption"_s}, rows, &error, &changes))
        << error.toStdString();
    EXPECT_EQ(changes.replacedCharacters, replaced);
    EXPECT_EQ(changes.cutCells, 0);
    EXPECT_EQ(changes.rowsLeftOut, 0);
    const ReadBack read = readWithOpenpyxl(file);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    for (qsizetype r = 0; r < qsizetype(std::size(cases)); ++r) {
        SCOPED_TRACE(r);
        // Row 1 holds the header "Caption", so case r sits on row r + 2; the first case is read
        // from cell "2,1".
        EXPECT_EQ(read.cells.value(u"%1,1"_s.arg(r + 2)), cases[r].read);
    }
}

TEST_F(XlsxWriter, ALongCellIsCutAndRowsPastTheLastAreLeftOut)
{
    const qsizetype last = xlsx::kMaxRows - 1; // data rows below the header
    // last + 3 rows: indices 0 to last - 1 fill sheet rows 2 to kMaxRows. Index last would be row
    // kMaxRows + 1, index last + 1 stays an empty list, and index last + 2 is past the end as
    // well.
    QList<QStringList> rows(last + 3);
    rows[0] = {QString(40000, u'a'), QString(xlsx::kMaxCellLength, u'b')};
    // A pair across the limit is not split.
    rows[1] = {QString(xlsx::kMaxCellLength - 1, u'c') + u"\U0001F600"_s};
    rows[last - 1] = {u"the last row"_s};
    rows[last] = {u"past"_s};
    rows[last + 2] = {u"further"_s};
    const QString file = dir.filePath(u"big.xlsx"_s);
    QString error;
    xlsx::TableChanges changes;
    ASSERT_TRUE(xlsx::WriteTable(file, {u"A"_s, u"B"_s}, rows, &error, &changes))
        << error.toStdString();
    // The two cut cells are the 40000 a's and the c's cell, which is kMaxCellLength + 1 code units
    // with its pair. The b's cell has exactly the limit and stays whole.
    EXPECT_EQ(changes.cutCells, 2);
    EXPECT_EQ(changes.rowsLeftOut, 2); // the empty row between is no loss
    EXPECT_EQ(changes.replacedCharacters, 0);
    const ReadBack read = readWithOpenpyxl(file);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_EQ(read.cells.value(u"2,1"_s), QString(xlsx::kMaxCellLength, u'a'));
    EXPECT_EQ(read.cells.value(u"2,2"_s), QString(xlsx::kMaxCellLength, u'b'));
    // Dropping the whole pair leaves kMaxCellLength - 1 code units, one fewer than the limit.
    EXPECT_EQ(read.cells.value(u"3,1"_s), QString(xlsx::kMaxCellLength - 1, u'c'));
    EXPECT_EQ(read.cells.value(u"%1,1"_s.arg(xlsx::kMaxRows)), u"the last row"_s);
    EXPECT_EQ(read.maxRow, xlsx::kMaxRows);
    // Six cells: the headers A and B on row 1, the three cells of rows 2 and 3, and the last row.
    // The empty rows in between hold none.
    EXPECT_EQ(read.cells.size(), 6);
}
