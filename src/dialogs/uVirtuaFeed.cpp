#include "dialogs/uVirtuaFeed.h"

#include "gui/LanguageDispatcher.h"
#include "handover/KeyRoutines.h"
#include "handover/VirtuaFeed.h"
#include "handover/VirtuaHandOver.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "record/uVikNotice.h"
#include "search/SearchSettings.h"

#include <QCoreApplication>
#include <QScrollBar>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kFeedWindow = u"TFVirtuaFeed"_s;
// Look-ups of a window of the client, CopyDelay apart, before it counts as
// missing.
constexpr int kLookUps = 50;
const QString kEditorClass = u"TEditorWindow"_s;
const QString kMemoClass = u"TMemo"_s;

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
    ui.eDelay->setValue(m_main.Settings().CopyDelay);
    // The note says what cannot be done without the client's controls.
    ui.LNote->setVisible(CurrentClientWindows() == nullptr);
}

void TFVirtuaFeed::showEvent(QShowEvent *event)
{
    ui.eDelay->setValue(m_main.Settings().CopyDelay);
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
    m_main.Settings().CopyDelay = ui.eDelay->value();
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
    CurrentWindowDriver().pause(m_main.Settings().CopyDelay);
}

WindowHandle TFVirtuaFeed::FindMainWindow()
{
    const WindowHandle main =
        TVirtuaHandOver::FindMain(CurrentWindowDriver(), m_main.RecordObject().VirtuaWndName);
    Display(main == 0 ? Text(u"IDS_1"_s) : Text(u"IDS_11"_s) + handleText(main));
    return main;
}

WindowHandle TFVirtuaFeed::FindEditor()
{
    WindowDriver &driver = CurrentWindowDriver();
    const TVikNotice &notice = m_main.RecordObject();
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
    const TProgramSettings &settings = m_main.Settings();
    if (FindMainWindow() == 0) {
        m_main.ShowMyMessage(Text(u"IDS_2"_s).toHtmlEscaped());
        return;
    }
    const WindowHandle editor = FindEditor();
    if (editor == 0) {
        ShowMessage(Text(u"IDS_3"_s));
        return;
    }
    ClientWindows *client = CurrentClientWindows();
    const ClientWindow clientEditor = client ? client->find(kEditorClass, {}) : 0;
    const bool update040 = !settings.SiteName.isEmpty() && !m_main.Code040Exists();
    // Without the client's controls its 040 cannot be read, so it is not
    // brought up to date: the cataloguer completes it, and the 040 and
    // site-code lines go as fields. Said before the editor comes to the
    // front, which the message would take it from.
    if (update040 && clientEditor == 0) {
        const QString attention = Text(u"IDS_8"_s);
        Display(attention);
        ShowMessage(attention);
    }

    const QString clipboard = driver.clipboardText();
    driver.activateWindow(editor);
    driver.processEvents();
    TVirtuaHandOver handOver(driver, editor);
    handOver.setStartedFrom([this](WindowHandle window) { return StartedFrom(window); });
    bool stopped = false;
    bool updated040 = false;
    ClientWindow memo = 0;
    if (clientEditor != 0) {
        if (update040)
            updated040 = Update040(handOver, *client, clientEditor, stopped);
        if (!stopped && Key(handOver, vk::Down, settings.CopyDelay)) {
            memo = FindMemo(*client, clientEditor);
            if (memo == 0) {
                driver.setClipboardText(clipboard);
                return;
            }
            if (const std::optional<QPoint> place = MemoPlace(*client, memo))
                Display(u"XWndMemo="_s + QString::number(place->x()));
        } else {
            stopped = true;
        }
    }
    const QList<TFeedLine> plan = PlanFeed(rtl::SplitListText(ui.DataMemo->toPlainText()),
                                           {updated040, SiteField, settings.SiteCode});

    for (const TFeedLine &line : plan) {
        if (stopped || QCoreApplication::closingDown())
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
        if (!SendField(handOver, editor, line, client, clientEditor, memo))
            stopped = true;
    }
    // The last paste was served during the pause that followed it.
    driver.setClipboardText(clipboard);
    Display(Text(stopped ? u"IDS_10"_s : u"IDS_7"_s));
}

bool TFVirtuaFeed::Key(TVirtuaHandOver &handOver, quint16 key, int pauseMs)
{
    if (!handOver.send([key] { return PressKey(key); }, Text(u"IDS_10"_s)))
        return false;
    CurrentWindowDriver().processEvents();
    CurrentWindowDriver().pause(pauseMs);
    return true;
}

