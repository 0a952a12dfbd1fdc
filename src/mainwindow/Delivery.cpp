// Delivery of the current record to the cataloguing system: the client's
// record file opened through its menus, one field typed into its editor (F6
// to F10), the import of the record open in it, and MARCXML posted to an
// Invenio or Alma service.

#include "mainwindow/Delivery.h"

#include "dialogs/uCheckVirtuaWndName.h"
#include "dialogs/uConfig.h"
#include "dialogs/uFusion.h"
#include "dialogs/uImportDlg.h"
#include "dialogs/uVericat.h"
#include "gui/LanguageDispatcher.h"
#include "gui/ShellOpen.h"
#include "handover/KeyRoutines.h"
#include "handover/VirtuaHandOver.h"
#include "mainwindow/JsonPanel.h"
#include "mainwindow/RecordDisplay.h"
#include "mainwindow/XmlPanels.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "platform/HttpClient.h"
#include "platform/JsonPathReader.h"
#include "platform/MessageSink.h"
#include "platform/PlainFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/RtlText.h"
#include "record/UCustomNotice_codecs.h"
#include "record/XmlFormat.h"
#include "record/uVikNotice.h"
#include "search/uZ3950compo.h"
#include "search/uZ3950compo_sru.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStandardItemModel>
#include <QToolBar>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// How long the client may take to open or close its add-field dialog.
constexpr int kDialogTimeoutMs = 3000;

// IDS_68 ("Error:") and the reason.
QString errorText(const QString &why)
{
    return rtl::Trim(TLanguageDispatcher::Instance().Text(u"TfMain"_s, u"IDS_68"_s)) + u' ' + why;
}

} // namespace

TDelivery::TDelivery(QWidget &window, IMainWindow &forDialogs, QAction &virtua,
                     QAction &importRecord, QAction &fusion, QToolBar &toolBar, TRecordPage &record,
                     TZ3950 &z3950, TSRU &sru, TXmlPanels &xml, TJsonPanel &json,
                     TWindowHooks hooks, THooks delivery)
    : m_parent(window)
    , m_forDialogs(forDialogs)
    , m_virtua(virtua)
    , m_importRecord(importRecord)
    , m_fusion(fusion)
    , m_toolBar(toolBar)
    , m_record(record)
    , m_z3950(z3950)
    , m_sru(sru)
    , m_xml(xml)
    , m_json(json)
    , m_window(std::move(hooks))
    , m_hooks(std::move(delivery))
{
    SetUpVirtua();
}

void TDelivery::SetUpVirtua()
{
    connect(&m_virtua, &QAction::triggered, this, [this] { aVirtuaExecute(&m_virtua); });
    if (QWidget *button = m_toolBar.widgetForAction(&m_virtua))
        button->setObjectName(u"bVirtua"_s);
    connect(&m_importRecord, &QAction::triggered, this, &TDelivery::Importerunenoticevirtua1Click);
    connect(&m_fusion, &QAction::triggered, this, &TDelivery::aFusionExecute);
    // The record text's own menu offers the copy too.
    QPlainTextEdit *memo = &m_record.Memo();
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memo, &QPlainTextEdit::customContextMenuRequested, this,
            [this, memo](const QPoint &at) {
                QMenu *menu = memo->createStandardContextMenu(at);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->addSeparator();
                QAction *copy = menu->addAction(MainText(u"IDS_4304"_s));
                copy->setObjectName(u"PMenuVirtua"_s);
                copy->setEnabled(m_virtua.isEnabled());
                connect(copy, &QAction::triggered, this, [this] { aVirtuaExecute(&m_virtua); });
                menu->popup(memo->mapToGlobal(at));
            });
    // F6 to F10 type the user's macros into the client's editor.
    for (int key = 6; key <= 10; ++key) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::Key_F1 + key - 1), &m_parent);
        shortcut->setObjectName(u"F%1"_s.arg(key));
        connect(shortcut, &QShortcut::activated, this, [this, key] { FunctionKeyMacro(key); });
    }
}

