// quindle-capture: the board's frames to files without a window, on the window's link library.
#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

#include "capture.h"
#include "captureoptions.h"
#include "console.h"
#include "portdriver.h"
#include "portname.h"
#include "signalpipe.h"

namespace {

// The one place where the tool's port is made: a serial port, or a board on the network when
// the name is one. Its lines (a failed open, a loss, a return) go to the console, named after
// this program.
std::unique_ptr<quindle::TCommPortDriverBase> makeport(quindle::capture::Console& console) {
    auto port = std::make_unique<TPortDriver>();
    port->OnMessage = [&console](const std::string& line) {
        const std::string window = "quindle: ";
        console.message(
            line.rfind(window, 0) == 0 ? "quindle-capture: " + line.substr(window.size()) : line);
    };
    return port;
}

} // namespace

int main(int argc, char** argv) {
    namespace capture = quindle::capture;
    const std::vector<std::string> arguments(argv, argv + argc);
    const std::variant<capture::CaptureOptions, capture::CommandLineEnd> parsed =
        capture::parsecaptureoptions(arguments);
    if (const auto* end = std::get_if<capture::CommandLineEnd>(&parsed)) {
        std::fputs(end->out.c_str(), stdout);
        std::fputs(end->err.c_str(), stderr);
        return end->status;
    }
    const capture::CaptureOptions& options = std::get<capture::CaptureOptions>(parsed);

    // Qt's own options mean nothing here: the application is given the program's name alone.
    int qtargc = 1;
    QCoreApplication application(qtargc, argv);
    capture::Console console(STDERR_FILENO, options.quiet);
    const std::unique_ptr<quindle::TCommPortDriverBase> port = makeport(console);
    quindle::nameport(*port, options.port);
    port->ComPortSpeed = 19200;
    capture::Capture run(*port, options, console);
    // Ctrl+C, SIGTERM and SIGHUP end the capture in order: whole rows, a whole recording, the
    // port put back and its lock removed.
    quindle::carryendsignals(run, [&run] { run.end(capture::done, "ended by a signal"); });
    return run.run();
}
