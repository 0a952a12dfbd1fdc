/*
 * A modal chooser: OK accepts it, and ExportType gives 1 when rType_1 is checked and 0 otherwise.
 */
#include "dialogs/uExportBy.h"

#include "gui/LanguageDispatcher.h"

using namespace Qt::StringLiterals;

TfExportBy::TfExportBy(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    connect(ui.BOk, &QPushButton::clicked, this, &QDialog::accept);
    TLanguageDispatcher::Instance().Register(this, u"TfExportBy"_s);
}

int TfExportBy::ExportType() const
{
    return ui.rType_1->isChecked() ? 1 : 0;
}
