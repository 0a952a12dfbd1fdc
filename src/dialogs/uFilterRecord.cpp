#include "dialogs/uFilterRecord.h"

#include "mainwindow/LanguageDispatcher.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uSearchPage.h"

using namespace Qt::StringLiterals;

TfFilterRecord *fFilterRecord = nullptr;

TfFilterRecord::TfFilterRecord(QWidget *parent)
    : QDialog(parent)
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
    if (fMain && fMain->SearchPage && fMain->SearchPage->ui.cbSRUSort->count() > 0)
        fMain->SearchPage->ui.cbSRUSort->setCurrentIndex(0);
}