ClientWindow TFVirtuaFeed::FindMemo(ClientWindows &client, ClientWindow editor)
{
    for (int lookUp = 1; lookUp <= kLookUps + 1; ++lookUp) {
        if (const ClientWindow memo = client.find(kMemoClass, {}, editor)) {
            if (const std::optional<QPoint> place = MemoPlace(client, memo)) {
                Display(Text(u"IDS_14"_s) + handleText(memo) + u"  Pos="_s +
                        QString::number(place->x()));
                return memo;
            }
        }
        if (lookUp <= kLookUps)
            Pause();
    }
    Display(Text(u"IDS_15"_s));
    return 0;
}

std::optional<QPoint> TFVirtuaFeed::MemoPlace(ClientWindows &client, ClientWindow memo)
{
    const std::optional<QRect> rect = client.rect(memo);
    return rect ? std::optional<QPoint>(rect->topLeft()) : std::nullopt;
}

std::optional<TFVirtuaFeed::MemoCell> TFVirtuaFeed::ReadMemoCell(ClientWindows &client,
                                                                 ClientWindow memo)
{
    const std::optional<QPoint> place = MemoPlace(client, memo);
    const std::optional<QString> text = place ? MemoText(client, memo) : std::nullopt;
    if (!text)
        return std::nullopt;
    return MemoCell{*place, *text};
}

std::optional<QString> TFVirtuaFeed::MemoText(ClientWindows &client, ClientWindow memo)
{
    return client.text(memo);
}

TFVirtuaFeed::CellMove
TFVirtuaFeed::WaitForMemoMove(const std::function<std::optional<QPoint>()> &place,
                              const std::optional<QPoint> &before)
{
    for (int lookUp = 1; lookUp <= kLookUps + 1; ++lookUp) {
        const std::optional<QPoint> now = place();
        if (now && now != before)
            return CellMove::Moved;
        if (!now && before)
            return CellMove::Failed;
        if (lookUp <= kLookUps)
            Pause();
    }
    return CellMove::Stuck;
}

TFVirtuaFeed::CellMove TFVirtuaFeed::MoveCell(TVirtuaHandOver &handOver, ClientWindows &client,
                                              ClientWindow memo, quint16 key)
{
    const std::optional<QPoint> before = MemoPlace(client, memo);
    if (!before || !Key(handOver, key, 0))
        return CellMove::Failed;
    return WaitForMemoMove([&] { return MemoPlace(client, memo); }, before);
}

std::optional<QString> TFVirtuaFeed::DataCell(TVirtuaHandOver &handOver, ClientWindows &client,
                                              ClientWindow memo)
{
    for (int tab = 0; tab < 3; ++tab)
        if (MoveCell(handOver, client, memo, vk::Tab) != CellMove::Moved)
            return std::nullopt;
    return MemoText(client, memo);
}

bool TFVirtuaFeed::Update040(TVirtuaHandOver &handOver, ClientWindows &client, ClientWindow editor,
                             bool &stopped)
{
    const TProgramSettings &settings = m_main.Settings();
    // The editor's first cell selected, as a click there does: the memo
    // comes to it from the cell selected before (or appears). A memo that
    // was there already does not move: the wait then ends at its bound.
    const auto memoPlace = [&]() -> std::optional<QPoint> {
        const ClientWindow memo = client.find(kMemoClass, {}, editor);
        return memo != 0 ? MemoPlace(client, memo) : std::nullopt;
    };
    const std::optional<QPoint> before = memoPlace();
    if (!client.click(editor, {5, 5}, true)) {
        stopped = true;
        return false;
    }
    client.click(editor, {5, 5}, false);
    if (WaitForMemoMove(memoPlace, before) == CellMove::Failed)
        return false;
    const ClientWindow memo = client.find(kMemoClass, {}, editor);
    if (memo == 0)
        return false;
    if (const std::optional<QRect> rect = client.rect(memo))
        Display(QString::number(rect->left()) + u'/' + QString::number(rect->top()));

    bool reached = false;
    for (int row = 0; row < 10 && !reached; ++row) {
        const CellMove move = MoveCell(handOver, client, memo, vk::Down);
        if (move == CellMove::Failed) {
            stopped = true;
            return false;
        }
        if (move == CellMove::Stuck)
            break;
        const std::optional<QString> tag = MemoText(client, memo);
        if (!tag) {
            stopped = true;
            return false;
        }
        const QString t = rtl::Trim(*tag);
        const bool numeric = !t.isEmpty() && t.front().isDigit();
        if (t > u"040"_s || (t < u"040"_s && !numeric)) {
            ShowMessage(Text(u"IDS_8"_s));
            break;
        }
        if (t != u"040"_s)
            continue;
        const std::optional<QString> data = DataCell(handOver, client, memo);
        if (!data) {
            stopped = true;
            return false;
        }
        const QString hostName = m_main.SearchedSite();
        if (!rtl::Contains(*data, hostName) &&
            !client.replaceText(memo,
                                *data + u"$d "_s + hostName + u" $d OVRA "_s + settings.SiteName)) {
            stopped = true;
            return false;
        }
        reached = true;
    }
    if (client.find(kMemoClass, {}, editor) == memo) {
        const CellMove move = MoveCell(handOver, client, memo, vk::Tab);
        if (move == CellMove::Failed) {
            stopped = true;
            return reached;
        }
        if (move == CellMove::Moved && SiteField)
            UpdateSiteField(handOver, client, memo, stopped);
    }
    return reached;
}

