// The command line of quindle-simboard.
#include "options.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace quindle::simboard {

namespace {

// Accepts only text that is a number from end to end: "12x", " 5", "+5" and "" all give nullopt,
// as does a value that does not fit T.
template <typename T> std::optional<T> number(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    // from_chars also reads "inf" and "nan". A NaN would slip through the callers' range checks,
    // because its comparisons with < and > are false.
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value))
            return std::nullopt;
    }
    return value;
}

} // namespace

// Returns the options, or the message for the first thing wrong. A repeated option overwrites its
// earlier value. Parsing goes on after --help, so a mistake elsewhere on the line still gives the
// message.
std::variant<Options, std::string> parseoptions(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlinevalue;
        // Only arguments that begin with "--" are split, and at the first '=': "--link=a=b" is the
        // option --link with the value "a=b".
        if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlinevalue = name.substr(eq + 1);
            name.resize(eq);
        }
        // A switch given a value, such as "--loop=1", fails this test in every branch and ends up
        // as an unknown option.
        const auto flag = [&]() { return !inlinevalue; };
        // The option's value: after '=' or the next argument.
        std::optional<std::string> value;
        // An inline value wins, even an empty one as in "--freq=". Otherwise the next argument is
        // taken whatever it looks like, so "--offset -2" works, and i moves on so that it is not
        // parsed as an option too.
        const auto takevalue = [&]() -> bool {
            if (inlinevalue)
                value = inlinevalue;
            else if (i + 1 < args.size())
                value = args[++i];
            return value.has_value();
        };
        // Call it after takevalue(), as it quotes the value: "--trigger 300" gives "bad value
        // '300' for --trigger: a level is 0..255".
        const auto bad = [&](std::string_view what) {
            return "bad value '" + value.value_or("") + "' for " + name + ": " + std::string(what);
        };

        if (name == "--help" && flag()) {
            options.help = true;
        } else if (name == "--flood" && flag()) {
            options.flood = true;
        } else if (name == "--fast" && flag()) {
            // A replay as fast as the terminal takes it is the flood's pace.
            options.fast = true;
            // fast is kept as well because it needs --replay, checked at the end, while --flood
            // also works without one.
            options.flood = true;
        } else if (name == "--loop" && flag()) {
            options.loop = true;
        } else if (name == "--verbose" && flag()) {
            options.verbose = true;
        } else if (name == "--link" || name == "--replay" || name == "--record" ||
                   name == "--log") {
            if (!takevalue())
                return name + " needs a file name";
            // An empty string in these fields means that the option was not given, so an empty
            // name would be silently ignored.
            if (value->empty())
                return bad("the file name is empty");
            // The reference picks the field to fill, so the four file options share the checks
            // above. A new one needs its name both in the condition and here.
            std::string& field = name == "--link"     ? options.link
                                 : name == "--replay" ? options.replay
                                 : name == "--record" ? options.record
                                                      : options.log;
            field = *value;
        } else if (name == "--trigger") {
            if (!takevalue())
                return name + " needs a level";
            // Read as an int and checked before it is narrowed to a byte; a plain cast would turn
            // 256 into 0.
            auto level = number<int>(*value);
            if (!level || *level < 0 || *level > 255)
                return bad("a level is 0..255");
            options.trigger = std::uint8_t(*level);
        } else if (name == "--signal") {
            if (!takevalue())
                return name + " needs a waveform";
            auto waveform = waveformnamed(*value);
            if (!waveform)
                return bad("sine, square, triangle or sine2");
            options.signal.waveform = *waveform;
        } else if (name == "--freq") {
            if (!takevalue())
                return name + " needs a frequency";
            auto hz = number<double>(*value);
            // Zero is refused, while 1e7 itself is still accepted.
            if (!hz || *hz <= 0.0 || *hz > 1e7)
                return bad("hertz above 0, at most 10 MHz");
            options.signal.frequency = *hz;
        } else if (name == "--amplitude") {
            if (!takevalue())
                return name + " needs volts";
            auto volts = number<double>(*value);
            if (!volts || *volts < 0.0 || *volts > 1000.0)
                return bad("volts peak 0..1000");
            options.signal.amplitude = *volts;
        } else if (name == "--offset") {
            if (!takevalue())
                return name + " needs volts";
            auto volts = number<double>(*value);
            // fabs() checks both ends at once, since an offset may be negative, unlike an
            // amplitude.
            if (!volts || std::fabs(*volts) > 1000.0)
                return bad("volts -1000..1000");
            options.signal.offset = *volts;
        } else if (name == "--frames") {
            if (!takevalue())
                return name + " needs a count";
            auto count = number<long>(*value);
            // 0 is refused because Board takes frames == 0 as no limit.
            if (!count || *count < 1)
                return bad("a count of 1 or more");
            options.frames = *count;
        } else if (name == "--noise") {
            if (!takevalue())
                return name + " needs a probability";
            auto p = number<double>(*value);
            // Both ends are allowed: 0 turns noise off and 1 puts it before each idle report. A
            // value outside would break the precondition of the bernoulli_distribution in
            // startidle().
            if (!p || *p < 0.0 || *p > 1.0)
                return bad("a probability 0..1");
            options.noise = *p;
        } else if (name == "--seed") {
            if (!takevalue())
                return name + " needs a number";
            // The type sets the range: from_chars reports 4294967296 as out of range and takes no
            // minus sign for an unsigned type.
            auto seed = number<std::uint32_t>(*value);
            if (!seed)
                return bad("a number 0..4294967295");
            options.seed = *seed;
        } else if (name == "--until-pid") {
            if (!takevalue())
                return name + " needs a process id";
            auto pid = number<long>(*value);
            // Board::run() reads 0 as no process to watch, and kill() takes 0 and negative numbers
            // as process groups. The upper bound is the largest signed 32-bit value, which keeps
            // the cast to pid_t from changing the number.
            if (!pid || *pid < 1 || *pid > 0x7fffffffL)
                return bad("a process id above 0");
            options.untilpid = *pid;
        } else {
            // Quotes the argument as typed, with its '=' part, which has been cut from name.
            return "unknown option '" + args[i] + "'";
        }
    }
    // Checked after the loop so that --loop may stand before or after --replay.
    if (options.loop && options.replay.empty())
        return std::string("--loop needs --replay");
    if (options.fast && options.replay.empty())
        return std::string("--fast needs --replay");
    return options;
}

