// The CSV format of frames.
#include "csvfile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace quindle {

std::string iso8601(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    const std::time_t seconds = std::time_t(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    const int millis = int(((ms % 1000) + 1000) % 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                  utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                  utc.tm_sec, millis);
    return text.data();
}

std::string csvnumber(double value) {
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed);
    return std::string(buffer.data(), result.ptr);
}

namespace {

// A positive period's shortest decimal as its digits and the power of ten of its last digit:
// 1.04e-05 is 104 x 10^-7. The sample times are short decimals (10.4 us, 100 us), and i times
// such a decimal is exact in decimal digits where the double product i x T is not. std::to_chars
// gives the shortest decimal; its product by a small whole number is a few lines of digit
// arithmetic, too little to take a big-number library for.
struct Period {
    std::string digits; // empty for a period with no decimal: 0, below 0 or not finite
    int exponent = 0;
    double value = 0;

    explicit Period(double period) : value(period) {
        if (!(period > 0) || !std::isfinite(period))
            return;
        std::array<char, 64> buffer{};
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), period,
                                          std::chars_format::scientific);
        const std::string_view text(buffer.data(), std::size_t(result.ptr - buffer.data()));
        const std::size_t e = text.find('e');
        for (const char c : text.substr(0, e))
            if (c != '.')
                digits += c;
        int power = 0;
        const std::string_view after = text.substr(e + 1);
        std::from_chars(after.data() + (after.front() == '+'), after.data() + after.size(), power);
        exponent = power - int(digits.size()) + 1;
    }

    std::string time(std::uint32_t index) const {
        if (digits.empty())
            return csvnumber(double(index) * value);
        // The digits times the index from the last digit up; each step fits in 64 bits, as the
        // carry stays below the index.
        std::string product;
        std::uint64_t carry = 0;
        for (auto d = digits.rbegin(); d != digits.rend(); ++d) {
            const std::uint64_t v = std::uint64_t(*d - '0') * index + carry;
            product += char('0' + v % 10);
            carry = v / 10;
        }
        for (; carry != 0; carry /= 10)
            product += char('0' + carry % 10);
        // product holds the digits lowest first: drop the zeros the point makes needless.
        int power = exponent;
        while (power < 0 && product.size() > 1 && product.front() == '0') {
            product.erase(0, 1);
            ++power;
        }
        while (product.size() > 1 && product.back() == '0')
            product.pop_back();
        std::reverse(product.begin(), product.end());
        if (product == "0")
            return product;
        if (power >= 0)
            return product + std::string(std::size_t(power), '0');
        const std::size_t decimals = std::size_t(-power);
        if (product.size() > decimals)
            return product.insert(product.size() - decimals, 1, '.');
        return "0." + std::string(decimals - product.size(), '0') + product;
    }
};

// index,time_s,level,volts of sample i, without the line end.
void appendrow(std::string& out, const FrameRecord& frame, const Period& period, std::size_t i) {
    const std::uint8_t level = frame.samples[i];
    out += std::to_string(i);
    out += ',';
    out += period.time(std::uint32_t(i));
    out += ',';
    out += std::to_string(level);
    out += ',';
    out += csvnumber(levelvolts(level, frame.vrange));
}

// A text as one comment line: a line break in it would start a row.
std::string oneline(std::string_view text) {
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return out;
}

std::string settings(const FrameRecord& frame) {
    return "range " + rangelabel(frame.vrange) + ", sample time " + timebaselabel(frame.timebase) +
           " (" + csvnumber(sampleperiod(frame.timebase)) + " s), trigger level " +
           std::to_string(frame.triglevel) + " (" +
           csvnumber(levelvolts(frame.triglevel, frame.vrange)) + " V)";
}

} // namespace

std::string csvtime(std::uint32_t index, double period) {
    return Period(period).time(index);
}

std::string framecsv(const FrameRecord& frame, std::string_view program) {
    return framecsv(Trace(frame), program, {});
}