QString TDelivery::VirtuaRecordFile() const
{
    const QString folder = m_z3950.CfgFilePath.isEmpty() ? program::Folder() : m_z3950.CfgFilePath;
    return QDir(folder).filePath(m_z3950.Notice->FileName);
}

void TDelivery::FunctionKeyMacro(int number)
{
    const TVikNotice &notice = *m_z3950.Notice;
    const QString *macros[] = {&notice.F6, &notice.F7, &notice.F8, &notice.F9, &notice.F10};
    if (number < 6 || number > 10)
        return;
    const QString &macro = *macros[number - 6];
    if (!macro.isEmpty())
        DoCopy(macro, QString());
}

// ---------------------------------------------------------------------------
// The action

void TDelivery::aVirtuaExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (m_hooks.Config()->AuthoritySite().isEmpty()) {
        m_window.ShowMyMessage(TfMain::EscapeForMessage(MainText(u"IDS_4301"_s)));
        return;
    }
    const QString exe = rtl::UpperCase(m_z3950.Notice->ExeName);
    if (exe != u"VIRTUA"_s)
        LoadUrls();
    if (exe == u"INVENIO"_s) {
        QString bibId;
        PostToInvenio(true, bibId);
    } else if (exe == u"ALMA"_s) {
        PostToAlma();
    } else if (exe == u"VIRTUA"_s) {
        CopyToVirtua();
    }
}

void TDelivery::aFusionExecute()
{
    TfFusion window(m_forDialogs, &m_parent);
    window.exec();
}

void TDelivery::LoadUrls()
{
    if (rtl::UpperCase(m_z3950.Notice->ExeName) == u"VIRTUA"_s)
        return;
    m_sru.LoadURLs(m_z3950.LocalSite, m_z3950.LocalSite);
}

// ---------------------------------------------------------------------------
// The client

void TDelivery::CopyToVirtua()
{
    m_hooks.StopCopyToVirtua() = false;
    if (m_z3950.ValidateOnCopy) {
        m_hooks.Validator()->EnableNoClientCopy();
        // The copy follows the validator's end, unless the validation
        // window's "no copy" was pressed.
        m_hooks.Validate([this] {
            if (!m_hooks.StopCopyToVirtua())
                CopyValidatedToVirtua();
        });
        return;
    }
    CopyValidatedToVirtua();
}

void TDelivery::CopyValidatedToVirtua()
{
    const QString text = m_record.MarcText();
    if (rtl::Trim(text).isEmpty())
        return;
    QStringList lines;
    for (const QString &line : rtl::SplitListText(text))
        if (!rtl::Trim(line).isEmpty())
            lines.append(line);
    QString leader = m_z3950.Notice->Leader();
    if (!lines.isEmpty() && lines.first().startsWith(u"LDR"_s)) {
        leader = rtl::Trim(lines.takeFirst().mid(3));
        // "LDR : 00000nam..." as well as "LDR 00000nam...".
        if (leader.startsWith(u':'))
            leader = rtl::Trim(leader.mid(1));
    }
    if (leader.size() < 24)
        leader = leader.leftJustified(24, u' ');
    m_z3950.Notice->SetLeader(m_record.WithTypeAndLevel(leader));

    const QString path = VirtuaRecordFile();
    QByteArray bytes;
    try {
        bytes = m_z3950.Notice->ISO2709(&m_parent, lines, true);
    } catch (const ERecordCodecError &e) {
        ShowMessage(errorText(e.message()));
        return;
    }
    // The client would open an older record under the same name: no key goes
    // to it unless this one was written whole.
    QString why;
    if (!plainfile::WriteWhole(path, bytes, &why)) {
        ShowMessage(errorText(why));
        return;
    }
    // The client runs under Wine and opens the file by its Windows name.
    const QString clientPath = wine::WindowsPath(path);
    QApplication::clipboard()->setText(clientPath);
    m_z3950.WriteToVirtua(clientPath);
}

