/*
 * Checks ISBNs written one to a line in M1 and lists the failing lines in M2. The list can be
 * filled from the result list's records, each record adding its ISBNs. Any edit of M1 clears M2
 * and enables Apply only while M1 has text, so M2 never shows results for text that has since
 * changed.
 */
#include "dialogs/uISBNCheck.h"

#include "dialogs/IMainWindow.h"
#include "gui/LanguageDispatcher.h"
#include "platform/ConvertError.h"
#include "platform/RtlText.h"
#include "record/nubUtils.h"
#include "search/uZ3950compo_recordlist.h"

using namespace Qt::StringLiterals;

TFISBN::TFISBN(IMainWindow &mainWindow, QWidget *parent)
    : QDialog(parent)
    , fMainWindow(mainWindow)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, u"TFISBN"_s);
    connect(ui.M1, &QPlainTextEdit::textChanged, this, [this] {
        ui.bApply->setEnabled(!ui.M1->toPlainText().isEmpty());
        // What it lists is of the lines checked last: other lines, no list.
        ui.M2->clear();
    });
    connect(ui.BGetFromResult, &QPushButton::clicked, this, &TFISBN::BGetFromResultClick);
    connect(ui.bApply, &QPushButton::clicked, this, &TFISBN::bApplyClick);
    connect(ui.BClose, &QPushButton::clicked, this, &QDialog::close);
}

void TFISBN::showEvent(QShowEvent *event)
{
    // Worked out again at each showing, because the result list may have been filled or emptied
    // since the last one.
    ui.BGetFromResult->setEnabled(!fMainWindow.Results().IsEmpty());
    QDialog::showEvent(event);
}

void TFISBN::BGetFromResultClick()
{
    const TRecordList &results = fMainWindow.Results();
    QStringList isbns;
    const int count = results.Count();
    for (int i = 0; i < count; ++i)
        if (const TRecord *entry = results.Objects(i))
            isbns += ISBNsOfRecord(entry->Lines());
    ui.M1->setPlainText(isbns.join(u'\n'));
}

void TFISBN::bApplyClick()
{
    QStringList invalid;
    const QStringList lines = ui.M1->toPlainText().split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString isbn = rtl::Trim(lines.at(n));
        if (isbn.isEmpty())
            continue;
        // Numbers count every line, blank ones too, from 1: with an empty first line, an ISBN on
        // the second line is listed as "2 : …".
        const QString number = QString::number(n + 1) + u" : "_s;
        try {
            if (!ValidateISBN(isbn).valid)
                invalid << number + isbn;
        } catch (const EConvertError &e) {
            invalid << number + e.message();
        }
    }
    ui.M2->setPlainText(invalid.join(u'\n'));
    // The text chosen depends only on whether any line was listed: IDS_5601 when none was,
    // IDS_5602 otherwise.
    fMainWindow.ShowMyMessage(TLanguageDispatcher::Instance().Text(
        u"TFISBN"_s, invalid.isEmpty() ? u"IDS_5601"_s : u"IDS_5602"_s));
}