bool TFVirtuaFeed::UpdateSiteField(TVirtuaHandOver &handOver, ClientWindows &client,
                                   ClientWindow memo, bool &stopped)
{
    const TProgramSettings &settings = m_main.Settings();
    const QString siteCode = rtl::Trim(settings.SiteCode);
    if (siteCode.isEmpty())
        return false;
    for (int row = 0; row < 30; ++row) {
        if (row > 0) {
            const CellMove move = MoveCell(handOver, client, memo, vk::Down);
            if (move == CellMove::Failed)
                stopped = true;
            if (move != CellMove::Moved)
                return false;
        }
        const std::optional<QString> tag = MemoText(client, memo);
        if (!tag) {
            stopped = true;
            return false;
        }
        const QString t = rtl::Trim(*tag);
        if (t > siteCode || t.isEmpty() || !t.front().isDigit())
            return false;
        if (t != siteCode)
            continue;
        const std::optional<QString> data = DataCell(handOver, client, memo);
        if (!data) {
            stopped = true;
            return false;
        }
        // The cell's words, sorted, each once, with the site's name.
        QStringList words = data->split(u' ', Qt::SkipEmptyParts);
        words.append(settings.SiteName);
        std::sort(words.begin(), words.end(), [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        words.erase(std::unique(words.begin(), words.end(),
                                [](const QString &a, const QString &b) {
                                    return a.compare(b, Qt::CaseInsensitive) == 0;
                                }),
                    words.end());
        if (!client.replaceText(memo, rtl::Trim(words.join(u' ')))) {
            stopped = true;
            return false;
        }
        return true;
    }
    return false;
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
    if (!handOver.pasteText(text, Text(u"IDS_10"_s)))
        return false;
    // The client asks this program for the text: the event loop serves it.
    Pause();
    return true;
}

bool TFVirtuaFeed::StartedFrom(WindowHandle window) const
{
    for (const QWidget *w = this; w; w = w->parentWidget())
        if (w->isWindow() && w->isVisible() && WindowHandle(w->winId()) == window)
            return true;
    return false;
}

bool TFVirtuaFeed::SendField(TVirtuaHandOver &handOver, WindowHandle editor, const TFeedLine &field,
                             ClientWindows *client, ClientWindow clientEditor, ClientWindow &memo)
{
    const QString failure = Text(u"IDS_10"_s);
    const int waitMs = kLookUps * m_main.Settings().CopyDelay;
    Pause();
    // The selected cell before the field is added (where the memo is, and
    // what it shows): the new field's data cell is another, or shows another
    // text, and is empty.
    std::optional<MemoCell> before;
    if (client && memo != 0)
        before = ReadMemoCell(*client, memo);
    if (!handOver.chord({vk::Control, vk::Shift}, 'A', failure))
        return false;
    if (before ? !handOver.waitForAddField(*client, true, waitMs)
               : !handOver.waitForDialog(true, waitMs)) {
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
    if (before ? !handOver.waitForAddField(*client, false, waitMs)
               : !handOver.waitForDialog(false, waitMs)) {
        Display(Text(u"IDS_13"_s));
        return false;
    }
    if (!EditorToFront(handOver, editor))
        return false;
    if (before) {
        const auto reached = [&](const std::optional<MemoCell> &now) {
            return now && now->text.isEmpty() &&
                   (now->place != before->place || now->text != before->text);
        };
        memo = client->find(kMemoClass, {}, clientEditor);
        std::optional<MemoCell> now = ReadMemoCell(*client, memo);
        for (int wait = 0; wait < kLookUps && !reached(now); ++wait) {
            Display(Text(u"IDS_16"_s));
            Pause();
            memo = client->find(kMemoClass, {}, clientEditor);
            now = ReadMemoCell(*client, memo);
        }
        // A memo that is gone, or still on a cell of the record, is no new
        // field to paste into.
        if (!reached(now)) {
            Display(Text(u"IDS_15"_s));
            return false;
        }
        if (!EditorToFront(handOver, editor))
            return false;
    } else {
        Pause();
    }
    if (!PasteText(handOver, field.data))
        return false;
    if (!handOver.enter(failure))
        return false;
    Pause();
    return true;
}

void TFVirtuaFeed::SetData(const QStringList &lines)
{
    ui.DataMemo->setPlainText(lines.join(u'\n'));
}
