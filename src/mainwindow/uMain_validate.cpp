// Validation of the current record, or of every result, by the outside
// validator of the validation window.

#include "mainwindow/uMain.h"

#include "dialogs/uVericat.h"
#include "gui/LanguageDispatcher.h"
#include "mainwindow/RecordDisplay.h"
#include "mainwindow/ResultTree.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "platform/RtlText.h"
#include "search/uZ3950compo.h"

#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace {

// Looks up the text with the given id in the validation window's section of the language
// dispatcher; the status message for a record the validator did not check comes from here.
QString vericatText(const QString &id)
{
    return TLanguageDispatcher::Instance().Text(u"TFVericat"_s, id);
}

} // namespace

// Checks one record and, when the validator has finished, calls then (when set), so that callers
// can chain work after a check that ends later. The record page's text is used when that page is
// current, with transf on; otherwise the received copy is used, with transf off. Either way the
// text is written into the record page first, because the validator reads record.MarcText().
void TfMain::aValidateExecute(QObject *Sender, const std::function<void()> &then)
{
    TFVericat &vericat = *FVericat;
    vericat.SetCounter(u"1"_s, 28);
    // The batch run shows this window without a modal loop; a single check hides it and shows it
    // again, modally, only when errors are found.
    if (vericat.isVisible())
        vericat.hide();
    TRecordPage &record = *RecordPage;
    QString text;
    if (ui.PControl->currentWidget() == RecordPage) {
        text = record.MarcText();
        vericat.transf = true;
    } else {
        text = RecordCopy.Text();
        vericat.transf = false;
    }
    record.SetMarcText(text);
    record.SetSite(rtl::Trim(record.SiteLabel()));
    vericat.ClearGrid();
    vericat.StopValidate = false;
    // std::exchange sets the flag and returns its old value, so outer is true only when no
    // validation was already running. Only that outermost call clears the flag at the end, and a
    // nested call leaves it to the run that set it.
    const bool outer = !std::exchange(fValidating, true);
    vericat.Validate(Sender, record.Leader(), record.MarcText(), [this, then, outer](bool) {
        TFVericat &vericat = *FVericat;
        // Three outcomes: not validated, which gives a status message; no errors, which gives a
        // short status; or errors, which opens the window modally.
        if (!vericat.Validated) {
            SetStatusPanel(1, vericatText(u"IDS_1"_s));
        } else if (vericat.ErrorCount() < 1) {
            SetStatusPanel(1, u"Verif. ok..."_s);
        } else {
            vericat.exec();
            vericat.move(1, 1);
        }
        if (outer)
            fValidating = false;
        if (then)
            then();
    });
}

// Validates every entry of the result list in turn. The answer chooses whether each entry is
// converted by the site's scripts first (Yes is the default). The authority check is saved and
// turned off for the run; ValidateFrom puts it back. The window is shown without a modal loop, and
// its visibility is what keeps the run going, so closing it ends the run.
void TfMain::aSetValidateExecute()
{
    TFVericat &vericat = *FVericat;
    const auto answer = QMessageBox::question(this, u" Halvik"_s, MainText(u"IDS_116"_s),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    vericat.transf = answer == QMessageBox::Yes;
    const bool checkAuthority = Z3950->CheckAuthority;
    Z3950->CheckAuthority = false;
    vericat.sLog.clear();
    vericat.ClearGrid();
    vericat.move(1, 1);
    vericat.show();
    if (TResultTreeModel *model = TTWModel(); model && model->rowCount() > 0)
        TTWChange(model->index(0, 0));
    ui.PControl->setCurrentWidget(RecordPage);
    vericat.SetCounter(QString(), 88);
    vericat.StopValidate = false;
    fValidating = true;
    ValidateFrom(0, checkAuthority);
}

// Handles at most one entry per call. An entry that reaches the validator ends the call, and the
// validator's callback starts the next one. Entries refused by a script are skipped at once,
// without validation. A missing entry, a hidden window or the end of the list leads to the closing
// steps below.
void TfMain::ValidateFrom(int i, bool checkAuthority)
{
    TFVericat &vericat = *FVericat;
    TRecordPage &record = *RecordPage;
    const int count = int(Z3950->RecordList.Count());
    for (; i < count && vericat.isVisible(); ++i) {
        const TRecord *entry = Z3950->GetRecord(i);
        if (!entry)
            break;
        const QString leader = entry->Leader();
        const QString host = rtl::Trim(entry->HostName());
        const QStringList lines = entry->Lines();
        SetReceivedText(lines);
        record.SetMarcText(lines.join(u'\n'));
        record.SetSite(host);
        // ActiveRecord counts from 1: index 0 is record 1.
        Z3950->ActiveRecord = i + 1;
        ShowRecordNumber();
        if (vericat.transf) {
            ExportCanceled = false;
            TransformLines(recorddisplay::LinesAsShown(lines));
            // A record a script refuses is not the library's to validate.
            if (ExportCanceled)
                continue;
        }
        // For example i = 0 and count = 12 give "1/12".
        vericat.SetCounter(QString::number(i + 1) + u'/' + QString::number(count), 88);
        // The next record follows the validator's end.
        vericat.Validate(this, leader, record.MarcText(), [this, i, checkAuthority](bool stop) {
            // Passing the list's count makes the loop test fail at once, so a stop goes straight
            // to the closing steps.
            if (stop)
                ValidateFrom(Z3950->RecordList.Count(), checkAuthority);
            else
                ValidateFrom(i + 1, checkAuthority);
        });
        return;
    }
    // The authority check was off for the records shown one after the other.
    Z3950->CheckAuthority = checkAuthority;
    vericat.SetCounter(vericat.Counter(), 3);
    vericat.raise();
    fValidating = false;
}
