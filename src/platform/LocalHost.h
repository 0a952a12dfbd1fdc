#pragma once

// What the program tells about the computer it runs on: its name, which
// names the user's record file and the web search's saved answer, and its
// IPv4 address, shown in the main window's status bar.

#include <QString>

// The computer's name, at most 15 characters as the original system allowed.
QString GetLocalComputerName();

// The first IPv4 address the computer's own name resolves to, in dotted form;
// "0.0.0.0" when the name does not resolve.
QString GetLocalIPAddress();
