#include "dialogs/uVericat.h"

#include "gui/LanguageDispatcher.h"

using namespace Qt::StringLiterals;

TFVericat *FVericat = nullptr;

TFVericat::TFVericat(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, u"TFVericat"_s);
}
