#include "platform/InputFreeWait.h"

#include <QEventLoop>

TInputFreeWait::TInputFreeWait()
    : m_loop(std::make_unique<QEventLoop>())
{}

TInputFreeWait::~TInputFreeWait() = default;

void TInputFreeWait::Quit()
{
    m_quit = true;
    m_loop->quit();
}

void TInputFreeWait::Exec()
{
    // The one nested loop of the windows' waits: it must stay for callers
    // that need the result before they return, and it takes no user input,
    // so no click or key reaches a window meanwhile.
    if (!m_quit)
        m_loop->exec(QEventLoop::ExcludeUserInputEvents);
}
