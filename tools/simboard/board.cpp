// The board's side of the line: what it sends and when, and how it takes the PC's replies.
#include "board.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "acquisition.h"
#include "testsignal.h"

namespace quindle::simboard {

using namespace std::chrono_literals;

namespace {

// One byte on a 19200 baud 8N1 line takes ten bit times.
constexpr auto byteperiod = std::chrono::nanoseconds(10'000'000'000LL / 19200);
// Bytes are written in small bursts, what is due every 2 ms, so the simulator sleeps between.
constexpr auto burst = 2ms;
// After a stall the line catches up by at most this much, not with one big block.
constexpr auto maxlag = 4ms;
// How long an idle report waits for a settings reply before noreply() queues the next one.
constexpr auto idlerepeat = 500ms;
constexpr auto pidcheck = 100ms;
constexpr auto draincheck = 10ms;
constexpr auto draintimeout = 5s;
// Upper bound on one sleep in run(), used when nothing else is due sooner.
constexpr auto longestwait = 1s;

constexpr std::uint8_t letterI = 'I';
constexpr std::uint8_t letterP = 'P';
constexpr std::uint8_t letterT = 'T';
constexpr std::uint8_t letterR = 'R';
constexpr std::uint8_t letterF = 'F';

// startidle() draws a noise byte again as long as this is true, so a letter left out here could
// turn up in noise.
bool isletter(std::uint8_t b) {
    return b == letterI || b == letterP || b == letterT || b == letterR || b == letterF;
}

std::string pair(int a, int b) {
    return std::to_string(a) + " " + std::to_string(b);
}

} // namespace

bool EventLog::open(const std::string& path) {
    file_.open(path, std::ios::out | std::ios::trunc);
    return file_.is_open();
}

// Without an opened file this does nothing, so callers log without checking whether a log was
// asked for.
void EventLog::line(const std::string& text) {
    if (file_.is_open())
        file_ << text << std::endl;
}

// Only "I" and "R" leave the letter state; "P", "T", "F" and noise pass without effect. The bytes
// after "I" and "R" are counted off and not looked at, so a sample of 73, the code of "I", is not
// taken for a letter.
bool FrameCounter::feed(std::uint8_t byte) {
    switch (state_) {
    case State::letter:
        if (byte == letterI)
            state_ = State::level;
        else if (byte == letterR) {
            state_ = State::sample;
            samples_ = 0;
        }
        return false;
    case State::level:
        state_ = State::letter;
        return false;
    case State::sample:
        // The frame counts as complete at its last sample, before its "F" has been seen.
        if (++samples_ < framesamples)
            return false;
        state_ = State::letter;
        ++frames_;
        return true;
    }
    return false;
}

const char* endreasonname(EndReason reason) {
    switch (reason) {
    case EndReason::signal:
        return "signal";
    case EndReason::frames:
        return "frames";
    case EndReason::replay:
        return "replay";
    case EndReason::pid:
        return "pid";
    case EndReason::failure:
        return "failure";
    }
    return "?";
}

// Options, line and log are kept as references and record as a pointer, so they must outlive the
// board. The same seed gives the same noise again.
Board::Board(const Options& options, PseudoTerminal& line, EventLog& log, std::ostream* record,
             std::vector<ReplayChunk> replay)
    : options_(options), line_(line), log_(log), record_(record), replay_(std::move(replay)),
      noise_(options.seed) {}

// Each turn of the loop checks the end conditions, writes what is due, handles the deadlines and
// then sleeps in ppoll() until wakeup() or until the terminal has something to say.
EndReason Board::run(const volatile std::sig_atomic_t& stop, const sigset_t& waitmask) {
    const Clock::time_point start = Clock::now();
    nextbyte_ = start;
    nextpidcheck_ = start;
    if (!options_.replay.empty()) {
        phase_ = Phase::replay;
        queuereplay(start);
    } else {
        startidle();
    }

    for (;;) {
        Clock::time_point now = Clock::now();
        if (stop)
            return EndReason::signal;
        if (options_.untilpid != 0 && now >= nextpidcheck_) {
            nextpidcheck_ = now + pidcheck;
            // Signal 0 sends nothing and only tests whether the process exists. Any error but
            // ESRCH, such as EPERM for another user's process, means that it is still there.
            if (::kill(pid_t(options_.untilpid), 0) != 0 && errno == ESRCH)
                return EndReason::pid;
        }
        if (auto event = reader_.expire(now))
            onreply(*event);
        if (!writedue(now))
            return EndReason::failure;
        // Tested after writedue(), which may just have finished an idle report and set a fresh
        // deadline.
        if (phase_ == Phase::awaitreply && now >= replydeadline_)
            noreply();
        if (phase_ == Phase::draining && drained(now))
            return endreason_;

        // The clock is read again because the work above took time. A deadline already past would
        // give a negative timeout, which ppoll() refuses, so the wait is at least zero.
        now = Clock::now();
        const auto wait = std::max(Clock::duration::zero(), wakeup(now) - now);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        const timespec timeout{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
        // POLLOUT is asked for only while blocked; a terminal with room would otherwise end every
        // wait at once and keep the loop spinning.
        pollfd fd{line_.master(), short(POLLIN | (blocked_ ? POLLOUT : 0)), 0};
        const int ready = ::ppoll(&fd, 1, &timeout, &waitmask);
        if (ready < 0) {
            // A stop signal let in by waitmask ends the wait here, and the next turn sees the flag
            // it set.
            if (errno == EINTR)
                continue;
            failure_ = std::string("ppoll: ") + std::strerror(errno);
            return EndReason::failure;
        }
        if (fd.revents & POLLOUT)
            blocked_ = false;
        if (fd.revents & POLLIN)
            readreplies(Clock::now());
        if ((fd.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(fd.revents & POLLIN)) {
            // The simulator holds the slave open itself, so this means the terminal is broken.
            failure_ = "the pseudo-terminal hung up";
            return EndReason::failure;
        }
    }
}

// The earliest moment at which run() has something to do. It may lie in the past.
Clock::time_point Board::wakeup(Clock::time_point now) const {
    Clock::time_point at = now + longestwait;
    // A blocked queue sets no time, since POLLOUT ends that wait. Otherwise now + burst lets about
    // four bytes of 521 us each fall due before the next write.
    if (!out_.empty() && !blocked_)
        at = std::min(at,
                      options_.flood ? now : std::max({nextbyte_, now + burst, out_.front().due}));
    if (phase_ == Phase::awaitreply)
        at = std::min(at, replydeadline_);
    if (auto lone = reader_.deadline())
        at = std::min(at, *lone);
    if (options_.untilpid != 0)
        at = std::min(at, nextpidcheck_);
    if (phase_ == Phase::draining)
        at = std::min(at, nextdraincheck_);
    return at;
}

void Board::push(Kind kind, std::vector<std::uint8_t> bytes, Clock::duration pause) {
    Segment segment{kind, std::move(bytes)};
    // The whole segment is sent unless queuereplay() lowers this. The size is taken from the
    // segment because bytes has been moved from.
    segment.stopat = segment.bytes.size();
    segment.pause = pause;
    out_.push_back(std::move(segment));
}

void Board::startidle() {
    if (options_.noise > 0.0 && std::bernoulli_distribution(options_.noise)(noise_)) {
        // Noise holds no status letter, so the PC's decoder drops every byte of it and the
        // frames around it still decode.
        std::vector<std::uint8_t> bytes(std::uniform_int_distribution<int>(1, 16)(noise_));
        // The standard does not allow the distribution to use an 8-bit type, so it draws ints that
        // are narrowed afterwards.
        std::uniform_int_distribution<int> value(0, 255);
        for (auto& b : bytes) {
            do
                b = std::uint8_t(value(noise_));
            while (isletter(b));
        }
        push(Kind::noise, std::move(bytes));
    }
    push(Kind::idle, {letterI, options_.trigger});
    // completed() moves on to awaitreply once the report is written; a reply that arrives before
    // that is logged as extra.
    phase_ = Phase::idle;
}

void Board::startframe() {
    const Frame frame = captureframe(options_.signal, vrange_, timebase_, options_.trigger);
    // The board captures its 240 samples after "T" and before "R", which takes 240 sample
    // periods on the line.
    const auto capture =
        options_.flood ? Clock::duration::zero()
                       : std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(framesamples * sampleperiod(timebase_)));
    // The pause belongs to this segment, so writedue() holds back the "R" queued behind it until
    // the capture time has passed.
    push(Kind::pretrigger, {letterP, letterT}, capture);
    std::vector<std::uint8_t> bytes;
    // The two extra bytes are "R" and "F". The 242 bytes take about 126 ms at 19200 baud.
    bytes.reserve(framesamples + 2);
    bytes.push_back(letterR);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    bytes.push_back(letterF);
    push(Kind::frame, std::move(bytes));
    phase_ = Phase::frame;
}

void Board::queuereplay(Clock::time_point now) {
    // One pass through the file; a file without board bytes is one empty chunk, so that the
    // pass still ends.
    static const ReplayChunk nothing;
    const std::size_t count = std::max<std::size_t>(replay_.size(), 1);
    // A copy runs ahead over bytes that are only queued; counter_ itself moves when they are sent.
    // It starts from the frames of earlier passes, so with a limit of 5 and 3 frames per pass, the
    // second pass is cut after its second frame.
    FrameCounter ahead = counter_;
    for (std::size_t c = 0; c < count; ++c) {
        const ReplayChunk& chunk = replay_.empty() ? nothing : replay_[c];
        push(Kind::replay, chunk.bytes);
        Segment& segment = out_.back();
        segment.due = now + chunk.at;
        segment.lastreplay = c + 1 == count;
        if (options_.frames == 0)
            continue;
        // Stop right after the frame that reaches the limit, with its "F" if the file has it.
        for (std::size_t i = 0; i < segment.bytes.size(); ++i) {
            if (!ahead.feed(segment.bytes[i]) || ahead.frames() < options_.frames)
                continue;
            // For a chunk of "I", a level, "R" and 240 samples the last sample is at index 242, so
            // 243 bytes are sent, or 244 if an "F" follows.
            segment.stopat = i + 1;
            const std::uint8_t* next = i + 1 < segment.bytes.size() ? &segment.bytes[i + 1]
                                       : c + 1 < replay_.size() && !replay_[c + 1].bytes.empty()
                                           ? &replay_[c + 1].bytes.front()
                                           : nullptr;
            if (next && *next == letterF) {
                if (i + 1 < segment.bytes.size())
                    ++segment.stopat;
                else if (c + 1 < count) {
                    // The "F" begins the next chunk: send it alone and end there.
                    push(Kind::replay, {letterF});
                    out_.back().due = now + replay_[c + 1].at;
                }
            }
            // This is the separate "F" segment if one was pushed, else the cut one. Nothing is
            // queued after it, so completed() must see the pass end here.
            out_.back().lastreplay = true;
            return;
        }
    }
}

// Nothing new is queued from here on; run() returns the reason once drained() is true.
void Board::startdrain(EndReason reason, Clock::time_point now) {
    phase_ = Phase::draining;
    endreason_ = reason;
    drainstart_ = now;
    nextdraincheck_ = now;
    emptychecks_ = 0;
}

bool Board::drained(Clock::time_point now) {
    // Closing the master would hang up the slave and throw away what the PC has not read
    // yet, so the simulator waits until the PC has taken every byte (or gives up).
    if (!out_.empty())
        return false;
    // A PC that has stopped reading must not keep the simulator alive, so after the timeout it
    // ends with bytes still unread.
    if (now - drainstart_ >= draintimeout)
        return true;
    if (now < nextdraincheck_)
        return false;
    nextdraincheck_ = now + draincheck;
    // Two empty looks in a row: bytes may still be on their way into the slave's queue.
    emptychecks_ = line_.unread() == 0 ? emptychecks_ + 1 : 0;
    // The looks are at least 10 ms apart, and one that finds unread bytes starts the count again.
    return emptychecks_ >= 2;
}

// Sends from the front of the queue until the pacing, a due time or a full terminal stops it.
// False means a failed write, with the reason in failure_; a full terminal is no failure.
bool Board::writedue(Clock::time_point now) {
    while (!out_.empty() && !blocked_) {
        Segment& segment = out_.front();
        std::size_t count = segment.stopat - segment.sent;
        if (!options_.flood) {
            // Later segments wait too, even if they are due, so the byte order is kept.
            if (now < segment.due)
                break;
            if (segment.sent == 0)
                nextbyte_ = std::max(nextbyte_, segment.due);
            if (now < nextbyte_)
                break;
            // After a stall of 100 ms nextbyte_ becomes now - 4 ms, which gives 4,000,000 /
            // 520,833 + 1 = 8 bytes instead of nearly 200. The + 1 is the byte due at nextbyte_
            // itself.
            nextbyte_ = std::max(nextbyte_, now - maxlag);
            const auto due = (now - nextbyte_) / byteperiod + 1;
            count = std::min(count, std::size_t(due));
        }
        // An empty replay chunk has nothing to write but must still be completed below, as it may
        // end the pass.
        if (count > 0) {
            const ssize_t written =
                ::write(line_.master(), segment.bytes.data() + segment.sent, count);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    blocked_ = true;
                    break;
                }
                failure_ = std::string("write: ") + std::strerror(errno);
                return false;
            }
            // Only the bytes the terminal took are recorded and counted; the rest of a short write
            // comes round again. The call precedes the update of segment.sent, which its pointer
            // depends on.
            sent(segment.bytes.data() + segment.sent, std::size_t(written));
            segment.sent += std::size_t(written);
            // Advancing from nextbyte_ and not from now keeps late wakeups from slowing the line
            // down.
            if (!options_.flood)
                nextbyte_ += written * byteperiod;
            if (std::size_t(written) < count) {
                blocked_ = true;
                break;
            }
        }
        if (segment.sent < segment.stopat)
            break;
        // Taken off the queue before completed() runs, since that may queue the next segments.
        const Segment done = std::move(segment);
        out_.pop_front();
        // nextbyte_ already lies after the last byte, so the silence starts when that byte has
        // left the line.
        if (!options_.flood && done.pause > Clock::duration::zero())
            nextbyte_ = std::max(nextbyte_, now) + done.pause;
        completed(done, now);
    }
    return true;
}

void Board::sent(const std::uint8_t* bytes, std::size_t count) {
    if (record_)
        record_->write(reinterpret_cast<const char*>(bytes), std::streamsize(count));
    for (std::size_t i = 0; i < count; ++i) {
        if (counter_.feed(bytes[i]))
            log_.line("frame " + std::to_string(counter_.frames()));
    }
}

// Decides what follows a segment that has been sent. For a played board this and onreply() drive
// the cycle from idle report to reply to frame.
void Board::completed(const Segment& segment, Clock::time_point now) {
    switch (segment.kind) {
    case Kind::noise:
        log_.line("noise " + std::to_string(segment.bytes.size()));
        break;
    case Kind::idle:
        log_.line("idle " + std::to_string(options_.trigger));
        phase_ = Phase::awaitreply;
        replydeadline_ = now + idlerepeat;
        // noreply() compares against this count to tell whether anyone has read in the meantime.
        unreadatidle_ = line_.unread();
        break;
    // The frame is already queued behind it, and writedue() has applied the pause.
    case Kind::pretrigger:
        break;
    case Kind::frame:
        if (record_)
            record_->flush();
        if (options_.frames != 0 && counter_.frames() >= options_.frames)
            startdrain(EndReason::frames, now);
        else
            startidle();
        break;
    case Kind::replay:
        if (!segment.lastreplay)
            break;
        if (record_)
            record_->flush();
        // A cut segment has reached the frame limit by itself; the counter covers a limit met
        // exactly at the end of the chunk. Both are tested before loop, so --frames ends a looping
        // replay.
        if (segment.stopat < segment.bytes.size() ||
            (options_.frames != 0 && counter_.frames() >= options_.frames))
            startdrain(EndReason::frames, now);
        else if (options_.loop)
            queuereplay(now);
        else
            startdrain(EndReason::replay, now);
        break;
    }
}

void Board::noreply() {
    // Nobody took a byte while the idle report waited: there is no PC reading, and a real line
    // would have lost what was sent. Dropping it spares the PC a pile of stale idle reports
    // when it opens the port.
    const int unread = line_.unread();
    // If 2 bytes were unread after the report and 2 still are, they are dropped. If only 1 is
    // left, somebody is reading and it stays.
    if (unread > 0 && unread >= unreadatidle_) {
        line_.dropunread();
        log_.line("drop " + std::to_string(unread));
    }
    startidle();
}

void Board::readreplies(Clock::time_point now) {
    std::uint8_t buffer[256];
    for (;;) {
        const ssize_t n = ::read(line_.master(), buffer, sizeof buffer);
        if (n <= 0)
            return; // EAGAIN when all is read; nothing else is expected with the slave held
        for (ssize_t i = 0; i < n; ++i) {
            // Expiry is checked before each byte, so a first byte that has waited too long is
            // reported and not paired with a new one.
            if (auto event = reader_.expire(now))
                onreply(*event);
            if (auto event = reader_.feed(buffer[i], now))
                onreply(*event);
        }
    }
}

void Board::onreply(const ReplyEvent& event) {
    const int first = event.first;
    const int second = event.second;
    switch (event.kind) {
    case ReplyEvent::Kind::reply:
        // In a replay the replies are only logged, as the recorded bytes are fixed. While awaiting
        // one, startframe() changes the phase at once, so a second reply in the same read counts
        // as extra.
        if (phase_ == Phase::awaitreply || phase_ == Phase::replay) {
            log_.line("reply " + pair(first, second));
            if (options_.verbose)
                std::fprintf(stderr, "quindle-simboard: reply %d %d (%s, %s)\n", first, second,
                             amplifierrange(first)->label, timebaseat(second)->label);
            if (phase_ == Phase::awaitreply) {
                vrange_ = first;
                timebase_ = second;
                startframe();
            }
        } else {
            log_.line("extra " + pair(first, second));
            warn("ignored reply " + pair(first, second) + ": no idle report is waiting for one");
        }
        break;
    case ReplyEvent::Kind::badbyte:
        log_.line("bad " + std::to_string(first));
        warn("ignored byte " + std::to_string(first) + ": not a range index 0..3");
        break;
    case ReplyEvent::Kind::badpair:
        log_.line("bad " + pair(first, second));
        warn("ignored bytes " + pair(first, second) + ": " + std::to_string(second) +
             " is not a timebase index 0..6");
        break;
    case ReplyEvent::Kind::lone:
        log_.line("lone " + std::to_string(first));
        warn("ignored byte " + std::to_string(first) + ": no timebase index followed it");
        break;
    }
}

void Board::warn(const std::string& text) const {
    std::fprintf(stderr, "quindle-simboard: %s\n", text.c_str());
}

} // namespace quindle::simboard
