#include "gui/AppStyles.h"

#include <QApplication>
#include <QColor>

namespace {

struct Colours
{
    int style;
    const char *window;
    const char *button;
    const char *base;
    const char *text;
    const char *highlight;
};

// Light tints for the Office and Windows looks, two dark ones for Obsidian
// and Black.
constexpr Colours kStyles[] = {
    {0, "#dde8f7", "#c4d8f2", "#ffffff", "#000000", "#3d6fb4"},  // Office 2003 Blue
    {1, "#e8e8ee", "#d6d6de", "#ffffff", "#000000", "#6e7b8f"},  // Office 2003 Silver
    {2, "#edf0dc", "#d9dfb8", "#ffffff", "#000000", "#7a8b3f"},  // Office 2003 Olive
    {3, "#ece9d8", "#d4d0c8", "#ffffff", "#000000", "#316ac5"},  // Office 2003 Classic
    {4, "#d5e4f2", "#bfd6ee", "#ffffff", "#000000", "#2f5c8f"},  // Office 2007 Luna
    {5, "#4b4b4b", "#3c3c3c", "#5a5a5a", "#f0f0f0", "#e3a21a"},  // Office 2007 Obsidian
    {6, "#ece9d8", "#ece9d8", "#ffffff", "#000000", "#316ac5"},  // Windows XP
    {9, "#e9edf1", "#d8dee6", "#ffffff", "#000000", "#5f6f84"},  // Office 2007 Silver
    {10, "#f0f0f0", "#e5e9ee", "#ffffff", "#000000", "#3399ff"}, // Windows Vista
    {11, "#f0f0f0", "#e1e6ed", "#ffffff", "#000000", "#3399ff"}, // Windows 7
    {13, "#cfddee", "#bcd1ea", "#ffffff", "#000000", "#2a5a95"}, // Office 2010 Blue
    {14, "#e6e9ed", "#d3d8de", "#ffffff", "#000000", "#5a6b80"}, // Office 2010 Silver
    {15, "#3f3f3f", "#2e2e2e", "#505050", "#f0f0f0", "#6d8fb8"}, // Office 2010 Black
};

} // namespace

std::optional<QPalette> StylePalette(int style)
{
    for (const Colours &c : kStyles) {
        if (c.style != style)
            continue;
        const QColor window(QLatin1StringView(c.window));
        const QColor text(QLatin1StringView(c.text));
        QPalette p(QColor(QLatin1StringView(c.button)), window);
        p.setColor(QPalette::Base, QColor(QLatin1StringView(c.base)));
        p.setColor(QPalette::AlternateBase, window);
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
            p.setColor(role, text);
        p.setColor(QPalette::Highlight, QColor(QLatin1StringView(c.highlight)));
        p.setColor(QPalette::HighlightedText, Qt::white);
        return p;
    }
    return std::nullopt;
}
