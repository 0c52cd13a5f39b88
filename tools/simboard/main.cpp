// quindle-simboard: the scope board's side of the serial link, played on a pseudo-terminal.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "board.h"
#include "options.h"
#include "pseudoterminal.h"

namespace {

using namespace quindle::simboard;

volatile std::sig_atomic_t stoprequested = 0;

void onstop(int) {
    stoprequested = 1;
}

int badcommandline(const std::string& message) {
    std::fprintf(stderr, "quindle-simboard: %s\nTry 'quindle-simboard --help'.\n", message.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    auto parsed = parseoptions(std::vector<std::string>(argv + 1, argv + argc));
    if (auto* message = std::get_if<std::string>(&parsed))
        return badcommandline(*message);
    const Options options = std::get<Options>(parsed);
    if (options.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }

    std::vector<std::uint8_t> replaydata;
    if (!options.replay.empty()) {
        std::ifstream file(options.replay, std::ios::binary);
        if (!file)
            return badcommandline("cannot read " + options.replay);
        replaydata.assign(std::istreambuf_iterator<char>(file), {});
        if (replaydata.empty() && options.loop)
            return badcommandline(options.replay + " is empty: nothing to loop");
        // A session recording is the board's side of the line alone: its idle reports carry
        // the trigger level and its frames levels. The range and the sample time went the
        // other way, in the PC's replies, so nothing in the file names them.
        std::fprintf(stderr,
                     "quindle-simboard: %s holds no settings: set Quindle to the range and "
                     "sample time it was recorded with\n",
                     options.replay.c_str());
    }
    EventLog log;
    if (!options.log.empty() && !log.open(options.log))
        return badcommandline("cannot write " + options.log);
    std::ofstream record;
    if (!options.record.empty()) {
        record.open(options.record, std::ios::binary | std::ios::trunc);
        if (!record)
            return badcommandline("cannot write " + options.record);
    }

    // The stop signals stay blocked except while the board waits, so none is missed between
    // checking for it and going to sleep.
    sigset_t stopsignals, waitmask;
    sigemptyset(&stopsignals);
    sigaddset(&stopsignals, SIGINT);
    sigaddset(&stopsignals, SIGTERM);
    sigaddset(&stopsignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopsignals, &waitmask);
    sigdelset(&waitmask, SIGINT);
    sigdelset(&waitmask, SIGTERM);
    sigdelset(&waitmask, SIGHUP);
    struct sigaction action {};
    action.sa_handler = onstop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    PseudoTerminal line;
    if (std::string error = line.open(); !error.empty()) {
        std::fprintf(stderr, "quindle-simboard: %s\n", error.c_str());
        return 1;
    }
    DeviceLink devicelink;
    if (!options.link.empty()) {
        if (std::string error = devicelink.make(options.link, line.slavepath()); !error.empty())
            return badcommandline(error);
    }
    std::printf("%s\n", line.slavepath().c_str());
    std::fflush(stdout);

    Board board(options, line, log, options.record.empty() ? nullptr : &record,
                std::move(replaydata));
    const EndReason reason = board.run(stoprequested, waitmask);
    devicelink.remove();
    record.close();
    log.line(std::string("end ") + endreasonname(reason));
    if (reason == EndReason::failure) {
        std::fprintf(stderr, "quindle-simboard: %s\n", board.failure().c_str());
        return 1;
    }
    return 0;
}
