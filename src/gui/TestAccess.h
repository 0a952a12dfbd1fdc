#pragma once

// The way in to a window's widgets from outside it, for tests only: they
// press its buttons and read its fields through it. A window keeps its Ui
// private and names this a friend; the program's own code offers and uses
// the window's operations instead.

struct TestAccess
{
    template <class Window>
    static auto &Ui(Window &window)
    {
        return window.ui;
    }
};
