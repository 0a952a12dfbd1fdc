// The commands on the result list: the basket, deleting an entry, the
// identifiers to the clipboard, the index of the group headings, the current
// record saved as an ISO 2709 file, and the list sorted again by the sort
// window.

#include "MainWindowTest.h"

#include "dialogs/uExportDLG.h"
#include "dialogs/uFilter.h"
#include "dialogs/uPrintWord.h"
#include "gui/GuiMessageSink.h"
#include "gui/ShellOpen.h"
#include "mainwindow/ResultActions.h"
#include "support/MarcRecords.h"

#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>

using namespace Qt::StringLiterals;
using namespace guitest;

namespace {

// Builds the three field lines of a book record: the 001 identifier, a 100 author with first
// indicator 1 and subfield a, and a 245 title with indicators 1 and 0.
QStringList book(const QString &id, const QString &author, const QString &title)
{
    return {u"001 "_s + id, u"100 1  $a "_s + author, u"245 10 $a "_s + title};
}

// Answers the save dialog with a file (cancels it without one), and its
// question whether to replace a file with yes.
ModalWatcher::Handler saveAs(const QString &path)
{
    // The checks run in this order so that a replace question raised over the file dialog is
    // answered yes before anything else. Any other dialog that is not a file dialog is rejected,
    // and a file dialog is cancelled when the path is empty.
    return [path](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (box && box->button(QMessageBox::Yes)) {
            box->button(QMessageBox::Yes)->click();
        } else if (!files) {
            dialog->reject();
        } else if (path.isEmpty()) {
            files->reject();
        } else {
            // Typed as the cataloguer types it: the dialog does not take a
            // selected name into a line that has the focus.
            files->setDirectory(QFileInfo(path).absolutePath());
            // The folder and the bare file name are set separately, and the name goes into the
            // dialog's name line, found by its object name.
            files->findChild<QLineEdit *>(u"fileNameEdit"_s)->setText(QFileInfo(path).fileName());
            // Queued, so that accept runs from the event loop after this handler has returned
            // rather than inside it.
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        }
    };
}

class ResultActions : public MainWindowTest
{
protected:
    // Each test starts from an empty basket and the same three books, shown by author: Aubert (C),
    // Corvaz (A), Salvadé (B), hence the list order C, A, B.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        main->ResultActions->aEmptyCaddyExecute();
        search({{u"A"_s, u"Corvaz, Nils"_s, u"Le jardin"_s},
                {u"B"_s, u"Salvadé, Thaïs"_s, u"La ville"_s},
                {u"C"_s, u"Aubert, Jean"_s, u"Voyages"_s}});
    }
    // The results of a search: the list replaced and shown.
    void search(const QList<std::array<QString, 3>> &books)
    {
        // Cleared first, so that the new books replace the list rather than being added to it.
        z->Clear();
        for (const auto &[id, author, title] : books)
            addRecord(*z, book(id, author, title), kBook, title);
        // The tree is rebuilt from the record list, so the shown nodes and focus() see the new
        // search.
        main->ResultTree->ShowGrid();
    }
    // The 001s of the list, in list order.
    QStringList ids() const
    {
        QStringList out;
        for (int i = 0; i < z->RecordList.Count(); ++i)
            out << z->GetRecord(i)->BibID();
        return out;
    }
    // The node of an entry becomes the focused one.
    void focus(const QString &id)
    {
        // Walks the nodes in display order and takes only a node without children, so that an
        // entry is focused rather than a group heading of the same record. FAIL fails the test and
        // returns from this helper only.
        for (QModelIndex node = model()->FirstNode(); node.isValid();
             node = model()->NextNode(node))
            if (model()->Entry(node)->BibID() == id && model()->rowCount(node) == 0) {
                tree()->setCurrentIndex(node);
                return;
            }
        FAIL() << "no node for " << id.toStdString();
    }
    QString basketCaption() const
    {
        // Reads the text of the basket menu's first action, or an empty string when the menu has
        // none, so that a missing caption fails the comparison instead of dereferencing null.
        return main->ResultActions->mBInfo->actions().value(0)
                   ? main->ResultActions->mBInfo->actions().value(0)->text()
                   : QString();
    }
};

} // namespace

