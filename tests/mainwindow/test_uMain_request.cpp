// Search request files: saved and loaded with the search page's buttons
// through the window's file dialog, read at start and after a new search
// from the user's default request, and named on the command line. A file
// read and written back is the same file, lines that no window shows yet
// included.

#include "SearchWindow.h"

#include "dialogs/uFilter.h"
#include "mainwindow/RequestFiles.h"
#include "platform/ConvertError.h"
#include "search/SearchRequest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace guitest;
using searchtest::Page;

namespace {

// The user's sites: two web searches, whose items carry an image tag, and
// two Z39.50 catalogues.
const QList<searchtest::Site> kSites{
    {u"LOC"_s, 9},
    {u"W1"_s, 0, {}, u"5"_s, u"http://127.0.0.1:9/w1"_s, u"4=dc.title"_s},
    {u"W2"_s, 0, {}, u"5"_s, u"http://127.0.0.1:9/w2"_s, u"4=dc.title"_s},
    {u"BN"_s, 9},
};

// A request that sets every line, in the order of the file; Latin-1 text
// is the same bytes in Windows-1252.
const QStringList kRequest{u"Z39.50"_s,
                           u"3"_s,
                           u"852"_s,
                           u"h"_s,
                           u"b"_s,
                           u"Genève"_s,
                           u"-1"_s,
                           u"949"_s,
                           u"l"_s,
                           u"magasin"_s,
                           u"-1"_s,
                           u"MAG;SALLE"_s,
                           u"-1"_s,
                           u"35"_s,
                           u"W1;W2"_s,
                           u"Auteur (1003)"_s,
                           u"Titre (4)"_s,
                           u"1016"_s,
                           u"Lévêque"_s,
                           u"jardin"_s,
                           u""_s,
                           u"1"_s,
                           u"2"_s,
                           u"3 Egal"_s,
                           u""_s,
                           u"2 Mot"_s,
                           u"1 A droite"_s,
                           u""_s,
                           u"3"_s,
                           u"W2"_s,
                           u"dc.title"_s,
                           u"dc.creator"_s,
                           u""_s,
                           u"jardins"_s,
                           u"Corvaz"_s,
                           u""_s,
                           u"1"_s,
                           u"0"_s,
                           u"http://127.0.0.1:9/sru"_s,
                           u"-1"_s,
                           u"c"_s,
                           u"1987"_s};

QByteArray latin1Lines(const QStringList &lines)
{
    return (lines.join(u"\r\n"_s) + u"\r\n"_s).toLatin1();
}

// The lines of a file the program wrote, and whether it is UTF-8.
QStringList writtenLines(const QString &path, bool *utf8 = nullptr)
{
    QByteArray bytes = testsupport::readFile(path);
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    if (utf8)
        *utf8 = bom;
    const QString text = bom ? QString::fromUtf8(bytes.mid(3)) : QString::fromLatin1(bytes);
    QStringList lines = text.split(u"\r\n"_s);
    if (lines.value(lines.size() - 1).isEmpty())
        lines.removeLast();
    return lines;
}

// Answers the file dialog with a file (or cancels it when there is none),
// and accepts any other dialog.
ModalWatcher::Handler chooseFile(const QString &path)
{
    return [path](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (!files) {
            dialog->accept();
        } else if (path.isEmpty()) {
            files->reject();
        } else {
            files->selectFile(path);
            // Queued: a box the dialog opens in turn is answered by the
            // watcher, whose timer does not fire inside its own call.
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        }
    };
}

QString absolute(const QString &name)
{
    return QDir::current().absoluteFilePath(name);
}

class RequestFileTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        searchtest::LayOutProgramFolder(kSites);
    }
    // The user's settings name a default request.
    static void SetDefaultRequest(const QString &path)
    {
        const QString settings =
            qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Brelum/halvik4.conf"_s;
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("DefaultSearchFile=\"" + path.toUtf8() + "\"\n");
    }
    static QStringList ticked() { return fMain->SearchPage->TickedSites(); }
    static Ui::TfFilter &sortWindow() { return TestAccess::Ui(*fFilter); }
};

