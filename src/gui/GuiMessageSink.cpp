#include "gui/GuiMessageSink.h"

#include "gui/LanguageDispatcher.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

std::atomic<bool> unattendedMode = false;

void writeToStderr(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

void WidenForTitle(QMessageBox &box)
{
    // A box is as wide as its text; a short text would leave the title bar
    // no room for the title beside its buttons ("H...lk").
    constexpr int kTitleBarButtons = 160;
    constexpr int kWidest = 600;
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    QFont title = box.font();
    title.setBold(true);
    const int width = std::min(
        QFontMetrics(title).horizontalAdvance(box.windowTitle()) + kTitleBarButtons, kWidest);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

TGuiMessageSink::TGuiMessageSink(QObject *parent)
    : QObject(parent)
{
    m_previous = SetMessageSink([this](const QString &text) { post(text); });
}

TGuiMessageSink::~TGuiMessageSink()
{
    SetMessageSink(m_previous);
}

void TGuiMessageSink::SetUnattended(bool unattended)
{
    unattendedMode = unattended;
}

bool TGuiMessageSink::Unattended()
{
    return unattendedMode;
}

void TGuiMessageSink::post(const QString &text)
{
    if (unattendedMode) {
        writeToStderr(text);
        return;
    }
    if (QThread::currentThread() == thread()) {
        m_pending.append(text);
        showPending();
        return;
    }
    // The copy of the text travels; the worker goes on at once.
    QPointer<TGuiMessageSink> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, text] {
            if (!self)
                return;
            self->m_pending.append(text);
            self->showPending();
        },
        Qt::QueuedConnection);
}

void TGuiMessageSink::showPending()
{
    // A message that arrives while a box is open (its event loop runs)
    // waits for that box to close.
    if (m_showing)
        return;
    m_showing = true;
    while (!m_pending.isEmpty()) {
        const QString text = m_pending.takeFirst();
        if (unattendedMode) {
            writeToStderr(text);
            continue;
        }
        // Plain text: record text and server answers are never read as HTML.
        // The engine speaks English; the box speaks the user's language.
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(),
                        TLanguageDispatcher::Instance().TranslateMessage(text), QMessageBox::Ok,
                        QApplication::activeWindow());
        box.setObjectName(u"PlainMessageBox"_s);
        box.setTextFormat(Qt::PlainText);
        WidenForTitle(box);
        box.exec();
    }
    m_showing = false;
}
