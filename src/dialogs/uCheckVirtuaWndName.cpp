/*
 * Runs the first-use dialog, in which the cataloguer picks the client and validator folders and a
 * library site from a tree. showEvent fills the fields in a fixed order: the previous version's
 * registry key, then the main window's values for fields still empty, then the site list from the
 * configuration server or the program folder. The folder buttons write each choice into the
 * settings at once. done and closeEvent both go through MayClose, and done then runs FormClose,
 * which stores the choices in the settings and the user's registry key.
 */
#include "dialogs/uCheckVirtuaWndName.h"

#include "gui/LanguageDispatcher.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/RtlText.h"
#include "record/uVikNotice.h"
#include "search/ConfigFileDownload.h"
#include "search/ConfigUpdate.h"
#include "search/SearchSettings.h"
#include "search/UserSettingsKey.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>

using namespace Qt::StringLiterals;

namespace {

// Serves both as the language section of the texts and as the name the dialog registers under.
const QString kFirstUseWindow = u"TfCheckVirtuaWndName"_s;
// Appended to a configuration server address, or looked up in the program folder.
const QString kSiteListFile = u"library_symbols.txt"_s;

// E.g. "C:/Vtls" gives "C:/Vtls/"; a folder already ending in '/' is kept as is.
QString folderWithSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

TfCheckVirtuaWndName::TfCheckVirtuaWndName(IMainWindow &main, QWidget *parent)
    : QDialog(parent)
    , m_main(main)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, kFirstUseWindow);
    connect(ui.BClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui.Button1, &QToolButton::clicked, this, &TfCheckVirtuaWndName::Button1Click);
    connect(ui.Button2, &QToolButton::clicked, this, &TfCheckVirtuaWndName::Button2Click);
    connect(ui.Button3, &QToolButton::clicked, this, &TfCheckVirtuaWndName::Button3Click);
    connect(ui.TW, &QTreeWidget::itemClicked, this, [this] { TWClick(); });
    // Ticked, the client's folders do not matter.
    connect(ui.cNotVirtua, &QCheckBox::toggled, this,
            [this](bool notUsed) { ui.gVirtua->setEnabled(!notUsed); });
}

QString TfCheckVirtuaWndName::PreviousKey()
{
    return u"\\Software\\Brelum\\Halvik3"_s;
}

QString TfCheckVirtuaWndName::Text(const QString &id, const QString &fallback) const
{
    const QString text = TLanguageDispatcher::Instance().Text(kFirstUseWindow, id);
    return text.isEmpty() ? fallback : text;
}

void TfCheckVirtuaWndName::showEvent(QShowEvent *event)
{
    TProgramSettings &z = m_main.Settings();
    TVikNotice &notice = m_main.RecordObject();
    // 1. The previous version's folders; without its key, what the main
    // window preset stays.
    {
        // When the key opens, its values replace whatever the caller preset, even empty ones,
        // which step 3 then fills.
        TRegistry previous;
        if (previous.OpenKeyReadOnly(PreviousKey())) {
            ui.eDir->setText(previous.ReadString(u"VirtuaDirectory"_s));
            ui.eDirVericat->setText(previous.ReadString(u"VericatFilesDirectory"_s));
        }
    }
    // 2.
    ui.gSelectSite->show();
    // Set on here, so only an empty CfgURL skips the download below.
    z.CheckNewCfgFiles = true;
    // 3.
    if (ui.eDir->text().isEmpty())
        ui.eDir->setText(notice.VirtuaDirectory);
    // Fields still empty fall back to the search component's and the settings' folders.
    if (ui.eDirVericat->text().isEmpty())
        ui.eDirVericat->setText(z.VericatFilesDirectory);
    ui.eVericat->setText(z.VericatDirectory);
    ui.lSitecode->setText(z.SiteCode);
    ui.lSiteName->setText(z.SiteName);
    // 4. Without the client's folder, "not used" stays ticked.
    const bool present = !ui.eDir->text().isEmpty();
    ui.cNotVirtua->setChecked(!present);
    ui.gVirtua->setEnabled(present);
    // 5. The configuration server's list when it gives one, else the file.
    QString fetched;
    // The wait cursor is pushed only inside this branch, so it is restored only there.
    if (z.CheckNewCfgFiles && !z.CfgURL.isEmpty()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // CfgURL is tried first, then CfgURL2; the first call that throws no EHTTPError ends the
        // loop, even if its answer is empty, and each failure goes to the log.
        for (const QString &address : {z.CfgURL, z.CfgURL2}) {
            if (address.isEmpty())
                continue;
            try {
                fetched = m_main.ConfigUpdate().GetHTTPData(address + kSiteListFile, false);
                break;
            } catch (const EHTTPError &e) {
                m_main.WriteLog(e.message());
            }
        }
        // 6.
        QApplication::restoreOverrideCursor();
    }
    // An empty or whitespace-only answer makes ListOvraSites read the local file instead.
    ListOvraSites(rtl::Trim(fetched).isEmpty() ? QString() : fetched);
    QDialog::showEvent(event);
}

