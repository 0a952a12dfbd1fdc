#pragma once

// The Word export: the whole result list as a Word document for printing,
// either a list (a page header with a title, a footer with the date and the
// page numbers, one paragraph a record under its author heading, the items of
// a record in a small table) or, when the main window's "MARC" box is
// ticked, one table of every record's fields. The document is saved where
// the cataloguer chooses (the documents folder is proposed) and opened with
// the desktop's application for Word documents; where there is none, the
// cataloguer is told where it was written. Shown modally by the main window
// and freed after.

#include <QDialog>

#include <functional>

#include "gui/TestAccess.h"
#include "ui_uPrintWord.h"

class IMainWindow;
class TRecordList;
enum class TSortType : quint8;

struct TWordExportOptions
{
    bool bold = true;
    bool justify = false;
    bool twoColumns = false;
    bool comeFrom = false;
    // One table of the records' fields instead of the list.
    bool marcTable = false;
    QString title;
};

// Writes a search's result list, in that order, as the export lays it out;
// false with the reason when the file cannot be written.
bool WriteWordList(const TRecordList &results, TSortType order, const TWordExportOptions &options,
                   const QString &fileName, QString *why = nullptr);

class TfPrintWord : public QDialog
{
    Q_OBJECT

public:
    explicit TfPrintWord(IMainWindow &mainWindow, QWidget *parent = nullptr);

    // The export; Enter in the title runs it too.
    void bPrintClick();
    // The document of the last export; empty before one.
    QString DocumentFile() const { return m_documentFile; }

    // The save dialog, replaceable by tests: the name chosen, starting from
    // the one proposed; empty when cancelled.
    std::function<QString(const QString &proposed)> AskSaveFileName;

private:
    friend struct TestAccess;
    Ui::TfPrintWord ui;
    // A document of the user's documents folder named after the title, not
    // yet there.
    QString proposedDocumentFile() const;

    IMainWindow &fMainWindow;
    QString m_documentFile;
};