bool TDelivery::GetWndVirtua()
{
    WindowDriver &driver = CurrentWindowDriver();
    const WindowHandle main = TVirtuaHandOver::FindMain(driver, m_z3950.Notice->VirtuaWndName);
    driver.pause(200);
    if (main == 0) {
        ShowMessage(MainText(u"IDS_45"_s));
        return false;
    }
    driver.activateWindow(main);
    return true;
}

bool TDelivery::DoCopy(const QString &Line, const QString &WndName)
{
    Q_UNUSED(WndName);
    if (Line.isEmpty() || !GetWndVirtua())
        return false;
    WindowDriver &driver = CurrentWindowDriver();
    const TVikNotice &notice = *m_z3950.Notice;
    const auto findEditor = [&driver](const QString &title) {
        const WindowHandle editor = TVirtuaHandOver::FindEditor(driver, title);
        driver.pause(200);
        return editor;
    };
    WindowHandle editor = findEditor(notice.VirtuaLocalWndName);
    if (editor == 0)
        editor = findEditor(notice.VirtuaWndName);
    if (editor == 0) {
        ShowMessage(MainText(u"IDS_45"_s));
        return false;
    }
    driver.activateWindow(editor);
    const QString tag = Line.left(3);
    const QChar i1 = rtl::CharAt(Line, 5);
    const QChar i2 = rtl::CharAt(Line, 6);
    const QString subfields = Line.mid(7);
    if (!NewField(tag, i1, false, i2))
        return false;
    // Where the client's controls are in reach, the memo over the new
    // field's cell takes the text in place of its selection, and is read
    // back; a text it does not hold whole is pasted.
    if (const ClientWindow memo = TVirtuaHandOver::FindCellMemo()) {
        ClientWindows &client = *CurrentClientWindows();
        if (client.replaceText(memo, subfields)) {
            driver.pause(150);
            const std::optional<QString> held = client.text(memo);
            if (held && held->size() == subfields.size())
                return true;
        }
    }
    QApplication::clipboard()->setText(subfields);
    TVirtuaHandOver handOver(driver, editor);
    if (!handOver.paste(MainText(u"IDS_45"_s)))
        return false;
    driver.pause(300);
    driver.pause(300);
    return true;
}

bool TDelivery::NewField(const QString &Tag, QChar I1, bool NoWait, QChar I2)
{
    WindowDriver &driver = CurrentWindowDriver();
    const WindowHandle client = driver.activeWindow();
    TVirtuaHandOver handOver(driver, client);
    if (client == 0 || driver.isOwnWindow(client)) {
        handOver.clientInFront();
        return false;
    }
    const QString failure = MainText(u"IDS_45"_s);
    if (!handOver.chord({vk::Control, vk::Shift}, 'A', failure))
        return false;
    // Where the client's controls are in reach, they see its dialog.
    ClientWindows *controls = CurrentClientWindows();
    const auto waitForDialog = [&](bool opened) {
        return controls ? handOver.waitForAddField(*controls, opened, kDialogTimeoutMs)
                        : handOver.waitForDialog(opened, kDialogTimeoutMs);
    };
    if (!waitForDialog(true)) {
        ShowMessage(MainText(u"IDS_4303"_s));
        return false;
    }
    for (const QChar c : Tag)
        if (!handOver.type(c, failure))
            return false;
    if (I1 != u' ' || I2 != u' ') {
        if (!handOver.send([] { return PressKey(vk::Tab); }, failure))
            return false;
        for (const QChar c : {I1, I2})
            if (!handOver.type(c, failure))
                return false;
    }
    driver.pause(100);
    if (!handOver.enter(failure))
        return false;
    if (!NoWait) {
        driver.processEvents();
        driver.pause(100);
        // What follows goes to the field the dialog added.
        if (!waitForDialog(false)) {
            ShowMessage(MainText(u"IDS_4303"_s));
            return false;
        }
    }
    return true;
}