void TfCheckVirtuaWndName::ListOvraSites(const QString &text)
{
    QString lines = text;
    if (lines.isEmpty()) {
        QFile file(QDir(program::Folder()).filePath(kSiteListFile));
        if (!file.open(QIODevice::ReadOnly)) {
            // The tree is left as it was, because it is cleared only after a list has been read.
            ShowMessage(u"File library_symbols.txt missing. Please contact OVRA+"_s);
            return;
        }
        lines = QString::fromUtf8(file.readAll());
    }
    ui.TW->clear();
    QTreeWidgetItem *group = nullptr;
    QString groupName;
    for (const QString &line : rtl::SplitListText(lines)) {
        // Lines with fewer than three tab-separated fields are skipped.
        const QStringList fields = line.split(u'\t');
        if (fields.size() < 3)
            continue;
        // A group node starts whenever the first field differs from the previous line's, so a
        // group name that comes back after another group gets a second node.
        if (!group || fields.at(0) != groupName) {
            groupName = fields.at(0);
            group = new QTreeWidgetItem(ui.TW, {groupName});
        }
        // E.g. "North TAB City Library TAB ABC" gives the child "ABC City Library" under "North".
        new QTreeWidgetItem(group, {fields.at(2) + u' ' + fields.at(1)});
    }
}

void TfCheckVirtuaWndName::TWClick()
{
    const QTreeWidgetItem *item = ui.TW->currentItem();
    // Only a site is a choice; its group's name is not a code.
    if (!item || !item->parent())
        return;
    const QString text = item->text(0);
    const qsizetype blank = text.indexOf(u' ');
    // The code label keeps the blank ("ABC "), which the trim below drops; text without a blank
    // becomes the whole code with an empty name, and MayClose then refuses to close.
    ui.lSitecode->setText(blank < 0 ? text : text.left(blank + 1));
    ui.lSiteName->setText(blank < 0 ? QString() : text.mid(blank + 1));
    TProgramSettings &settings = m_main.Settings();
    settings.SiteCode = rtl::Trim(ui.lSitecode->text());
    settings.SiteName = rtl::Trim(ui.lSiteName->text());
}

QString TfCheckVirtuaWndName::ChosenFolder(const QString &start)
{
    return QFileDialog::getExistingDirectory(this, Text(u"IDS_6"_s, u"Répertoire de \\Vtls"_s),
                                             start);
}

void TfCheckVirtuaWndName::Button1Click()
{
    const QString folder = ChosenFolder(ui.eDir->text());
    if (folder.isEmpty())
        return;
    // Dir is set only by this button.
    Dir = folder;
    ui.eDir->setText(Dir);
    // The validation folder follows the client folder, e.g. "C:/Vtls" gives
    // "C:/Vtls/catalog/validate/".
    ui.eDirVericat->setText(folderWithSlash(Dir) + u"catalog/validate/"_s);
    // Written at once, not only when the window closes.
    m_main.RecordObject().VirtuaDirectory = Dir;
    m_main.Settings().VericatFilesDirectory = ui.eDirVericat->text();
}

