// The ending signals carried into the event loop, with the open ports put back on a second one.
#pragma once

#include <functional>

class QObject;

namespace quindle {

// From now on SIGINT, SIGTERM and SIGHUP call ending from the event loop, in the thread of
// context and while context lives, so the program can close its link and its files in order.
// A second one before the program has ended ends it at once, by that signal, after putting back
// what every open link had changed (portrescue.h). SIGPIPE and SIGXFSZ are ignored: the write
// that meets them fails and says so where it is made. Set up once a program.
void carryendsignals(QObject& context, std::function<void()> ending);

} // namespace quindle
