/*
 * Edits the tags as plain text, one a line. Tags splits at every line break, so an empty box
 * yields one empty string and a final line break an empty last tag.
 */
#include "dialogs/uTagsToRetrieve.h"

#include "gui/LanguageDispatcher.h"

using namespace Qt::StringLiterals;

TfTagsToRetrieve::TfTagsToRetrieve(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    connect(ui.BOK, &QPushButton::clicked, this, &QDialog::accept);
    TLanguageDispatcher::Instance().Register(this, u"TfTagsToRetrieve"_s);
}

QStringList TfTagsToRetrieve::Tags() const
{
    return ui.MTags->toPlainText().split(u'\n');
}

void TfTagsToRetrieve::SetTags(const QStringList &tags)
{
    ui.MTags->setPlainText(tags.join(u'\n'));
}