void TfCheckVirtuaWndName::Button2Click()
{
    const QString folder = ChosenFolder(ui.eDirVericat->text());
    if (folder.isEmpty())
        return;
    ui.eDirVericat->setText(folderWithSlash(folder));
    m_main.Settings().VericatFilesDirectory = ui.eDirVericat->text();
}

void TfCheckVirtuaWndName::Button3Click()
{
    const QString folder = ChosenFolder(ui.eVericat->text());
    if (folder.isEmpty())
        return;
    ui.eVericat->setText(folderWithSlash(folder));
    m_main.Settings().VericatDirectory = ui.eVericat->text();
}

bool TfCheckVirtuaWndName::MayClose()
{
    // A chosen site fills both labels.
    if (!ui.lSitecode->text().isEmpty() && !ui.lSiteName->text().isEmpty())
        return true;
    // Without a site list there is nothing to choose: the window still
    // closes, after the message of the missing list.
    if (ui.TW->topLevelItemCount() == 0)
        return true;
    // ShowMyMessage takes HTML, so the plain text is escaped.
    m_main.ShowMyMessage(
        Text(u"IDS_8"_s, u"Vous devez sélectionner votre site et votre version"_s).toHtmlEscaped());
    return false;
}

void TfCheckVirtuaWndName::closeEvent(QCloseEvent *event)
{
    if (!MayClose()) {
        // Ignoring the event keeps the window open.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfCheckVirtuaWndName::done(int result)
{
    // Returning without calling the base keeps the dialog open, so BClose's accept is refused the
    // same way.
    if (!MayClose())
        return;
    // The choices are stored before the base ends the dialog's event loop.
    FormClose();
    QDialog::done(result);
}

void TfCheckVirtuaWndName::FormClose()
{
    TProgramSettings &settings = m_main.Settings();
    TVikNotice &notice = m_main.RecordObject();
    // The settings in memory are set before the registry is opened, so they stay set even when the
    // key cannot be opened.
    settings.SiteName = rtl::Trim(ui.lSiteName->text());
    settings.SiteCode = rtl::Trim(ui.lSitecode->text());
    settings.VericatFilesDirectory = ui.eDirVericat->text();
    settings.VericatDirectory = ui.eVericat->text();
    // When the client is marked as not used, its language is set to "French".
    if (ui.cNotVirtua->isChecked())
        notice.VirtuaLanguage = u"French"_s;
    TRegistry reg;
    try {
        // The key is created if it is missing; if it cannot be opened, nothing is written and no
        // message is shown.
        if (!reg.OpenKey(QString::fromUtf16(kUserSettingsKey), true))
            return;
        // Written as true, like the flag showEvent sets.
        reg.WriteBool(u"CheckNewCfgFiles"_s, true);
        reg.WriteString(u"VirtuaWndName"_s, notice.VirtuaWndName);
        reg.WriteString(u"VirtuaLocalWndName"_s, notice.VirtuaLocalWndName);
        reg.WriteString(u"VirtuaDirectory"_s, ui.eDir->text());
        reg.WriteString(u"VericatFilesDirectory"_s, ui.eDirVericat->text());
        reg.WriteString(u"VericatDirectory"_s, ui.eVericat->text());
        reg.WriteString(u"SiteCode"_s, settings.SiteCode);
        reg.WriteString(u"SiteName"_s, settings.SiteName);
    } catch (const ERegistryException &e) {
        // A registry error is shown, and the window closes anyway.
        ShowMessage(e.message());
    }
}

void TfCheckVirtuaWndName::SetClientFolders(const QString &client, const QString &validation)
{
    // Presets that showEvent keeps unless the previous version's key opens.
    ui.eDir->setText(client);
    ui.eDirVericat->setText(validation);
}

void TfCheckVirtuaWndName::SetValidatorFolder(const QString &folder)
{
    ui.eVericat->setText(folder);
}