std::string framecsv(const Trace& trace, std::string_view program, std::string_view note) {
    const FrameRecord& frame = trace.frame;
    std::string out;
    out.reserve(240 * 48 + 512);
    out += "# " + std::string(program) + "\n";
    out += "# captured " + iso8601(frame.captured) + "\n";
    out += "# port " + frame.port + "\n";
    out += "# range " + rangelabel(frame.vrange) + "\n";
    out += "# sample time " + timebaselabel(frame.timebase) + " (period " +
           csvnumber(sampleperiod(frame.timebase)) + " s)\n";
    // A whole level's text is its digits, so a plain frame's line is as it always was.
    out += "# trigger level " + csvnumber(trace.trigger()) + " (" +
           csvnumber(levelvolts(trace.trigger(), frame.vrange)) + " V)" +
           (trace.meantriglevel ? ", the mean" : "") + "\n";
    out += "# frame " + std::to_string(frame.number) + "\n";
    if (trace.isaveraged())
        out += "# averaged " + std::to_string(trace.averaged) + " frames\n";
    if (!note.empty())
        out += "# " + oneline(note) + "\n";
    out += std::string(csvcolumns) + "\n";
    const Period period(sampleperiod(frame.timebase));
    for (std::size_t i = 0; i < frame.samples.size(); ++i) {
        if (trace.isaveraged()) {
            const double level = trace.level(i);
            out += std::to_string(i);
            out += ',';
            out += period.time(std::uint32_t(i));
            out += ',';
            out += csvnumber(level);
            out += ',';
            out += csvnumber(levelvolts(level, frame.vrange));
        } else {
            appendrow(out, frame, period, i);
        }
        out += '\n';
    }
    return out;
}

std::string persistencecsv(const PersistenceMap& map, std::string_view program,
                           std::chrono::system_clock::time_point at) {
    const bool infinite = map.mode() == PersistenceMode::infinite;
    std::string mode = "off";
    if (infinite)
        mode = "infinite, whole hits";
    else if (map.mode() == PersistenceMode::fading)
        mode = "fading, time constant " + csvnumber(map.timeconstant()) +
               " s, weights at the last frame";
    std::string out;
    out.reserve(std::size_t(PersistenceMap::levels) * (PersistenceMap::columns * 4 + 32) + 512);
    out += "# " + std::string(program) + "\n";
    out += "# written " + iso8601(at) + "\n";
    out += "# range " + rangelabel(map.vrange()) + "\n";
    out += "# sample time " + timebaselabel(map.timebase()) + " (period " +
           csvnumber(sampleperiod(map.timebase())) + " s)\n";
    out += "# persistence " + mode + "\n";
    out += "# frames " + std::to_string(map.frames()) + "\n";
    out += "level,volts";
    for (int c = 0; c < PersistenceMap::columns; ++c)
        out += ",s" + std::to_string(c);
    out += '\n';
    for (int level = PersistenceMap::levels - 1; level >= 0; --level) {
        out += std::to_string(level);
        out += ',';
        out += csvnumber(levelvolts(level, map.vrange()));
        for (int c = 0; c < PersistenceMap::columns; ++c) {
            out += ',';
            const double w = map.hits(c, level);
            // Whole hits are exact in a double far beyond any count of frames.
            out += infinite ? std::to_string(std::uint64_t(w)) : csvnumber(w);
        }
        out += '\n';
    }
    return out;
}

std::string frameloghead(std::string_view program, std::chrono::system_clock::time_point begun) {
    return "# " + std::string(program) + "\n# log begun " + iso8601(begun) + "\n" +
           std::string(logcolumns) + "\n";
}

std::string framelogrows(const FrameRecord& frame) {
    std::string out;
    out.reserve(240 * 48 + 200);
    const std::string number = std::to_string(frame.number);
    out += "# frame " + number + " captured " + iso8601(frame.captured) + ", port " + frame.port +
           ", " + settings(frame) + "\n";
    const Period period(sampleperiod(frame.timebase));
    for (std::size_t i = 0; i < frame.samples.size(); ++i) {
        out += number;
        out += ',';
        appendrow(out, frame, period, i);
        out += '\n';
    }
    return out;
}

} // namespace quindle
