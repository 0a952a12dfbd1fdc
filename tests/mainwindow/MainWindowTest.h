#pragma once

// The program's windows made for one test and destroyed after it (the main
// window is not shown, so that its start-up steps do not run), results put
// into the main component's list, and answers to modal dialogs.

#include "GuiTestSupport.h"

#include "dialogs/uFilterRecord.h"
#include "mainwindow/Halvik.h"
#include "mainwindow/ResultTree.h"
#include "mainwindow/ResultTreePanel.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "platform/RtlText.h"
#include "search/uZ3950compo.h"
#include "support/ResultEntries.h"
#include "support/TestSupport.h"

#include <QInputDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>

namespace guitest {

using namespace Qt::StringLiterals;

// The answer to a modal dialog: the button of that text in a message box;
// in an input box the text given and OK, or Cancel when none is given.
inline ModalWatcher::Handler answer(const QString &button, std::optional<QString> input = {})
{
    return [button, input](QDialog *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == button) {
                    b->click();
                    return;
                }
            }
            box->close();
        } else if (auto *ask = qobject_cast<QInputDialog *>(dialog)) {
            if (input) {
                ask->setTextValue(*input);
                ask->accept();
            } else {
                ask->reject();
            }
        } else {
            dialog->reject();
        }
    };
}

using testsupport::addRecord;

// The leader of a printed book, which most entries made by hand carry.
inline const QString kBook = u"00000nam a2200000 i 4500"_s;

// Shows the main window and lets its first showing's start-up end, so that a
// test's own steps and dialogs come after it. In a test folder the start-up
// reports the missing settings file: such messages are closed.
inline bool showAndFinishStartUp(TfMain &main)
{
    ModalWatcher startup([](QDialog *dialog) { dialog->reject(); });
    main.show();
    return testsupport::waitUntil([&] { return main.StartupDone(); });
}

// An entry made by hand, for the fields a search would not give.
inline TRecord &addEntry(TZ3950 &z, const QString &sort, const QString &author, const QString &isbd,
                         const QString &leader = {}, const QString &marc = {})
{
    auto entry = std::make_unique<TRecord>();
    entry->setSort(sort);
    entry->setAuthor(author);
    entry->setISBD(isbd);
    entry->setLeader(leader);
    entry->setMARC(marc.isEmpty() ? u"001 "_s + sort + u"\r\n245 10 $a "_s + isbd + u"\r\n"_s
                                  : marc);
    entry->setHostName(u"DEMO"_s);
    TRecord &kept = *entry;
    z.RecordList.AddObject(sort, std::move(entry));
    return kept;
}

// A profile table of one site, "OVRA" in MARC 21: the site an import and the
// JSON page choose at first.
inline void giveOvraProfile(TZ3950 &z)
{
    z.Notice->CfgTable()->SetXMLData(
        u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA>"
        "<FIELDS><FIELD attrname=\"HOSTNAME\" fieldtype=\"string.uni\" WIDTH=\"40\"/>"
        "<FIELD attrname=\"FORMAT\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS><PARAMS/>"
        "</METADATA><ROWDATA><ROW HOSTNAME=\"OVRA\" FORMAT=\"1\"/></ROWDATA></DATAPACKET>"_s);
}

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateTestForms();
        main = fMain;
        main->resize(1150, 780);
        z = main->Z3950.get();
        z->Clear();
        z->DisplayOptions.insert(TZones::oTitle);
        z->DisplayOptions.insert(TZones::oAuthor);
    }
    void TearDown() override { DestroyTestForms(); }

    TResultTreeView *tree() const
    {
        return PageWidget<TResultTreeView>(main->ResultPage, u"TTW"_s);
    }
    TResultTreeModel *model() const { return main->ResultTree->TTWModel(); }
    TResultPage &list() const { return *main->ResultPage; }
    Ui::TRecordPage &record() const { return TestAccess::Ui(*main->RecordPage); }
    TMyRec &dataOf(const QModelIndex &node) const { return *model()->Data(node); }
    TRecord &entryOf(const QModelIndex &node) const { return *model()->Entry(node); }
    QString textOf(const QModelIndex &node) const { return node.data().toString(); }
    QModelIndex current() const { return tree()->currentIndex(); }
    // Cell text of the field grid.
    QString cell(int row, int column) const
    {
        const QTableWidgetItem *item =
            PageWidget<QTableWidget>(&list(), u"SG"_s)->item(row, column);
        return item ? item->text() : QString();
    }

    TfMain *main = nullptr;
    TZ3950 *z = nullptr;
};

} // namespace guitest
