// The main window's tools that open a window of their own on the current
// record or on the main search: the duplicate check, the batch lookup and
// the headings list.

#include "mainwindow/uMain.h"

#include "dialogs/uDoubling.h"
#include "dialogs/uHLISO.h"
#include "dialogs/uHeadings.h"
#include "dialogs/uWait.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "search/uZ3950compo.h"

#include <QApplication>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

void TfMain::aDoublingExecute()
{
    if (ResultPage->ReceivedText().isEmpty()) {
        ShowMyMessage(u"???"_s);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    TfWait wait(this);
    wait.show();
    TFDoubling doubling(ForDialogs(), this);
    doubling.SetSource(RecordPage->MarcText(), ResultPage->SiteShown());
    doubling.AddTargets(RecordPage->Sites());
    doubling.SelectDefaultTarget();
    doubling.SourceLeader = RecordPage->Leader();
    QApplication::processEvents();
    doubling.BGoClick();
    doubling.BFilterClick();
    wait.close();
    if (doubling.ZDoubling.RecordList.Count() > 0) {
        QApplication::restoreOverrideCursor();
        doubling.exec();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

void TfMain::aHLISOExecute()
{
    TFHLISO lookup(ForDialogs(), this);
    lookup.exec();
}

void TfMain::Aliases1Click()
{
    TfHeadings headingsList(ForDialogs(), this);
    headingsList.exec();
}
