// The hand-over of record files to the cataloguing client, which has no
// programming interface: its windows are brought to the front and sent the
// keys a user would type.

#include "handover/VirtuaBridge.h"

#include "handover/KeyRoutines.h"
#include "handover/VirtuaHandOver.h"
#include "platform/MessageSink.h"
#include "platform/Registry.h"
#include "platform/RtlText.h"
#include "record/uVikNotice.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kMainTitle = u"virtua"_s;
const QString kNotFound = u"Virtua window not found"_s;
const QString kOpeningUndefined = u"Virtua grid opening sequence not defined"_s;
const QString kImportingUndefined = u"Virtua grid importing sequence not defined"_s;

// The keys of a sequence of letters and digits; nullopt when another
// character is in it.
std::optional<QList<quint16>> sequenceKeys(const QString &sequence)
{
    QList<quint16> keys;
    for (const QChar c : sequence) {
        const std::optional<quint16> key = TVirtuaHandOver::KeyOf(c);
        if (!key || c == u' ')
            return std::nullopt;
        keys.append(*key);
    }
    return keys;
}

} // namespace

TVirtuaBridge::TVirtuaBridge(TVikNotice &notice, int copyDelay)
    : m_notice(notice)
    , m_copyDelay(copyDelay)
{}

WindowHandle TVirtuaBridge::GetWndExe()
{
    WindowDriver &driver = CurrentWindowDriver();
    WindowHandle window = driver.findWindow({}, kMainTitle);
    if (window == 0)
        window = TVirtuaHandOver::FindMain(driver, {});
    if (window == 0)
        ShowMessage(kNotFound);
    return window;
}

void TVirtuaBridge::WriteToVirtua(const QString &FileName)
{
    WindowDriver &driver = CurrentWindowDriver();
    const WindowHandle main = GetWndExe();
    if (main == 0)
        return;
    driver.activateWindow(main);
    const QString sequence = rtl::Trim(m_notice.VirtuaKeyCodes);
    const std::optional<QList<quint16>> keys = sequenceKeys(sequence);
    if (sequence.isEmpty() || !keys) {
        ShowMessage(kOpeningUndefined);
        return;
    }
    driver.activateWindow(main);
    driver.pause(m_copyDelay);

    TVirtuaHandOver handOver(driver, main);
    if (!handOver.typeSequence(*keys, m_copyDelay, kOpeningUndefined))
        return;
    driver.processEvents();
    driver.pause(m_copyDelay);
    // Without the client's dialog in sight, the name comes from the
    // clipboard, where the caller put it.
    if (!SetWindowEditText(m_notice.VirtuaEditionWndName, FileName)) {
        if (!handOver.paste(kOpeningUndefined))
            return;
        driver.processEvents();
        driver.pause(m_copyDelay);
    }
    driver.pause(m_copyDelay);
    handOver.enter(kOpeningUndefined);
}

bool TVirtuaBridge::ReadFromVirtua()
{
    WindowDriver &driver = CurrentWindowDriver();
    const WindowHandle main = GetWndExe();
    if (main == 0)
        return false;
    const QString sequence = rtl::Trim(m_notice.VirtuaKeyCodesImport);
    if (sequence.isEmpty()) {
        ShowMessage(kImportingUndefined);
        return false;
    }
    const std::optional<QList<quint16>> keys = sequenceKeys(sequence);
    if (!keys) {
        ShowMessage(kOpeningUndefined);
        return false;
    }

    driver.activateWindow(main);
    const WindowHandle mainForm = TVirtuaHandOver::FindMain(driver, {});
    driver.pause(200);
    if (mainForm == 0) {
        ShowMessage(kNotFound);
        return false;
    }
    driver.activateWindow(mainForm);

    WindowHandle editor = TVirtuaHandOver::FindEditor(driver, {});
    driver.pause(200);
    if (editor == 0) {
        editor = TVirtuaHandOver::FindEditor(driver, {});
        driver.pause(200);
    }
    if (editor != 0)
        driver.activateWindow(editor);
    driver.pause(300);
    driver.processEvents();

    TVirtuaHandOver handOver(driver, main);
    if (!handOver.typeSequence(*keys, 100, kOpeningUndefined))
        return false;
    driver.processEvents();
    driver.pause(m_copyDelay);
    if (!handOver.paste(kOpeningUndefined))
        return false;
    driver.processEvents();
    driver.pause(m_copyDelay);
    return handOver.enter(kOpeningUndefined);
}

QString TVirtuaBridge::CheckVirtuaLanguage()
{
    QString LanguageName;
    {
        TRegistry reg;
        if (reg.OpenKeyReadOnly(u"\\Software\\VTLS, Inc\\VTLS Virtua\\Language"_s))
            LanguageName = reg.ReadString(u"LanguageName"_s);
    }
    if (LanguageName.isEmpty())
        return LanguageName;

    QString from = u"Editeur MARC"_s;
    QString to = u"MARC Editor"_s;
    if (rtl::Contains(LanguageName, u"French"_s)) {
        m_notice.VirtuaKeyCodes = u"FOE"_s;
        m_notice.VirtuaKeyCodesImport = u"FS"_s;
        std::swap(from, to);
    } else if (rtl::Contains(LanguageName, u"German"_s)) {
        m_notice.VirtuaKeyCodes = u"DAB"_s;
        m_notice.VirtuaKeyCodesImport = u"DH"_s;
    } else if (rtl::Contains(LanguageName, u"English"_s)) {
        m_notice.VirtuaKeyCodes = u"FRE"_s;
        m_notice.VirtuaKeyCodesImport = u"FS"_s;
    }
    for (QString *title :
         {&m_notice.VirtuaWndName, &m_notice.VirtuaLocalWndName, &m_notice.VirtuaEditionWndName})
        *title = rtl::StringReplace(*title, from, to, rtl::ReplaceFirst);
    return LanguageName;
}
