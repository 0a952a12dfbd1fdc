#include "dialogs/uBrowse.h"

#include "gui/LanguageDispatcher.h"

using namespace Qt::StringLiterals;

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

QString TfBrowse::Address() const
{
    return ui.eURL->text();
}

bool TfBrowse::FetchIntoRecord() const
{
    return ui.cInHLV->isChecked();
}
