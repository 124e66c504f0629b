#pragma once

// The one QApplication of a GUI test program that has no application of its
// own: made on first use with the program's fonts (GuiFonts.h), never
// destroyed. Tests run under MIXORA_GUI_TEST_ENV (offscreen platform).

class QApplication;

namespace mixora::apptest
{

// The existing application, or a new one named after the test program.
QApplication* GuiApplication();

// A fixture's first member: the application exists before the fixture's
// widgets are built.
struct GuiApplicationFirst
{
    GuiApplicationFirst() { GuiApplication(); }
};

} // namespace mixora::apptest
