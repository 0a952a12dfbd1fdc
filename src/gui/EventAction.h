#pragma once

// Runs a function when a widget gets an event of one kind (a click, a double
// click) that the widget has no signal for. The action belongs to the widget
// and goes with it.

#include <QEvent>
#include <QObject>

#include <functional>

class TEventAction : public QObject
{
public:
    // PassOn lets the widget handle the event as well; Consume keeps it.
    enum class Then { PassOn, Consume };

    TEventAction(QObject *watched, QEvent::Type type, std::function<void()> action,
                 Then then = Then::PassOn)
        : TEventAction(
              watched, type, [action = std::move(action)](QEvent *) { action(); }, then)
    {}
    // An action that reads the event (which button, which key).
    TEventAction(QObject *watched, QEvent::Type type, std::function<void(QEvent *)> action,
                 Then then = Then::PassOn)
        : QObject(watched)
        , m_type(type)
        , m_action(std::move(action))
        , m_then(then)
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == m_type) {
            m_action(event);
            if (m_then == Then::Consume)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_type;
    std::function<void(QEvent *)> m_action;
    Then m_then;
};
