#include "dialogs/uImportDlg.h"

#include "gui/LanguageDispatcher.h"

using namespace Qt::StringLiterals;

TfImportDLG *fImportDLG = nullptr;

TfImportDLG::TfImportDLG(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, u"TfImportDLG"_s);
}