TEST_F(RequestFileTest, ALoadedRequestFillsTheWindowsAndIsWrittenBackByteForByte)
{
    testsupport::writeFile(u"request.src"_s, latin1Lines(kRequest));
    StartedProgram program;
    ASSERT_TRUE(program.started());
    searchtest::Tick({u"LOC"_s});
    modal().setHandler(chooseFile(absolute(u"request.src"_s)));
    Page().BLoadRequest->click();

    // The sites named, and only they; the sort window; the search page.
    EXPECT_EQ(ticked(), (QStringList{u"W1"_s, u"W2"_s}));
    EXPECT_EQ(fFilter->SortIndex(), 3);
    EXPECT_EQ(sortWindow().eConditionValue->text(), u"Genève"_s);
    EXPECT_EQ(sortWindow().MFilterLocation->toPlainText(), u"MAG\nSALLE"_s);
    EXPECT_EQ(sortWindow().eConditionValue2->text(), u"1987"_s);
    EXPECT_EQ(Page().cCrit3->currentText(), u"1016"_s);
    EXPECT_EQ(Page().eSearchString1->text(), u"Lévêque"_s);
    EXPECT_EQ(fMain->SearchPage->OperatorIndex(2), 2);
    EXPECT_EQ(Page().cbRelation->currentText(), u"3 Egal"_s);
    EXPECT_EQ(Page().cbPosition->currentText(), QString());
    EXPECT_EQ(fMain->SearchPage->ApplyOptionsTo(), 3);
    EXPECT_EQ(Page().eMaxRec->value(), 35);
    EXPECT_EQ(Page().eSRUMaxRec->value(), 35);
    EXPECT_EQ(Page().CSRUSites->currentText(), u"W2"_s);
    EXPECT_EQ(Page().eSRUSearchString2->text(), u"Corvaz"_s);
    // The filter state and the search component follow the sort window.
    EXPECT_EQ(fMain->StatusPanel(2), u"Filter/option on"_s);
    EXPECT_EQ(fMain->Z3950->SortResult, TSortType::ByZone);
    EXPECT_EQ(fMain->Z3950->SortZone, u"852$h"_s);
    EXPECT_EQ(fMain->Z3950->FilterZone, u"949$l%magasin\u00A70"_s);

    ASSERT_TRUE(Page().BsaveRequest->isEnabled());
    EXPECT_TRUE(Page().bSaveSRURequest->isEnabled());
    modal().setHandler(chooseFile(absolute(u"again.src"_s)));
    Page().BsaveRequest->click();
    EXPECT_EQ(testsupport::readFile(u"again.src"_s), latin1Lines(kRequest))
        << modal().texts().join(u'|').toStdString();
    fMain->ui.PControl->setCurrentWidget(fMain->SearchPage);
    saveScreenshot(fMain, u"search-page-request"_s);
    Page().PSearch->setCurrentWidget(Page().TabSRU);
    saveScreenshot(fMain, u"search-page-sru-request"_s);
}

