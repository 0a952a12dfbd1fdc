/*
 * Runs a connection test over the Z39.50 sites of the program's settings on a TConnectionTest
 * worker and shows the outcome in two text boxes. TestClick checks that the program folder can be
 * written, reads the settings, adds the sites to the list box and starts the worker. The worker's
 * callbacks then tick connected sites and record errors, and OnDone leads to Finish, which
 * restores the window and reports. fTriedSites and fFailedSites are shared between TestClick, the
 * failure callback and Finish.
 */
#include "dialogs/uTestPorts.h"

#include "gui/LanguageDispatcher.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "record/uVikNotice.h"
#include "search/ProfileTable.h"

#include <QApplication>
#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

TfTestPorts::TfTestPorts(IMainWindow &mainWindow, QWidget *parent)
    : QDialog(parent)
    , fMainWindow(mainWindow)
{
    ui.setupUi(this);
    CDSTemp.DeclareFields(ProfileTableFields());
    CDSTemp.SetTrimTrailingBlanks(true);
    CDSTemp.CreateDataSet();
    connect(ui.bTest, &QPushButton::clicked, this, &TfTestPorts::TestClick);
    // The index is the site's row in the list box; a row that is not there is not ticked.
    fTest.OnConnected = [this](int index, const QString &line) {
        ui.mConnected->appendPlainText(line);
        if (QListWidgetItem *item = ui.lbSites->item(index))
            item->setCheckState(Qt::Checked);
    };
    // Each failure adds its line and its reason, translated when the test itself gave it.
    fTest.OnFailed = [this](int, const QString &line, const QString &error) {
        ++fFailedSites;
        ui.mErrors->appendPlainText(line);
        ui.mErrors->appendPlainText(Text(u"IDS_5602"_s) + LocalError(error));
    };
    fTest.OnDone = [this] { Finish(); };
    TLanguageDispatcher::Instance().Register(this, u"TfTestPorts"_s);
}

TfTestPorts::~TfTestPorts()
{
    // The worker is told to stop and waited for, so no callback reaches the window once it is
    // gone. A cursor left by an unfinished run is restored.
    fTest.Terminated = true;
    fTest.Wait();
    if (fCursorSet)
        QApplication::restoreOverrideCursor();
}

QString TfTestPorts::Text(const QString &id)
{
    return TLanguageDispatcher::Instance().Text(u"TfTestPorts"_s, id);
}

QString TfTestPorts::LocalError(const QString &error)
{
    // The errors the test itself gives, in the user's language; a server's
    // own diagnostic stays as the server wrote it.
    if (error == u"Connect failed"_s)
        return Text(u"IDS_5603"_s);
    if (error == u"Site not found"_s)
        return Text(u"IDS_5604"_s);
    return error;
}

QString TfTestPorts::TestIniName()
{
    return QDir(program::Folder()).filePath(u"testcon.ini"_s);
}

void TfTestPorts::TestClick()
{
    // A second click during a run does nothing.
    if (fTest.Running())
        return;
    ui.mConnected->clear();
    ui.mErrors->clear();
    for (int i = 0; i < ui.lbSites->count(); ++i)
        ui.lbSites->item(i)->setCheckState(Qt::Unchecked);

    // The right to write in the program folder, tried with a copy of the
    // ini, which holds the proxy password: the owner's only, like the ini.
    const QString iniName = TVikNotice::GetIniFile(u".ini"_s);
    const QString copy = TestIniName();
    // QFile::copy does not overwrite, so an earlier copy is removed first. A failed copy or a
    // failed permission change is reported as the folder not being writable.
    QFile::remove(copy);
    if (!QFile::copy(iniName, copy) ||
        !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner)) {
        ShowMessage(u"Vous n'avez pas les droits d'écriture dans le répertoire "_s +
                    program::Folder());
        return;
    }

    // The program's own ini and settings; the site profiles are those the
    // program loaded.
    TConnectionTestRequest request;
    QStringList siteList;
    try {
        // Errors in the settings come as exceptions and end the test with their message.
        siteList = TConnectionTest::ReadProgramSettings(iniName, CDSTemp, request);
    } catch (const std::exception &e) {
        ShowMessage(QString::fromLocal8Bit(e.what()));
        return;
    }
    request.ProfileTable = *fMainWindow.RecordObject().CfgTable();

    TClientDataSet &table = request.ProfileTable;
    QStringList listed;
    for (int i = 0; i < ui.lbSites->count(); ++i)
        listed << ui.lbSites->item(i)->text();
    if (table.Active()) {
        // A profile is added only when it has a name and a Z39.50 host, the settings list it and
        // the box does not hold it yet, all compared without regard to case. Sites already in the
        // box stay and are tested too.
        for (table.First(); !table.Eof(); table.Next()) {
            const QString name = table.FieldByName(u"HOSTNAME"_s).AsString();
            if (name.isEmpty() || table.FieldByName(u"Z3950HOST"_s).AsString().isEmpty() ||
                !siteList.contains(name, Qt::CaseInsensitive) ||
                listed.contains(name, Qt::CaseInsensitive))
                continue;
            auto *item = new QListWidgetItem(name, ui.lbSites);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            listed << name;
        }
    }
    request.Sites = listed;
    fFailedSites = 0;
    // Every site in the box counts as tried.
    fTriedSites = int(listed.size());

    QApplication::setOverrideCursor(Qt::WaitCursor);
    fCursorSet = true;
    // The button stays disabled until Finish.
    ui.bTest->setEnabled(false);
    fTest.Start(std::move(request));
}

void TfTestPorts::Finish()
{
    if (fCursorSet) {
        QApplication::restoreOverrideCursor();
        fCursorSet = false;
    }
    ui.bTest->setEnabled(true);
    // The success message comes only when no site failed; otherwise the message gets the failed
    // and tried counts, for example "2" and "7".
    if (fFailedSites == 0) {
        ShowMessage(Text(u"IDS_5601"_s));
        return;
    }
    ShowMessage(Text(u"IDS_1"_s).arg(QString::number(fFailedSites), QString::number(fTriedSites)));
}
