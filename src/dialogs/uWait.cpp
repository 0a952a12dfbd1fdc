#include "dialogs/uWait.h"

#include "gui/LanguageDispatcher.h"

using namespace Qt::StringLiterals;

TfWait::TfWait(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, u"TfWait"_s);
}
