#pragma once
// The mouse wheel changes a combo box, a date picker or a number box only
// while that box has the focus, as on the Windows desktop: a wheel turned
// over another box while the clerk types elsewhere changes nothing there (it
// goes on to what lies under the box, e.g. a scrolling panel), and it does
// not pull the focus into the box either.

class QApplication;

namespace WheelFocus {

// Once per run, for every window of the application.
void install(QApplication &app);

} // namespace WheelFocus
