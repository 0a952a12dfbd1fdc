#include "dialogs/uFilterRecord.h"

#include "mainwindow/LanguageDispatcher.h"

using namespace Qt::StringLiterals;

TfFilterRecord *fFilterRecord = nullptr;

TfFilterRecord::TfFilterRecord(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, u"TfFilterRecord"_s);
}
