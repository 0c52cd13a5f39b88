// The event loop the program runs on.
#pragma once

namespace quindle {

// Makes the application object that comes next run on Qt's own event loop rather than GLib's,
// unless QT_NO_GLIB is already set either way. At the line rate the program wakes a few dozen
// times a second; GLib's loop takes about twice as long as Qt's for each wake-up, and nothing
// in the program needs it: its dialogs are Qt's own, not the desktop's. Call before the
// application object is made.
void chooseeventloop();

} // namespace quindle
