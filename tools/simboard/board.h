// The board's side of the line: what it sends and when, and how it takes the PC's replies.
#pragma once

#include <csignal>
#include <cstdint>
#include <deque>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "options.h"
#include "pseudoterminal.h"
#include "replyreader.h"

namespace quindle::simboard {

// One line per event, flushed at once so that a reader sees it while the simulator runs.
class EventLog {
public:
    // False when the file cannot be written.
    bool open(const std::string& path);
    void line(const std::string& text);

private:
    std::ofstream file_;
};

// Follows the bytes sent the way the PC decodes them ("I" takes one byte, "R" 240), to tell
// where each frame ends, whatever bytes the frames and trigger levels hold.
class FrameCounter {
public:
    // True when the byte is the last sample of a frame.
    bool feed(std::uint8_t byte);
    long frames() const { return frames_; }

private:
    enum class State { letter, level, sample };
    State state_ = State::letter;
    int samples_ = 0;
    long frames_ = 0;
};

enum class EndReason { signal, frames, replay, pid, failure };

// Board bytes to replay, due at a time after the replay (or its loop) began.
struct ReplayChunk {
    Clock::duration at{};
    std::vector<std::uint8_t> bytes;
};
const char* endreasonname(EndReason reason);

class Board {
public:
    // The replay chunks are sent instead of playing the board when options.replay is set, each
    // no sooner than its time unless options.flood; the record stream, if any, gets every byte
    // written to the line.
    Board(const Options& options, PseudoTerminal& line, EventLog& log, std::ostream* record,
          std::vector<ReplayChunk> replay);

    // Runs until an end condition. SIGINT and SIGTERM must be blocked by the caller; they are
    // let through only while waiting, with waitmask, and set stop.
    EndReason run(const volatile std::sig_atomic_t& stop, const sigset_t& waitmask);
    const std::string& failure() const { return failure_; }

private:
    enum class Phase { idle, awaitreply, frame, replay, draining };
    enum class Kind { noise, idle, pretrigger, frame, replay };
    struct Segment {
        Kind kind;
        std::vector<std::uint8_t> bytes;
        std::size_t sent = 0;
        std::size_t stopat = 0;  // bytes to send; fewer than all when a frame limit cuts in
        Clock::duration pause{}; // line silence after the last byte
        Clock::time_point due{}; // no byte before this time
        bool lastreplay = false; // the end of one pass through the replay
    };

    void push(Kind kind, std::vector<std::uint8_t> bytes, Clock::duration pause = {});
    void startidle();
    void startframe();
    void queuereplay(Clock::time_point now);
    void startdrain(EndReason reason, Clock::time_point now);
    bool writedue(Clock::time_point now);
    void sent(const std::uint8_t* bytes, std::size_t count);
    void completed(const Segment& segment, Clock::time_point now);
    void noreply();
    void readreplies(Clock::time_point now);
    void onreply(const ReplyEvent& event);
    bool drained(Clock::time_point now);
    Clock::time_point wakeup(Clock::time_point now) const;
    void warn(const std::string& text) const;

    const Options& options_;
    PseudoTerminal& line_;
    EventLog& log_;
    std::ostream* record_;
    std::vector<ReplayChunk> replay_;

    Phase phase_ = Phase::idle;
    std::deque<Segment> out_;
    bool blocked_ = false;         // the terminal took no more; waiting for POLLOUT
    Clock::time_point nextbyte_{}; // when the line is free for the next byte
    Clock::time_point replydeadline_{};
    int unreadatidle_ = 0;
    int vrange_ = 1;
    int timebase_ = 3;
    ReplyReader reader_;
    FrameCounter counter_;
    std::mt19937 noise_;
    Clock::time_point nextpidcheck_{};
    EndReason endreason_ = EndReason::signal;
    Clock::time_point drainstart_{};
    Clock::time_point nextdraincheck_{};
    int emptychecks_ = 0;
    std::string failure_;
};

} // namespace quindle::simboard
