#include "dialogs/uVirtuaFeed.h"

#include "gui/LanguageDispatcher.h"
#include "platform/KeyRoutines.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "record/uVikNotice.h"
#include "search/VirtuaFeed.h"
#include "search/VirtuaHandOver.h"
#include "search/uZ3950compo.h"

#include <QCoreApplication>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace {

const QString kFeedWindow = u"TFVirtuaFeed"_s;
// Look-ups of a window of the client, CopyDelay apart, before it counts as
// missing.
constexpr int kLookUps = 50;

QString handleText(WindowHandle window)
{
    return QString::number(window, 16).toUpper().rightJustified(8, u'0');
}

} // namespace

TFVirtuaFeed::TFVirtuaFeed(IMainWindow &main, QWidget *parent)
    : QDialog(parent)
    , m_main(main)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, kFeedWindow);
    connect(ui.StartButton, &QPushButton::clicked, this, &TFVirtuaFeed::StartButtonClick);
    connect(ui.Button1, &QPushButton::clicked, this, &QDialog::reject);
    ui.eDelay->setValue(m_main.MainSearch().CopyDelay);
}

void TFVirtuaFeed::showEvent(QShowEvent *event)
{
    ui.eDelay->setValue(m_main.MainSearch().CopyDelay);
    QDialog::showEvent(event);
}

void TFVirtuaFeed::done(int result)
{
    // The feeding runs from this window's stack: it is not closed under it.
    if (m_running)
        return;
    QDialog::done(result);
}

QString TFVirtuaFeed::Text(const QString &id) const
{
    return TLanguageDispatcher::Instance().Text(kFeedWindow, id);
}

void TFVirtuaFeed::Display(const QString &Msg)
{
    ui.DisplayMemo->appendPlainText(Msg);
    QScrollBar *bar = ui.DisplayMemo->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TFVirtuaFeed::StartButtonClick()
{
    if (m_running)
        return;
    ui.DisplayMemo->clear();
    for (QWidget *control :
         {static_cast<QWidget *>(ui.StartButton), static_cast<QWidget *>(ui.DataMemo),
          static_cast<QWidget *>(ui.Button1)})
        control->setEnabled(false);
    m_main.MainSearch().CopyDelay = ui.eDelay->value();
    m_running = true;
    Feed();
    m_running = false;
    for (QWidget *control :
         {static_cast<QWidget *>(ui.StartButton), static_cast<QWidget *>(ui.DataMemo),
          static_cast<QWidget *>(ui.Button1)})
        control->setEnabled(true);
}

void TFVirtuaFeed::Pause()
{
    CurrentWindowDriver().pause(m_main.MainSearch().CopyDelay);
}

WindowHandle TFVirtuaFeed::FindMainWindow()
{
    const WindowHandle main =
        TVirtuaHandOver::FindMain(CurrentWindowDriver(), m_main.MainSearch().Notice->VirtuaWndName);
    Display(main == 0 ? Text(u"IDS_1"_s) : Text(u"IDS_11"_s) + handleText(main));
    return main;
}

WindowHandle TFVirtuaFeed::FindEditor()
{
    WindowDriver &driver = CurrentWindowDriver();
    const TVikNotice &notice = *m_main.MainSearch().Notice;
    for (int lookUp = 1; lookUp <= kLookUps; ++lookUp) {
        WindowHandle editor = TVirtuaHandOver::FindEditor(driver, notice.VirtuaLocalWndName);
        if (editor == 0)
            editor = TVirtuaHandOver::FindEditor(driver, notice.VirtuaWndName);
        if (editor != 0) {
            Display(Text(u"IDS_12"_s) + handleText(editor));
            return editor;
        }
        if (lookUp < kLookUps)
            Pause();
    }
    return 0;
}

void TFVirtuaFeed::Feed()
{
    WindowDriver &driver = CurrentWindowDriver();
    TZ3950 &z = m_main.MainSearch();
    if (FindMainWindow() == 0) {
        m_main.ShowMyMessage(Text(u"IDS_2"_s).toHtmlEscaped());
        return;
    }
    const WindowHandle editor = FindEditor();
    if (editor == 0) {
        ShowMessage(Text(u"IDS_3"_s));
        return;
    }
    // The editor's 040 cannot be read here, so it is never brought up to
    // date: the cataloguer completes it, and the 040 and site-code lines go
    // as fields. Said before the editor comes to the front, which the
    // message would take it from.
    if (!z.SiteName.isEmpty() && !m_main.Code040Exists()) {
        const QString attention = Text(u"IDS_8"_s);
        Display(attention);
        ShowMessage(attention);
    }
    const QList<TFeedLine> plan =
        PlanFeed(rtl::SplitListText(ui.DataMemo->toPlainText()), {false, SiteField, z.SiteCode});

    const QString clipboard = driver.clipboardText();
    driver.activateWindow(editor);
    driver.processEvents();
    TVirtuaHandOver handOver(driver, editor);
    bool stopped = false;
    for (const TFeedLine &line : plan) {
        if (QCoreApplication::closingDown())
            break;
        if (!EditorToFront(handOver, editor)) {
            stopped = true;
            break;
        }
        if (line.kind == TFeedLine::Kind::Comment)
            continue;
        if (line.kind == TFeedLine::Kind::TooSmall) {
            Display(Text(u"IDS_5"_s) + u'"' + line.line + u'"');
            continue;
        }
        Display(Text(u"IDS_6"_s) + u'"' + line.line + u'"');
        if (!SendField(handOver, editor, line)) {
            stopped = true;
            break;
        }
    }
    // The last paste was served during the pause that followed it.
    driver.setClipboardText(clipboard);
    Display(Text(stopped ? u"IDS_10"_s : u"IDS_7"_s));
}

bool TFVirtuaFeed::EditorToFront(TVirtuaHandOver &handOver, WindowHandle editor)
{
    if (!handOver.clientInFront())
        return false;
    CurrentWindowDriver().activateWindow(editor);
    return true;
}

bool TFVirtuaFeed::PasteText(TVirtuaHandOver &handOver, const QString &text)
{
    WindowDriver &driver = CurrentWindowDriver();
    driver.setClipboardText(text);
    driver.processEvents();
    if (!handOver.paste(Text(u"IDS_10"_s)))
        return false;
    // The client asks this program for the text: the event loop serves it.
    Pause();
    return true;
}

bool TFVirtuaFeed::SendField(TVirtuaHandOver &handOver, WindowHandle editor, const TFeedLine &field)
{
    const QString failure = Text(u"IDS_10"_s);
    const int waitMs = kLookUps * m_main.MainSearch().CopyDelay;
    Pause();
    if (!handOver.chord({vk::Control, vk::Shift}, 'A', failure))
        return false;
    if (!handOver.waitForDialog(true, waitMs)) {
        Display(Text(u"IDS_4"_s));
        return false;
    }
    Pause();
    if (!PasteText(handOver, field.tag))
        return false;
    if (!handOver.send([] { return PressKey(vk::Tab); }, failure))
        return false;
    Pause();
    if (!PasteText(handOver, field.indicators))
        return false;
    if (!handOver.enter(failure))
        return false;
    // The data must reach the new field, not the dialog.
    if (!handOver.waitForDialog(false, waitMs)) {
        Display(Text(u"IDS_13"_s));
        return false;
    }
    if (!EditorToFront(handOver, editor))
        return false;
    Pause();
    if (!PasteText(handOver, field.data))
        return false;
    if (!handOver.enter(failure))
        return false;
    Pause();
    return true;
}
