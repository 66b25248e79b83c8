#pragma once

class QWidget;

// Asks a top-level window to close through the window system, as a window
// manager does on Alt+F4 or its title bar's close; true when the window took
// the request.
bool closeAsTheWindowManager(QWidget *window);
