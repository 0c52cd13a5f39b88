// Ending the program by SIGINT, SIGTERM or SIGHUP as closing its window does, and in order.
#pragma once

class QWidget;

namespace quindle {

// From now on SIGINT, SIGTERM and SIGHUP close the window from the event loop, as its close
// box does: the link is closed, its lock file removed and its line settings restored, and the
// program ends with status 0. A second one before the program has ended ends it at once, by
// that signal, after putting back what the link had changed (link/serial/portrescue.h).
// SIGPIPE and SIGXFSZ are ignored: the write that meets them fails and says so.
void closeonsignals(QWidget& window);

} // namespace quindle
