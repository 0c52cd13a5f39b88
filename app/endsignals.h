// Ending the program by SIGINT, SIGTERM or SIGHUP as closing its window does.
#pragma once

class QWidget;

namespace quindle {

// From now on SIGINT, SIGTERM and SIGHUP close the window from the event loop, as its close
// box does: the link is closed, its lock file removed and its line settings restored, and the
// program ends with status 0. A second signal before the program has ended ends it at once.
void closeonsignals(QWidget& window);

} // namespace quindle