TEST_F(ResultActions, TheBasketAndTheListsCommands)
{
    // Each case holds an action, the 001s expected in the list afterwards, the basket count, and
    // the messages the action must report.
    const struct
    {
        const char *name;
        std::function<void()> act;
        QStringList list;
        int basket;
        QStringList messages;
    } cases[] = {
        {"add without a focused node",
         [this] {
             // An invalid index leaves no node focused, so the add only reports the message and
             // the basket stays at 0.
             tree()->setCurrentIndex({});
             main->ResultActions->aAddToCaddyExecute();
         },
         {u"C"_s, u"A"_s, u"B"_s},
         0,
         {u"Veuillez sélectionner une notice"_s}},
        {"the same entry added twice",
         [this] {
             focus(u"B"_s);
             main->ui.aAddToCaddy->trigger();
             // The basket takes the same entry twice: the count goes to 2.
             main->ui.aAddToCaddy->trigger();
         },
         {u"C"_s, u"A"_s, u"B"_s},
         2,
         {}},
        {"the basket shown after a new search replaces that search",
         [this] {
             focus(u"B"_s);
             main->ResultActions->aAddToCaddyExecute();
             focus(u"C"_s);
             main->ResultActions->aAddToCaddyExecute();
             // A new search replaces the list; showing the basket then lists C before B although B
             // was added first, because the basket is shown in author order too.
             search({{u"X"_s, u"Morel, Luc"_s, u"Autre"_s}});
             main->ui.aDisplayCaddy->trigger();
         },
         {u"C"_s, u"B"_s},
         2,
         {}},
        {"the basket emptied",
         [this] {
             focus(u"A"_s);
             main->ResultActions->aAddToCaddyExecute();
             // Emptying clears the basket only; the result list keeps all three entries.
             main->ui.aEmptyCaddy->trigger();
         },
         {u"C"_s, u"A"_s, u"B"_s},
         0,
         {}},
        {"an entry deleted",
         [this] {
             focus(u"A"_s);
             // Deletes the focused entry A from the list, leaving C and B.
             main->ui.aDeleteRecord->trigger();
         },
         {u"C"_s, u"B"_s},
         0,
         {}},
        {"delete without a focused node",
         [this] {
             tree()->setCurrentIndex({});
             // Without focus, deleting changes nothing and reports no message.
             main->ResultActions->aDeleteRecordExecute();
         },
         {u"C"_s, u"A"_s, u"B"_s},
         0,
         {}},
        {"001 BibID -> clipboard",
         [this] {
             // Preset, so the test can tell whether the clipboard was overwritten.
             QApplication::clipboard()->setText(u"earlier"_s);
             main->ResultActions->a001Execute();
             // The identifiers are joined by newlines in list order, with no trailing newline.
             EXPECT_EQ(QApplication::clipboard()->text(), u"C\nA\nB"_s);
         },
         {u"C"_s, u"A"_s, u"B"_s},
         0,
         {u"ok"_s}},
        {"001 BibID -> clipboard on an empty list",
         [this] {
             search({});
             QApplication::clipboard()->setText(u"earlier"_s);
             main->ResultActions->a001Execute();
             // On an empty list the clipboard keeps its earlier text, yet "ok" is still reported.
             EXPECT_EQ(QApplication::clipboard()->text(), u"earlier"_s);
         },
         {},
         0,
         {u"ok"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new sink for each case, so only that case's messages are recorded.
        testsupport::RecordingMessageSink messages;
        c.act();
        // Lets queued updates of the actions and captions land before they are checked.
        QApplication::processEvents();
        EXPECT_EQ(ids(), c.list);
        EXPECT_EQ(main->Z_CADDY->RecordList.Count(), c.basket);
        // The same caption is expected in the basket menu and in the fourth status panel; for a
        // basket of 2 it reads "2 notice(s)".
        const QString caption = QString::number(c.basket) + u" notice(s)"_s;
        EXPECT_EQ(basketCaption(), caption);
        EXPECT_EQ(main->StatusPanel(3), caption);
        // Showing and emptying the basket are enabled only while it holds at least one record.
        EXPECT_EQ(main->ui.aDisplayCaddy->isEnabled(), c.basket > 0);
        EXPECT_EQ(main->ui.aEmptyCaddy->isEnabled(), c.basket > 0);
        // The add action shows an empty basket or a filled one.
        const QImage picture(c.basket > 0 ? u":/images/basket-full.png"_s
                                          : u":/images/basket-empty.png"_s);
        ASSERT_FALSE(picture.isNull());
        // The icon is rendered at the picture's size and both images are converted to one format,
        // so that only their pixels are compared.
        const QImage shown = main->ui.aAddToCaddy->icon().pixmap(picture.size()).toImage();
        EXPECT_TRUE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
                    picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        EXPECT_EQ(messages.messages(), c.messages);
        // The next case starts from the same windows as this one did.
        TearDown();
        SetUp();
    }
}

TEST_F(ResultActions, TheIndexHoldsTheGroupHeadingsSortedOnceEach)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(u"index.txt"_s);
    QList<QUrl> opened;
    // URLs handed to the shell are recorded instead of opened; the guard removes the handler when
    // the test ends.
    SetShellOpenHandler([&](const QUrl &url) { opened << url; });
    const auto restore = qScopeGuard([] { SetShellOpenHandler({}); });

    // Headings as received: blanks around them, a TAB inside, the same
    // heading twice, a small letter first, and one entry alone.
    const QStringList headings{u"  Corvaz, Nils "_s, u"Salvad\u00e9,\tTha\u00efs"_s,
                               u"Corvaz, Nils"_s, u"de Gaulle, Charles"_s, u"Aubert, Jean"_s};
    z->Clear();
    int n = 0;
    // Each heading gets two entries, which makes it a group heading; entry 9 stands alone under
    // its own heading.
    for (const QString &heading : headings) {
        const QString id = QString::number(++n);
        addEntry(*z, id, heading, u"Titre "_s + id);
        addEntry(*z, id + u"b"_s, heading, u"Autre "_s + id);
    }
    addEntry(*z, u"9"_s, u"Seul, Paul"_s, u"Unique"_s);
    main->ResultTree->ShowGrid();
    {
        // A cancelled save dialog is the only window shown, and it writes and opens nothing.
        ModalWatcher modal(saveAs({}));
        main->ResultActions->aCreateIndexExecute();
        EXPECT_EQ(modal.texts(), QStringList{u"Index creation"_s});
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(opened.isEmpty());

    {
        ModalWatcher modal(saveAs(path));
        main->ui.aCreateIndex->trigger();
    }
    QStringList trimmed;
    // The expected headings lose their TAB and outer blanks: "Salvadé,\tThaïs" becomes
    // "Salvadé,Thaïs", and the two Corvaz lines become identical.
    for (const QString &heading : headings)
        trimmed << QString(heading).remove(u'\t').trimmed();
    trimmed << u"Seul, Paul"_s;
    // The order and the duplicates of the record model's sorted lists: case
    // does not count.
    const testsupport::ProgramResult sorted =
        testsupport::runProgram(u"env"_s, {u"LC_ALL=C"_s, u"sort"_s, u"-f"_s, u"-u"_s},
                                (trimmed.join(u'\n') + u'\n').toUtf8());
    ASSERT_EQ(sorted.exitCode, 0);
    // The index must match byte for byte, the final newline included.
    EXPECT_EQ(QString::fromUtf8(testsupport::readFile(path)), QString::fromUtf8(sorted.out));
    // The written index is handed to the shell exactly once.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(path)});

    // Without author groups the file is written empty.
    z->DisplayOptions.remove(TZones::oAuthor);
    main->ResultTree->ShowGrid();
    {
        ModalWatcher modal(saveAs(path));
        main->ResultActions->aCreateIndexExecute();
    }
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(testsupport::readFile(path), QByteArray());

    // Without nodes nothing is asked.
    z->Clear();
    main->ResultTree->ShowGrid();
    ModalWatcher modal(saveAs(path));
    // With no nodes, the command returns before any dialog appears.
    main->ResultActions->aCreateIndexExecute();
    QApplication::processEvents();
    EXPECT_TRUE(modal.texts().isEmpty());
}

TEST_F(ResultActions, TheSavedRecordIsTheRecordAsYazMarcdumpReadsIt)
{
    // FAIL ends the test here when the dump program cannot be found.
    if (!testsupport::haveProgram(u"yaz-marcdump"_s))
        FAIL() << "yaz-marcdump is not installed (scripts/setup-deps)";
    QTemporaryDir folder;
    const QString path = folder.filePath(u"record.rec"_s);
    // The field values carry non-ASCII letters, so the character encoding of the written file is
    // checked as well.
    const QStringList fields{u"001 K1"_s, u"008 991231s1999    sz            000 0 fre d"_s,
                             u"100 1  $a Keller, Gottfried"_s,
                             u"245 10 $a Der gr\u00fcne Heinrich $b roman"_s,
                             u"260    $a Z\u00fcrich $c 1999"_s};
    z->Clear();
    addRecord(*z, fields, kBook, u"Der gr\u00fcne Heinrich"_s);
    main->ResultTree->ShowGrid();
    // The shown record's copy must hold exactly these lines, since the save writes that copy.
    ASSERT_EQ(main->RecordCopy.Lines(), fields);

    {
        testsupport::RecordingMessageSink messages;
        ModalWatcher modal(saveAs(path));
        main->ui.aCopyRecord->trigger();
        // A successful save reports no message; any that appear are printed with the failure.
        EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join(u' ').toStdString();
    }
    EXPECT_FALSE(record().AdvTP->isHidden());
    const testsupport::ProgramResult dump = testsupport::runProgram(
        u"yaz-marcdump"_s, {u"-f"_s, u"utf8"_s, u"-t"_s, u"utf8"_s, u"-o"_s, u"line"_s, path});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    QStringList lines = QString::fromUtf8(dump.out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    const QString leader = lines.takeFirst();
    // The UTF-8 flag is set.
    EXPECT_EQ(leader.mid(9, 1), u"a"_s);
    EXPECT_EQ(lines, fields);
    const QByteArray written = testsupport::readFile(path);
    // An ISO 2709 record ends with the record terminator byte 0x1D.
    EXPECT_TRUE(written.endsWith('\x1d'));

    // A target that cannot be written, and a record that cannot be made:
    // each is said, and no file is left half-written.
    const struct
    {
        const char *name;
        QString target;
        QStringList lines;
    } failures[] = {
        // Root may write anywhere but there.
        {"a folder where no file can be made", u"/sys/halvik-record.rec"_s, fields},
        {"a line without a tag", path, {u"001 K1"_s, u"zz"_s}},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        // Take replaces the lines of the record copy that the next save writes.
        main->RecordCopy.Take(f.lines);
        testsupport::RecordingMessageSink messages;
        ModalWatcher modal(saveAs(f.target));
        main->ResultActions->aCopyRecordExecute();
        // Each failure reports exactly one message.
        EXPECT_EQ(messages.messages().size(), 1);
        // The earlier file stays as it was byte for byte, even when the failing save aims at the
        // same path.
        EXPECT_EQ(testsupport::readFile(path), written);
        EXPECT_TRUE(QFileInfo(folder.path()).isDir());
    }
    // Only the first record file remains, so no partial or temporary file is left in the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{u"record.rec"_s});

    // Cancelled: nothing written.
    QFile::remove(path);
    main->RecordCopy.Take(fields);
    ModalWatcher modal(saveAs({}));
    main->ResultActions->aCopyRecordExecute();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ResultActions, NewSortKeepsTheBasketAndShowsTheNewOrder)
{
    // Entries A and B are put in the basket before sorting, to show that the sort leaves the
    // basket alone.
    focus(u"A"_s);
    main->ResultActions->aAddToCaddyExecute();
    focus(u"B"_s);
    main->ResultActions->aAddToCaddyExecute();
    ASSERT_EQ(main->Z_CADDY->RecordList.Count(), 2);

    fFilter->show();
    ASSERT_TRUE(TestAccess::Ui(*fFilter).BNewSort->isEnabled());
    // Chooses title as the sort key before the new sort is run.
    fFilter->SetSortIndex(int(TSortType::byTitle));
    TestAccess::Ui(*fFilter).BNewSort->click();
    // Running the sort also hides the sort window.
    EXPECT_FALSE(fFilter->isVisible());
    // By title: La ville, Le jardin, Voyages.
    EXPECT_EQ(ids(), (QStringList{u"B"_s, u"A"_s, u"C"_s}));
    // After a sort by title, the first top-level node shows the title "La ville".
    EXPECT_EQ(textOf(model()->index(0, 0)), u"La ville"_s);
    EXPECT_EQ(main->Z_CADDY->RecordList.Count(), 2);
    EXPECT_EQ(basketCaption(), u"2 notice(s)"_s);

    auto *basket = main->findChild<QToolButton *>(u"bCaddy"_s);
    ASSERT_TRUE(basket);
    // Opens the basket menu just below the button, at its bottom-left corner mapped to screen
    // coordinates.
    main->ResultActions->mBInfo->popup(basket->mapToGlobal(QPoint(0, basket->height())));
    saveScreenshot(main->ResultActions->mBInfo, u"basket-menu-items"_s);
    // The menu is a window of its own: the picture puts the button, with its
    // filled basket, above it.
    const QPixmap button = basket->grab();
    const QPixmap menu = main->ResultActions->mBInfo->grab();
    // Wide enough for the wider of the two and tall enough for both stacked; filled with white
    // because a new QImage's pixels are not initialised.
    QImage both(std::max(button.width(), menu.width()), button.height() + menu.height(),
                QImage::Format_ARGB32);
    both.fill(Qt::white);
    {
        // The painter is destroyed at the end of this block, so painting has ended before the
        // image is saved.
        QPainter painter(&both);
        painter.drawPixmap(0, 0, button);
        painter.drawPixmap(0, button.height(), menu);
    }
    // Saved under the screenshot folder given by HALVIK_SCREENSHOTS.
    EXPECT_TRUE(both.save(QStringLiteral(HALVIK_SCREENSHOTS "/basket-menu.png")));
    main->ResultActions->mBInfo->hide();

    // Nothing shown: nothing to sort.
    z->Clear();
    main->ResultTree->ShowGrid();
    fFilter->show();
    // With an empty list, the new-sort button is disabled.
    EXPECT_FALSE(TestAccess::Ui(*fFilter).BNewSort->isEnabled());
    fFilter->close();
}

// "Supprimer les doubles" on the result page: the later entries of one site
// and 001 go, and the rebuilt tree is collapsed, so that one click on
// "Expand" opens it again.
TEST_F(ResultActions, RemoveDuplicatesLeavesACollapsedTree)
{
    z->Clear();
    // Adds an entry with the given sort key, author and host; its 001 line is written only when
    // bibId is not empty, with fields separated by CRLF.
    const auto entry = [&](const QString &sort, const QString &author, const QString &host,
                           const QString &bibId) {
        TRecord &rec = addEntry(*z, sort, author, sort, kBook,
                                (bibId.isEmpty() ? QString() : u"001 "_s + bibId + u"\r\n"_s) +
                                    u"245 10 $a "_s + sort + u"\r\n"_s);
        rec.setHostName(host);
        rec.setBibID(bibId);
    };
    // Expected outcome: b repeats a's host and 001 and goes, while c stays on another host. d and
    // e have no 001 and both stay. g repeats f's host and 001 under another author and goes.
    entry(u"a"_s, u"Corvaz, Nils"_s, u"ONE"_s, u"1"_s);
    entry(u"b"_s, u"Corvaz, Nils"_s, u"ONE"_s, u"1"_s);
    entry(u"c"_s, u"Corvaz, Nils"_s, u"TWO"_s, u"1"_s);
    entry(u"d"_s, u"Salvadé, Thaïs"_s, u"ONE"_s, QString());
    entry(u"e"_s, u"Salvadé, Thaïs"_s, u"ONE"_s, QString());
    entry(u"f"_s, u"Salvadé, Thaïs"_s, u"ONE"_s, u"2"_s);
    entry(u"g"_s, u"Aubert, Jean"_s, u"ONE"_s, u"2"_s);
    main->ResultTree->ShowGrid();
    ASSERT_TRUE(PageWidget<QPushButton>(&list(), u"BDouble"_s)->isEnabled());
    // Expanded first, so the test can show that removing duplicates collapses the tree again.
    PageWidget<QPushButton>(&list(), u"BDeploy"_s)->click();
    ASSERT_TRUE(main->TTWExpanded);

    PageWidget<QPushButton>(&list(), u"BDouble"_s)->click();

    QStringList kept;
    for (int i = 0; i < z->RecordList.Count(); ++i)
        kept << z->RecordList.Strings(i);
    EXPECT_EQ(kept, (QStringList{u"a"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s}));
    EXPECT_FALSE(main->TTWExpanded);
    // The first group opens to show the current entry; the others are shut.
    const QModelIndex salvade = model()->index(1, 0);
    ASSERT_EQ(model()->rowCount(salvade), 3);
    EXPECT_FALSE(tree()->isExpanded(salvade));
    PageWidget<QPushButton>(&list(), u"BDeploy"_s)->click();
    EXPECT_TRUE(tree()->isExpanded(salvade));
    saveScreenshot(main, u"duplicates-removed"_s);

    // Nothing left to compare: the button is off.
    z->Clear();
    main->ResultTree->ShowGrid();
    // With an empty list, the duplicates button is disabled.
    EXPECT_FALSE(PageWidget<QPushButton>(&list(), u"BDouble"_s)->isEnabled());
}

// The print and Word launchers open their windows on the list as it stands:
// the report's preview, the field grid's preview, and the Word export, whose
// table form follows the "MARC" box.
TEST_F(ResultActions, PrintAndWordOpenTheirWindowsOnTheList)
{
    QList<QUrl> opened;
    SetShellOpenHandler([&](const QUrl &url) { opened << url; });
    const auto restore = qScopeGuard([] { SetShellOpenHandler({}); });
    // Focuses the first row, so the launchers have a current entry.
    PageWidget<TResultTreeView>(&list(), u"TTW"_s)
        ->setCurrentIndex(main->ResultTree->TTWModel()->index(0, 0));
    int gridPages = 0;
    {
        // Every dialog is rejected; only the record preview has its page count read and a
        // screenshot taken.
        ModalWatcher modal([&](QDialog *dialog) {
            if (auto *view = dialog->findChild<QPrintPreviewWidget *>();
                view && dialog->objectName() == u"PrintRecordPreview"_s) {
                // The grid fitted to one page.
                gridPages = view->pageCount();
                saveScreenshot(dialog, u"print_record_preview"_s);
            }
            dialog->reject();
        });
        // The report launcher and the record print action open their windows in this order: the
        // report window titled "Impression", then the grid preview.
        PageWidget<QToolButton>(&list(), u"BPrint"_s)->click();
        main->ui.aPrintRecord->trigger();
        ASSERT_EQ(modal.seen().size(), 2);
        EXPECT_EQ(modal.seen().at(0).name, u"fPrint"_s);
        EXPECT_EQ(modal.seen().at(0).text, u"Impression"_s);
        EXPECT_EQ(modal.seen().at(1).name, u"PrintRecordPreview"_s);
    }
    EXPECT_EQ(gridPages, 1);
    // Ticked before the Word export, whose table form depends on this box.
    PageWidget<QCheckBox>(&list(), u"CMarc"_s)->setChecked(true);
    {
        ModalWatcher modal([](QDialog *dialog) {
            if (auto *word = qobject_cast<TfPrintWord *>(dialog)) {
                // Saved under the name the window proposes, as a cataloguer
                // who accepts it.
                word->AskSaveFileName = [](const QString &proposed) { return proposed; };
                TestAccess::Ui(*word).bPrint->click();
            } else
                dialog->reject();
        });
        PageWidget<QToolButton>(&list(), u"BWord"_s)->click();
        EXPECT_EQ(modal.texts(), QStringList{u"Export dans Word"_s});
    }
    // The Word export hands exactly one file, the document, to the shell.
    ASSERT_EQ(opened.size(), 1);
    // A Word document is a zip archive; Python prints the XML of its main part so its text can be
    // searched.
    const auto document = testsupport::runProgram(
        u"/usr/bin/python3"_s,
        {u"-c"_s,
         u"import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('word/document.xml').decode())"_s,
         opened.first().toLocalFile()});
    ASSERT_EQ(document.exitCode, 0) << document.err.toStdString();
    // The first and third record markers, one author and one title must all appear in the
    // document.
    for (const char *expected : {"# RECORD: 1 #", "# RECORD: 3 #", "Corvaz, Nils", "Voyages"})
        EXPECT_TRUE(document.out.contains(expected)) << expected;
}

TEST_F(ResultActions, ExportWritesTheListAndTheUnattendedRunClosesTheWindow)
{
    QList<QUrl> opened;
    SetShellOpenHandler([&](const QUrl &url) { opened << url; });
    // Also turns unattended mode off again, since the command-line export below switches it on.
    const auto restore = qScopeGuard([] {
        SetShellOpenHandler({});
        TGuiMessageSink::SetUnattended(false);
    });
    // The first showing's start-up runs here, away from the export.
    ASSERT_TRUE(showAndFinishStartUp(*main));
    // The export is written to the current directory.
    const QString file = QDir::current().absoluteFilePath(u"list.mrc"_s);
    {
        ModalWatcher modal([&](QDialog *dialog) {
            if (auto *exporter = qobject_cast<TfExportDLG *>(dialog)) {
                TestAccess::Ui(*exporter).RFormatUtf8->setChecked(true);
                // Queued, so the click runs once the export window's own event loop is going; the
                // click raises the save dialog, which the else branch answers with the file path.
                QMetaObject::invokeMethod(
                    exporter,
                    [exporter] {
                        TestAccess::Ui(*exporter).BExport->click();
                        exporter->close();
                    },
                    Qt::QueuedConnection);
            } else {
                saveAs(file)(dialog);
            }
        });
        PageWidget<QToolButton>(&list(), u"BExport"_s)->click();
        ASSERT_FALSE(modal.seen().isEmpty());
        // The export window's title begins with a space.
        EXPECT_EQ(modal.seen().first().text, u" Export"_s);
    }
    // After the window closes, the main window no longer holds a pointer to it.
    EXPECT_EQ(main->fExportDLG, nullptr);
    const auto dump = testsupport::runProgram(u"yaz-marcdump"_s, {u"-o"_s, u"line"_s, file});
    // All three listed records are in the exported file.
    EXPECT_EQ(testsupport::lineFormRecords(dump.out).size(), 3u) << dump.err.toStdString();

    // The command line's export: the style sheet's output beside the sheet,
    // nothing shown, and the window closed.
    QDir().mkpath(u"sheets"_s);
    const QString sheet = QDir::current().absoluteFilePath(u"sheets/list.xsl"_s);
    testsupport::writeFile(sheet, testsupport::readData(u"export/list_html.xsl"_s));
    // These settings make the save action take the unattended export path, using the style sheet
    // and XML format.
    main->forAutoExport = true;
    main->StyleSheetForAutoExport = sheet;
    main->ExportFormat = u"XML"_s;
    main->ui.ASave2709->trigger();
    EXPECT_TRUE(main->AutoExportWritten);
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(TGuiMessageSink::Unattended());
    // The style sheet's output lands beside the sheet under a List_ prefix, and exactly one such
    // file is expected.
    const QStringList html = QDir(u"sheets"_s).entryList({u"List_*.html"_s});
    ASSERT_EQ(html.size(), 1);
    EXPECT_TRUE(testsupport::readFile(u"sheets/"_s + html.first()).contains("Voyages"));
    // The unattended run hands nothing to the shell.
    EXPECT_TRUE(opened.isEmpty());
}