TEST_F(RequestFileTest, ReadingStopsAtAValueThatIsNoNumberOrYesNo)
{
    StartedProgram program;
    ASSERT_TRUE(program.started());
    struct Case
    {
        const char *what;
        int line;
        QString value;
        QString message;
        // A control of a line before it, with its new value, and one after.
        QLineEdit *before;
        QString set;
        QLineEdit *after;
        // Every site is unticked first; line 15 ticks those it names.
        QStringList sites;
    };
    Ui::TfFilter &f = sortWindow();
    const Case cases[] = {
        {"an order that is no number",
         2,
         u"Zone"_s,
         u"'Zone' is not a valid integer value"_s,
         nullptr,
         {},
         f.eSortField,
         {}},
        {"a yes/no that is neither",
         7,
         u"oui"_s,
         u"'oui' is not a valid boolean value"_s,
         f.eConditionValue,
         u"Genève"_s,
         f.eFilterfield,
         {}},
        {"an operator that is no number",
         22,
         u"et"_s,
         u"'et' is not a valid integer value"_s,
         Page().eSearchString3,
         u"third"_s,
         sortWindow().eConditionValue2,
         {u"W1"_s, u"W2"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList lines = kRequest;
        lines[c.line - 1] = c.value;
        lines[20] = u"third"_s;
        testsupport::writeFile(u"bad.src"_s, latin1Lines(lines));
        for (QLineEdit *edit : {f.eSortField, f.eConditionValue, f.eFilterfield, f.eConditionValue2,
                                Page().eSearchString3})
            edit->setText(u"before"_s);
        searchtest::Tick({u"LOC"_s});
        const QString message = testsupport::errorOf<EConvertError>(
            [] { fMain->RequestFiles->ReadRequestFile(u"bad.src"_s); });
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(ticked(), c.sites);
        if (c.before) {
            EXPECT_EQ(c.before->text(), c.set);
        }
        EXPECT_EQ(c.after->text(), u"before"_s);
    }

    // A file that cannot be opened changes nothing.
    searchtest::Tick({u"LOC"_s});
    EXPECT_TRUE(testsupport::errorOf<EInOutError>([] {
                    fMain->RequestFiles->ReadRequestFile(u"missing.src"_s);
                }).contains(u"missing.src"_s));
    EXPECT_EQ(ticked(), QStringList{u"LOC"_s});
}

TEST_F(RequestFileTest, ShortFilesBlankSitesYesNoWordsAndLineEnds)
{
    StartedProgram program;
    ASSERT_TRUE(program.started());
    Ui::TfFilter &f = sortWindow();

    // 40 lines: the second condition of the sort is emptied.
    f.eConditionSubfield2->setText(u"x"_s);
    f.eConditionValue2->setText(u"y"_s);
    testsupport::writeFile(u"forty.src"_s, latin1Lines(kRequest.mid(0, 40)));
    fMain->RequestFiles->ReadRequestFile(u"forty.src"_s);
    EXPECT_EQ(Page().eSearchString2->text(), u"jardin"_s);
    EXPECT_TRUE(Page().cFullFormat->isChecked());
    EXPECT_TRUE(f.eConditionSubfield2->text().isEmpty());
    EXPECT_TRUE(f.eConditionValue2->text().isEmpty());

    // Site names are trimmed and must match whole; yes/no as words in any
    // case and as numbers; an empty filter state and operators of the SRU
    // page; LF alone ends a line too.
    QStringList lines = kRequest;
    lines[6] = u"TRUE"_s;
    lines[10] = u"false"_s;
    lines[12] = QString();
    lines[14] = u" W1 ; ;BN;W;Nope"_s;
    lines[36] = QString();
    lines[39] = u"7"_s;
    testsupport::writeFile(u"words.src"_s, (lines.join(u'\n') + u'\n').toLatin1());
    fMain->RequestFiles->ReadRequestFile(u"words.src"_s);
    QStringList sites = ticked();
    sites.sort();
    EXPECT_EQ(sites, (QStringList{u"BN"_s, u"W1"_s}));
    EXPECT_TRUE(f.cCallNumberSort->isChecked());
    EXPECT_FALSE(f.cNot->isChecked());
    EXPECT_FALSE(fFilter->isFiltered);
    EXPECT_EQ(fMain->SearchPage->SRUOperatorIndex(1), 0);
    EXPECT_TRUE(Page().cFullFormat->isChecked());
    EXPECT_EQ(f.eConditionValue2->text(), u"1987"_s);

    // No site: none ticked.
    lines[14] = QString();
    testsupport::writeFile(u"nosite.src"_s, latin1Lines(lines));
    fMain->RequestFiles->ReadRequestFile(u"nosite.src"_s);
    EXPECT_TRUE(ticked().isEmpty());
}

// A file the form cannot hold is refused whole, with its name and the line,
// before any window changes; a long line of sites within the limit ticks
// the sites of the list that it names.
TEST_F(RequestFileTest, ARequestTheFormCannotHoldIsRefusedAndChangesNothing)
{
    StartedProgram program;
    ASSERT_TRUE(program.started());
    Ui::TfFilter &f = sortWindow();
    searchtest::Tick({u"LOC"_s});
    Page().eSearchString1->setText(u"before"_s);
    f.MFilterLocation->setPlainText(u"MAG"_s);

    QStringList lines = kRequest;
    lines[11] = QStringList(20000, u"LOC"_s).join(u';');
    testsupport::writeFile(u"locations.src"_s, latin1Lines(lines));
    EXPECT_EQ(testsupport::errorOf<EInOutError>(
                  [] { fMain->RequestFiles->ReadRequestFile(u"locations.src"_s); }),
              u"The search request \"locations.src\" cannot be read: line 12 holds 79999 "
              u"characters, more than the 32767 a value may hold."_s);
    EXPECT_EQ(ticked(), QStringList{u"LOC"_s});
    EXPECT_EQ(Page().eSearchString1->text(), u"before"_s);
    EXPECT_EQ(f.MFilterLocation->toPlainText(), u"MAG"_s);

    // Thousands of names, two of them in the list, the last one at the end.
    QStringList names;
    for (int i = 0; i < 3000; ++i)
        names << u"Site %1"_s.arg(i);
    names.insert(1500, u"BN"_s);
    names << u"W2"_s;
    lines = kRequest;
    lines[14] = names.join(u';');
    testsupport::writeFile(u"sites.src"_s, latin1Lines(lines));
    fMain->RequestFiles->ReadRequestFile(u"sites.src"_s);
    EXPECT_EQ(ticked(), (QStringList{u"BN"_s, u"W2"_s}));
}

TEST_F(RequestFileTest, WhatIsWrittenFromTheWindows)
{
    StartedProgram program;
    ASSERT_TRUE(program.started());
    searchtest::ClearPage();
    searchtest::Tick({});
    sortWindow().MFilterLocation->setPlainText(u"MAG\nSALLE\n"_s);
    const auto write = [](const QString &name) {
        TSearchRecord request;
        request.Clear();
        fMain->RequestFiles->FormToRequest(request);
        fMain->RequestFiles->WriteRequestFile(request, name);
    };

    // No term: an SRU request; no site: an empty line; the locations on one
    // line; the file in Windows-1252.
    write(u"plain.src"_s);
    bool utf8 = true;
    QStringList lines = writtenLines(u"plain.src"_s, &utf8);
    ASSERT_EQ(lines.size(), 42);
    EXPECT_FALSE(utf8);
    EXPECT_EQ(lines[0], u"SRU"_s);
    EXPECT_EQ(lines[11], u"MAG;SALLE"_s);
    EXPECT_EQ(lines[12], u"0"_s);
    EXPECT_EQ(lines[14], QString());

    // Two sites with image tags go by their names; a term with a line break
    // stays on its line; a term Windows-1252 cannot hold makes the file
    // UTF-8, which reads back the same.
    searchtest::Tick({u"W1"_s, u"W2"_s});
    sortWindow().eFilterfield->setText(u"949"_s);
    Page().eSearchString1->setText(u"Ο κήπος"_s);
    Page().eSearchString2->setText(u"deux\nlignes"_s);
    write(u"greek.src"_s);
    lines = writtenLines(u"greek.src"_s, &utf8);
    ASSERT_EQ(lines.size(), 42);
    EXPECT_TRUE(utf8);
    EXPECT_EQ(lines[0], u"Z39.50"_s);
    EXPECT_EQ(lines[12], u"-1"_s);
    EXPECT_EQ(lines[14], u"W1;W2"_s);
    EXPECT_EQ(lines[19], u"deux lignes"_s);
    searchtest::ClearPage();
    searchtest::Tick({});
    fMain->RequestFiles->ReadRequestFile(u"greek.src"_s);
    EXPECT_EQ(Page().eSearchString1->text(), u"Ο κήπος"_s);
    EXPECT_EQ(ticked(), (QStringList{u"W1"_s, u"W2"_s}));

    // A file that cannot be made: the error box says why, nothing is left.
    modal().setHandler(chooseFile(absolute(u"no/such/folder/x.src"_s)));
    Page().BsaveRequest->click();
    ASSERT_TRUE(waitUntil([this] { return modal().seen().size() >= 2; }));
    EXPECT_TRUE(modal().sawTextContaining(u"Cannot create file"_s))
        << modal().texts().join(u'|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(u"no/such/folder/x.src"_s));
}

TEST_F(RequestFileTest, CancellingALoadStillGivesTheComponentTheSortWindowsChoices)
{
    StartedProgram program;
    ASSERT_TRUE(program.started());
    // The search page's button and the SRU page's.
    for (QPushButton *load : {Page().BLoadRequest, Page().bLoadSRUQuery}) {
        SCOPED_TRACE(load->objectName().toStdString());
        fFilter->SetSortIndex(2);
        fMain->Z3950->SortResult = TSortType::byAuthor;
        searchtest::Tick({u"LOC"_s});
        modal().setHandler(chooseFile(QString()));
        load->click();
        EXPECT_EQ(fMain->Z3950->SortResult, TSortType::byTitle);
        EXPECT_EQ(ticked(), QStringList{u"LOC"_s});
    }
}

TEST_F(RequestFileTest, TheDefaultRequestIsReadAtStartAndAfterEachNewSearch)
{
    QStringList lines = kRequest;
    lines[14] = u"BN"_s;
    testsupport::writeFile(u"default.src"_s, latin1Lines(lines));
    SetDefaultRequest(absolute(u"default.src"_s));
    StartedProgram program;
    ASSERT_TRUE(program.started());
    EXPECT_EQ(ticked(), QStringList{u"BN"_s});
    EXPECT_EQ(Page().eSearchString1->text(), u"Lévêque"_s);
    // The sort window's choices were applied.
    EXPECT_EQ(fMain->StatusPanel(2), u"Filter/option on"_s);
    EXPECT_TRUE(modal().seen().isEmpty()) << modal().texts().join(u'|').toStdString();

    searchtest::Tick({u"LOC"_s});
    Page().eSearchString1->setText(u"autre"_s);
    fMain->ui.aEmpty->trigger();
    EXPECT_EQ(ticked(), QStringList{u"BN"_s});
    EXPECT_EQ(Page().eSearchString1->text(), u"Lévêque"_s);
    EXPECT_EQ(sortWindow().eConditionValue->text(), u"Genève"_s);
}

TEST_F(RequestFileTest, ADefaultRequestThatIsMissingIsIgnored)
{
    SetDefaultRequest(absolute(u"missing.src"_s));
    StartedProgram program;
    ASSERT_TRUE(program.started());
    EXPECT_TRUE(ticked().isEmpty());
    fMain->ui.aEmpty->trigger();
    EXPECT_TRUE(modal().seen().isEmpty()) << modal().texts().join(u'|').toStdString();
}

TEST_F(RequestFileTest, ADefaultRequestThatCannotBeReadIsReportedAndStartUpGoesOn)
{
    QStringList lines = kRequest;
    lines[1] = u"Zone"_s;
    testsupport::writeFile(u"bad.src"_s, latin1Lines(lines));
    SetDefaultRequest(absolute(u"bad.src"_s));
    // The command line is read after the default request.
    StartedProgram program({u"-t"_s, u"PDF"_s});
    ASSERT_TRUE(program.started());
    EXPECT_EQ(modal().texts(), QStringList{u"'Zone' is not a valid integer value"_s});
    EXPECT_EQ(fMain->ExportFormat, u"PDF"_s);
}

TEST_F(RequestFileTest, TheCommandLineLoadsTheRequestByItsNameAsGiven)
{
    // A file name may end with a blank.
    testsupport::writeFile(u"request.src "_s, latin1Lines(kRequest));
    {
        StartedProgram program({u"-src"_s, absolute(u"request.src "_s)});
        ASSERT_TRUE(program.started());
        EXPECT_EQ(ticked(), (QStringList{u"W1"_s, u"W2"_s}));
        EXPECT_EQ(Page().eSearchString2->text(), u"jardin"_s);
        EXPECT_TRUE(modal().seen().isEmpty()) << modal().texts().join(u'|').toStdString();
    }
    QStringList lines = kRequest;
    lines[1] = u"Zone"_s;
    testsupport::writeFile(u"bad.src"_s, latin1Lines(lines));
    StartedProgram program({u"-src"_s, absolute(u"bad.src"_s)});
    ASSERT_TRUE(program.started());
    EXPECT_EQ(modal().texts(),
              QStringList{u"Export error : 'Zone' is not a valid integer value"_s});
}

} // namespace

// The file dialog completes a name as it is typed; its list goes with the
// dialog once the name is taken.
TEST_F(RequestFileTest, TheFileNameTypedLeavesNoCompletionListBehind)
{
    testsupport::writeFile(u"request.src"_s, latin1Lines(kRequest));
    testsupport::writeFile(u"request2.src"_s, latin1Lines(kRequest));
    StartedProgram program;
    ASSERT_TRUE(program.started());
    bool listShown = false;
    modal().setHandler([&](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (!files) {
            dialog->accept();
            return;
        }
        files->setDirectory(QDir::current());
        auto *edit = files->findChild<QLineEdit *>(u"fileNameEdit"_s);
        if (!edit || !edit->completer()) {
            files->reject();
            return;
        }
        // Typed as the cataloguer does: once the completion shows its list,
        // the rest of the name and Enter.
        QTest::keyClicks(edit, u"reque"_s);
        auto *poll = new QTimer(files);
        QElapsedTimer waited;
        waited.start();
        QObject::connect(poll, &QTimer::timeout, files, [&listShown, files, edit, poll, waited] {
            if (edit->completer()->popup()->isVisible()) {
                poll->stop();
                listShown = true;
                QTest::keyClicks(edit, u"st.src"_s);
                QTest::keyClick(edit, Qt::Key_Return);
            } else if (waited.hasExpired(testsupport::kHangMs)) {
                poll->stop();
                files->reject();
            }
        });
        poll->start(10);
    });
    Page().BLoadRequest->click();
    ASSERT_TRUE(listShown);
    EXPECT_EQ(Page().eSearchString1->text(), u"Lévêque"_s);
    QApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->windowType() == Qt::Popup)
            << w->metaObject()->className();
}