void TDelivery::Importerunenoticevirtua1Click()
{
    const QString path = VirtuaRecordFile();
    QApplication::clipboard()->setText(wine::WindowsPath(path));
    // The record of an earlier import must not pass for the one asked for.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        ShowMessage(errorText(path));
        return;
    }
    if (!m_z3950.ReadFromVirtua())
        return;
    // The client saves in its own time: wait for a file that stops growing.
    WindowDriver &driver = CurrentWindowDriver();
    QElapsedTimer clock;
    clock.start();
    qint64 lastSize = -1;
    for (;;) {
        const QFileInfo file(path);
        if (file.exists() && file.size() > 0 && file.size() == lastSize)
            break;
        lastSize = file.exists() ? file.size() : -1;
        if (clock.elapsed() > VirtuaSaveTimeoutMs) {
            ShowMessage(MainText(u"IDS_4302"_s) + u' ' + path);
            return;
        }
        driver.pause(200);
    }
    m_hooks.ImportDialog()->SetMerge(true);
    m_hooks.ImportFile(path);
}

// ---------------------------------------------------------------------------
// Library services

http::Options TDelivery::DeliveryOptions() const
{
    http::Options options;
    options.proxy = m_z3950.Proxy.ForHttp();
    options.headers = {"Connection: keep-alive"};
    return options;
}

void TDelivery::PostToInvenio(bool OpenEditPage, QString &BibID)
{
    m_xml.ConvertMarcToXML(false);
    const QString xml = m_record.XmlText();
    if (xml.isEmpty())
        return;
    QString why;
    const QByteArray body = xmlformat::Compact(xml, &why);
    if (body.isEmpty()) {
        ShowMessage(why);
        return;
    }
    http::Options options = DeliveryOptions();
    options.headers += {"Authorization:" + m_sru.ApiKey.toUtf8(), "Accept: application/json"};
    const http::Response response =
        http::Post(m_sru.ApiPOST, body, "application/marcxml+xml", options);
    if (!response.ok)
        ShowMessage(m_sru.Masked(response.error + u"\r\nTarget URL : "_s + m_sru.ApiPOST));
    if (response.body.isEmpty())
        return;
    // The service explains a refusal in its answer: shown in any case.
    const QString answer = http::DecodeBody(response.body, response.contentType);
    // Shown as the record views show a long text, its tree opened as far as
    // it is expanded: an answer of millions of values must not freeze the
    // window. The key is masked where the answer echoes it.
    const QString shown = m_sru.Masked(answer);
    {
        // Its parsed document goes before the conversion parses it again.
        JsonPathReader json;
        if (!json.parse(shown)) {
            // Not the service's JSON (a login or error page): what came back
            // is said, and no earlier answer's tree stays beside it.
            m_json.ShowText(shown);
            if (response.ok)
                ShowMessage(
                    m_sru.Masked(u"The service answered %1 (%2), not JSON\r\nTarget URL : %3"_s.arg(
                        QString::number(response.status), QString::fromLatin1(response.contentType),
                        m_sru.ApiPOST)));
            return;
        }
        m_json.ShowDocument(shown, json);
    }
    if (!response.ok)
        return;
    m_z3950.Notice->JSONToMarc(*m_z3950.Notice, rtl::SplitListText(answer), true);
    BibID = m_z3950.Notice->BibID;
    if (!OpenEditPage || BibID.isEmpty())
        return;
    const QUrl page(rtl::StringReplace(m_sru.ApiEDIT, u"@BIBID@"_s, http::EncodePathSegment(BibID),
                                       rtl::ReplaceFirst));
    const QString scheme = page.scheme().toLower();
    if (scheme == u"http"_s || scheme == u"https"_s)
        ShellOpen(page);
    m_window.ShowPage(&m_record);
    m_record.ShowTab(TRecordPage::TTab::Json);
}

