#include "dialogs/uBrowse.h"

#include "gui/LanguageDispatcher.h"

using namespace Qt::StringLiterals;

TfBrowse *fBrowse = nullptr;

TfBrowse::TfBrowse(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, u"TfBrowse"_s);
}
