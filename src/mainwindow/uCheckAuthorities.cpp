#include "mainwindow/uCheckAuthorities.h"

#include "gui/LanguageDispatcher.h"

using namespace Qt::StringLiterals;

TFCheckAuthorities *FCheckAuthorities = nullptr;

TFCheckAuthorities::TFCheckAuthorities(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, u"TFCheckAuthorities"_s);
}
