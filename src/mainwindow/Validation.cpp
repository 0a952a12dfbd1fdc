// Validation of the current record, or of every result, by the outside
// validator of the validation window.

#include "mainwindow/Validation.h"

#include "dialogs/uVericat.h"
#include "gui/LanguageDispatcher.h"
#include "mainwindow/RecordDisplay.h"
#include "mainwindow/uRecordPage.h"
#include "platform/RtlText.h"
#include "search/RecordCopy.h"
#include "search/uZ3950compo.h"

#include <QAction>
#include <QMessageBox>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace {

QString vericatText(const QString &id)
{
    // Texts of the validation window's section, by id.
    return TLanguageDispatcher::Instance().Text(u"TFVericat"_s, id);
}

} // namespace

TValidation::TValidation(TRecordPage &record, TZ3950 &z3950, const TRecordCopy &recordCopy,
                         QTabWidget &pages, QWidget &dialogParent, QAction &validate,
                         QAction &validateAll, TWindowHooks window, THooks hooks)
    : m_record(record)
    , m_z3950(z3950)
    , m_recordCopy(recordCopy)
    , m_pages(pages)
    , m_dialogParent(dialogParent)
    , m_window(std::move(window))
    , m_hooks(std::move(hooks))
{
    connect(&validate, &QAction::triggered, this,
            [this, &validate] { aValidateExecute(&validate); });
    connect(&validateAll, &QAction::triggered, this, &TValidation::aSetValidateExecute);
}

void TValidation::aValidateExecute(QObject *Sender, const std::function<void()> &then)
{
    TFVericat &vericat = *m_hooks.Vericat();
    vericat.SetCounter(u"1"_s, 28);
    // The counter is reset and an open window hidden before a new check.
    if (vericat.isVisible())
        vericat.hide();
    QString text;
    // On the record page the memo is validated and transf is set; elsewhere the record copy's
    // text, unset. Either way the text ends in the record page's MARC text, which is what the
    // validator gets.
    if (m_pages.currentWidget() == &m_record) {
        text = m_record.MarcText();
        vericat.transf = true;
    } else {
        text = m_recordCopy.Text();
        vericat.transf = false;
    }
    m_record.SetMarcText(text);
    m_record.SetSite(rtl::Trim(m_record.SiteLabel()));
    vericat.ClearGrid();
    vericat.StopValidate = false;
    // std::exchange gives the flag's old value, so outer holds only when no validation was under
    // way; a nested call then leaves the flag to the run that set it.
    const bool outer = !std::exchange(fValidating, true);
    vericat.Validate(Sender, m_record.Leader(), m_record.MarcText(), [this, then, outer](bool) {
        TFVericat &vericat = *m_hooks.Vericat();
        // Not validated puts IDS_1 in panel 1; validated without errors puts "Verif. ok..."; with
        // errors, the window opens modally and is then moved to the top left.
        if (!vericat.Validated) {
            m_window.SetStatusPanel(1, vericatText(u"IDS_1"_s));
        } else if (vericat.ErrorCount() < 1) {
            m_window.SetStatusPanel(1, u"Verif. ok..."_s);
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

void TValidation::aSetValidateExecute()
{
    TFVericat &vericat = *m_hooks.Vericat();
    const auto answer =
        QMessageBox::question(&m_dialogParent, u" Halvik"_s, m_hooks.MainText(u"IDS_116"_s),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // Yes converts each record before its validation.
    vericat.transf = answer == QMessageBox::Yes;
    // The authority check is kept and turned off for the run; ValidateFrom puts it back when the
    // run ends.
    const bool checkAuthority = m_z3950.CheckAuthority;
    m_z3950.CheckAuthority = false;
    vericat.sLog.clear();
    vericat.ClearGrid();
    vericat.move(1, 1);
    vericat.show();
    m_hooks.ShowFirstResult();
    m_pages.setCurrentWidget(&m_record);
    vericat.SetCounter(QString(), 88);
    vericat.StopValidate = false;
    fValidating = true;
    ValidateFrom(0, checkAuthority);
}

void TValidation::ValidateFrom(int i, bool checkAuthority)
{
    TFVericat &vericat = *m_hooks.Vericat();
    const int count = int(m_z3950.RecordList.Count());
    // Closing the validation window ends the run at the next record; a missing entry ends it at
    // once.
    for (; i < count && vericat.isVisible(); ++i) {
        const TRecord *entry = m_z3950.GetRecord(i);
        if (!entry)
            break;
        const QString leader = entry->Leader();
        const QString host = rtl::Trim(entry->HostName());
        const QStringList lines = entry->Lines();
        m_hooks.SetReceivedText(lines);
        m_record.SetMarcText(lines.join(u'\n'));
        m_record.SetSite(host);
        // ActiveRecord counts from 1: entry 0 is record 1.
        m_z3950.ActiveRecord = i + 1;
        m_hooks.ShowRecordNumber();
        if (vericat.transf) {
            // A record a script refuses is not the library's to validate.
            if (!m_hooks.Convert(recorddisplay::LinesAsShown(lines)))
                continue;
        }
        // The counter reads e.g. "3/40" for the third of 40 results.
        vericat.SetCounter(QString::number(i + 1) + u'/' + QString::number(count), 88);
        // The next record follows the validator's end.
        vericat.Validate(this, leader, m_record.MarcText(), [this, i, checkAuthority](bool stop) {
            if (stop)
                ValidateFrom(m_z3950.RecordList.Count(), checkAuthority);
            else
                ValidateFrom(i + 1, checkAuthority);
        });
        return;
    }
    // The authority check was off for the records shown one after the other.
    m_z3950.CheckAuthority = checkAuthority;
    vericat.SetCounter(vericat.Counter(), 3);
    vericat.raise();
    fValidating = false;
}
