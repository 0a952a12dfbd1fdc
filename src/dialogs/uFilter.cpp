#include "dialogs/uFilter.h"

#include "mainwindow/LanguageDispatcher.h"

using namespace Qt::StringLiterals;

TfFilter *fFilter = nullptr;

TfFilter::TfFilter(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, u"TfFilter"_s);
}