// The defaults, limits and times in this text are written out by hand, so a change to the checks
// above or to the board's timing, such as the 500 ms idle repeat, has to be made here too.
std::string usage() {
    // A raw string, so quotes and line breaks stand as they are. It ends at the first closing
    // parenthesis followed directly by a double quote, so the text must not contain that pair.
    return R"(Usage: quindle-simboard [options]

Plays the scope board's side of the serial link on a pseudo-terminal and prints the path of
its slave device on stdout. The board sends "I" with its trigger level, waits for the two-byte
settings reply (range 0..3, timebase 0..6; "I" is sent again every 500 ms while none comes),
then sends "P", "T", "R" with 240 samples of a test signal captured at the settings of the
reply, and "F"; then "I" again.

  --link PATH        make PATH a symlink to the slave device (an existing symlink is
                     replaced); it is removed at exit. QUINDLE_COM2=PATH points Quindle at it
  --trigger N        trigger level 0..255 sent with each idle report (default 127)
  --signal NAME      sine, square, triangle or sine2, a sine with its second harmonic
                     (default sine)
  --freq HZ          signal frequency (default 1000)
  --amplitude V      signal peak in volts above and below its mid level (default 2)
  --offset V         volts of the signal's mid level (default 2.5)
  --flood            send as fast as the terminal takes bytes, without the 19200 baud line
                     pacing and the capture time of 240 samples
  --replay FILE      send the board's bytes of the session recording FILE instead of playing
                     the board, each no sooner than its recorded time after the first (paced
                     at 19200 baud unless --flood); its settings replies are not sent. A raw
                     recording of the old kind is sent as it is, see below
  --fast             with --replay, send as fast as the terminal takes bytes, without the
                     recorded times (the same as --flood)
  --loop             with --replay, start again at the end of the file
  --record FILE      write every byte sent to FILE (a raw recording)
  --frames N         stop after N frames
  --noise P          before each idle report, send a burst of random bytes that are none of
                     the letters I, P, T, R, F with probability P (0..1)
  --seed N           seed of the noise (default 1)
  --until-pid PID    stop when process PID has ended
  --log FILE         write one line per event to FILE: "idle L", "reply R T", "frame N",
                     "noise N", "drop N", "bad B", "bad R B", "lone R", "extra R T", "end WHY"
  --verbose          print each settings reply on stderr
  --help             print this text

Volts are on Quindle's scale: level L reads as L x full scale / 255, so 0 V is level 0 and the
range's full scale (0.5, 5, 10 or 20 V, the range of the last settings reply) level 255. The
signal is turned into levels at that range and clips at 0 V and at full scale; the defaults fill
most of the screen at 5 V, Quindle's start range.

A session recording names the range and the sample time in its settings replies, and --replay
says on stderr those of the first one: Quindle must be set to them by hand, since at other
settings its volts, times and measurements are wrong. A raw recording of the old kind (a file
without the recording's magic "QREC") holds only the board's bytes: the trigger levels and the
samples. Nothing in it names the range or the sample time it was recorded with, so --replay
says so on stderr.

Bytes from the PC that are not a settings reply are reported on stderr and ignored.
The simulator keeps the slave device open itself, so the PC may open and close it any number of
times; bytes that nobody reads while an idle report waits for its reply are dropped, as on a
line with nobody listening. It ends with status 0 on SIGINT or SIGTERM, after --frames N, at the
end of a replay without --loop and when the --until-pid process has ended; a bad command line
gives status 2.
)";
}

} // namespace quindle::simboard
