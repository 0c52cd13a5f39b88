// quindle-simboard: the scope board's side of the serial link, played on a pseudo-terminal.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "acquisition.h"
#include "board.h"
#include "options.h"
#include "pseudoterminal.h"
#include "recordingreader.h"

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

// The board bytes of a recording file into chunks; returns what to tell about the file after
// its name, or the reason it cannot be played (with no chunks).
std::string replaychunks(const std::vector<std::uint8_t>& bytes, std::vector<ReplayChunk>& out) {
    // A raw recording (an empty file too) is the board's side of the line alone: its idle
    // reports carry the trigger level and its frames levels. The range and the sample time
    // went the other way, in the PC's replies, so nothing in the file names them.
    const std::string nosettings =
        " holds no settings: set Quindle to the range and sample time it was recorded with";
    if (bytes.empty()) {
        out.push_back({});
        return nosettings;
    }
    const quindle::RecordingRead read = quindle::readrecording(bytes.data(), bytes.size());
    if (!read.recording)
        return read.error.message;
    const quindle::Recording& r = *read.recording;
    if (r.raw) {
        out.push_back({Clock::duration::zero(), r.records.front().bytes});
        return nosettings;
    }
    // The first board bytes go at once, the others as long after them as they came.
    std::optional<std::uint64_t> first;
    std::string settings;
    for (const quindle::SessionRecord& record : r.records) {
        if (record.kind == quindle::RecordKind::settings) {
            const auto* range =
                record.bytes.size() == 2 ? quindle::amplifierrange(record.bytes[0]) : nullptr;
            const auto* base =
                record.bytes.size() == 2 ? quindle::timebaseat(record.bytes[1]) : nullptr;
            if (settings.empty() && range && base)
                settings = std::string(": recorded at ") + range->label + " and " + base->label +
                           " (its first settings reply); set Quindle to them";
            continue;
        }
        if (!first)
            first = record.micros;
        const auto micros =
            std::chrono::microseconds(record.micros - std::min(record.micros, *first));
        out.push_back({std::chrono::duration_cast<Clock::duration>(micros), record.bytes});
    }
    std::string note = settings.empty() ? ": holds no settings reply: set Quindle to the range "
                                          "and sample time it was recorded with"
                                        : settings;
    if (r.warning)
        note += "\nquindle-simboard: " + *r.warning + "; the records before it are played";
    return note;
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

    std::vector<ReplayChunk> replay;
    if (!options.replay.empty()) {
        std::ifstream file(options.replay, std::ios::binary);
        if (!file)
            return badcommandline("cannot read " + options.replay);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        if (std::string note = replaychunks(bytes, replay); !note.empty()) {
            if (replay.empty())
                return badcommandline(options.replay + ": " + note);
            std::fprintf(stderr, "quindle-simboard: %s%s\n", options.replay.c_str(), note.c_str());
        }
        std::size_t total = 0;
        for (const ReplayChunk& chunk : replay)
            total += chunk.bytes.size();
        if (total == 0 && options.loop)
            return badcommandline(options.replay + " is empty: nothing to loop");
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

    Board board(options, line, log, options.record.empty() ? nullptr : &record, std::move(replay));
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
