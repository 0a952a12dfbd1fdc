#include "dialogs/uBrowse.h"

#include "gui/LanguageDispatcher.h"

using namespace Qt::StringLiterals;

TfBrowse *fBrowse = nullptr;

TfBrowse::TfBrowse(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    // Enter in the address closes the prompt; it never reaches the field.
    connect(ui.eURL, &QLineEdit::returnPressed, this, &TfBrowse::BSurfClick);
    connect(ui.BSurf, &QPushButton::clicked, this, &TfBrowse::BSurfClick);
    TLanguageDispatcher::Instance().Register(this, u"TfBrowse"_s);
}

void TfBrowse::BSurfClick()
{
    accept();
}
