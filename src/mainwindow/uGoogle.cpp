#include "mainwindow/uGoogle.h"

#include "gui/LanguageDispatcher.h"

using namespace Qt::StringLiterals;

TFGoogle *FGoogle = nullptr;

TFGoogle::TFGoogle(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, u"TFGoogle"_s);
}
