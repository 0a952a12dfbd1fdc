#include "dialogs/uFilterRecord.h"

#include "gui/LanguageDispatcher.h"

#include <QComboBox>

using namespace Qt::StringLiterals;

TfFilterRecord *fFilterRecord = nullptr;

TfFilterRecord::TfFilterRecord(IMainWindow &mainWindow, QWidget *parent)
    : QDialog(parent)
    , fMainWindow(mainWindow)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, u"TfFilterRecord"_s);
}

void TfFilterRecord::ResetRecordFilter()
{
    for (QComboBox *facet : {ui.CFAuthor, ui.CFEdPlace, ui.CFSerie, ui.CFYear}) {
        facet->clear();
        facet->addItem(QString());
        facet->setCurrentIndex(0);
    }
    ui.CFAuthor->setEditText(QString());
    ui.CFEdPlace->setEditText(QString());
    ui.eRecContain->clear();
    if (fMainWindow.SRUSortBox().count() > 0)
        fMainWindow.SRUSortBox().setCurrentIndex(0);
}