void TDelivery::PostToAlma()
{
    m_xml.ConvertMarcToXML(false);
    if (m_sru.ApiPOST.isEmpty())
        LoadUrls();
    const QString xml = m_record.XmlText();
    if (xml.isEmpty())
        return;
    QString why;
    const QByteArray body = xmlformat::CompactUnderRoot(xml, u"bib"_s, &why);
    if (body.isEmpty()) {
        ShowMessage(why);
        return;
    }
    const http::Response response =
        http::Post(m_sru.ApiPOST, body, "application/xml; charset=utf-8", DeliveryOptions());
    if (!response.ok) {
        ShowMessage(m_sru.Masked(response.error + u"\r\nTarget URL : "_s + m_sru.ApiPOST));
        return;
    }
    // The key is masked wherever the answer echoes it.
    const QString answer = m_sru.Masked(http::DecodeBody(response.body, response.contentType));
    QString name = VirtuaRecordFile();
    name = name.endsWith(u".rec"_s, Qt::CaseInsensitive) ? name.chopped(4) + u".xml"_s
                                                         : name + u".xml"_s;
    if (!plainfile::WriteWhole(name, answer.toUtf8(), &why))
        ShowMessage(errorText(why));
    // The cataloguer's record stays the record: the answer goes to the XML
    // pane (shown first, as showing it fills it with the record's MARCXML).
    m_record.ShowTab(TRecordPage::TTab::Xml);
    recorddisplay::Show(&m_record.XmlPane(), answer);
}

// ---------------------------------------------------------------------------
// First use

bool TDelivery::CheckVirtuaWndName()
{
    TfCheckVirtuaWndName window(m_forDialogs, &m_parent);
    QApplication::processEvents();
    TVikNotice &notice = *m_z3950.Notice;
    // The client and the validator live in the Wine prefix's program folder.
    const QString programFiles = wine::UnixPath(u"C:\\Program Files\\"_s);
    QString virtua = QDir(programFiles).filePath(u"VTLS"_s);
    if (!QFileInfo(virtua).isDir())
        virtua = notice.VirtuaDirectory;
    if (!virtua.isEmpty() && QFileInfo(virtua).isDir()) {
        window.Dir = virtua;
        window.SetClientFolders(virtua, QDir(virtua).filePath(u"catalog/validate/"_s));
    }
    const QString vericat = QDir(programFiles).filePath(u"vericat"_s);
    window.SetValidatorFolder(QFileInfo(vericat).isDir() ? vericat + u'/'
                                                         : m_z3950.VericatDirectory);
    window.exec();
    m_hooks.ClientPresent();

    const int language = rtl::Contains(notice.VirtuaLanguage, u"French"_s)    ? 1
                         : rtl::Contains(notice.VirtuaLanguage, u"English"_s) ? 2
                                                                              : 3;
    const QString titlePart = language == 1 ? u"Editeur MARC"_s : u"MARC Editor"_s;
    notice.VirtuaEditionWndName = TfConfig::VirtuaEditionWndNameFor(language);
    m_hooks.Config()->ChooseVirtuaEditionWndName(language);
    if (!notice.VirtuaWndName.contains(titlePart))
        notice.VirtuaWndName = titlePart + notice.VirtuaWndName;
    if (m_z3950.SiteCode.isEmpty() && m_z3950.SiteName.isEmpty())
        m_z3950.SiteName = u"OVRA"_s;
    TRegistry reg;
    try {
        if (reg.OpenKey(QString::fromUtf16(TZ3950::UserSettingsKey), true)) {
            reg.WriteString(u"VirtuaWndName"_s, notice.VirtuaWndName);
            reg.WriteString(u"VirtuaEditionWndName"_s, notice.VirtuaEditionWndName);
            reg.WriteString(u"VirtuaDirectory"_s, notice.VirtuaDirectory);
            reg.WriteString(u"VericatFilesDirectory"_s, m_z3950.VericatFilesDirectory);
            reg.WriteString(u"SiteCode"_s, m_z3950.SiteCode);
            reg.WriteString(u"SiteName"_s, m_z3950.SiteName);
            reg.WriteString(u"WebGatewayURL"_s, m_z3950.WebGatewayURL);
        }
    } catch (const ERegistryException &e) {
        ShowMessage(e.message());
    }
    return false;
}
