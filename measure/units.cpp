// Numbers for reading in scaled units.
#include "units.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace quindle {

namespace {

// Turns measured numbers into short text. formatquantity answers values that are not finite itself
// and picks a prefix table by unit; scaled then chooses the prefix and the decimals. The digits
// come from fixeddecimals, which writes a point whatever the locale, and the caller's separator
// replaces that point afterwards.
struct Prefix {
    double scale;
    const char* unit;
};

// Smallest prefix first.
const std::array<Prefix, 2> voltprefixes{{{1e-3, "mV"}, {1, "V"}}};
const std::array<Prefix, 3> secondprefixes{{{1e-6, "\u00b5s"}, {1e-3, "ms"}, {1, "s"}}};
const std::array<Prefix, 3> hertzprefixes{{{1, "Hz"}, {1e3, "kHz"}, {1e6, "MHz"}}};

template <std::size_t N>
std::string scaled(double value, const std::array<Prefix, N>& prefixes, const char* base,
                   std::string_view sep) {
    // Negative zero also compares equal to 0, so it gets no minus sign.
    if (value == 0)
        return std::string("0 ") + base;
    const double a = std::fabs(value);
    std::size_t p = 0;
    // This relies on the ascending tables. A value below the smallest scale stays at the first
    // prefix: 0.000392 V reads "0.392 mV".
    while (p + 1 < N && a >= prefixes[p + 1].scale)
        ++p;
    // Decimals for four significant digits; rounding may carry into a fifth digit or into
    // the next prefix, so the choice is made again on the rounded value.
    auto decimalsfor = [](double x) {
        // 751.2 has three digits before the point and gets one decimal; anything below 1 counts as
        // one digit and gets three.
        const int digits = x >= 1 ? int(std::floor(std::log10(x))) + 1 : 1;
        return std::clamp(4 - digits, 0, 3);
    };
    double x = a / prefixes[p].scale;
    int decimals = decimalsfor(x);
    const std::string first = fixeddecimals(x, decimals);
    double rounded = x;
    std::from_chars(first.data(), first.data() + first.size(), rounded);
    // 0.99996 V starts as 999.96 mV, which rounds to "1000.0", so it moves up and reads "1.000 V".
    // The last prefix has nowhere to go: 1500 V stays "1500 V".
    if (rounded >= 1000 && p + 1 < N) {
        ++p;
        x = a / prefixes[p].scale;
        decimals = decimalsfor(x);
    } else if (decimalsfor(rounded) != decimals) {
        // 9.9996 V would read "10.000"; with the decimals chosen again it reads "10.00 V".
        decimals = decimalsfor(rounded);
    }
    std::string text = fixeddecimals(x, decimals);
    if (const auto point = text.find('.'); point != std::string::npos)
        text.replace(point, 1, sep);
    return (value < 0 ? "-" : "") + text + " " + prefixes[p].unit;
}

} // namespace

std::string fixeddecimals(double value, int decimals) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

std::string formatquantity(double value, Unit unit, std::string_view sep) {
    if (!std::isfinite(value))
        return std::string(novalue);
    switch (unit) {
    case Unit::volt:
        return scaled(value, voltprefixes, "V", sep);
    case Unit::second:
        return scaled(value, secondprefixes, "s", sep);
    case Unit::hertz:
        return scaled(value, hertzprefixes, "Hz", sep);
    }
    return std::string(novalue);
}

std::string formatquantity(std::optional<double> value, Unit unit, std::string_view sep) {
    return value ? formatquantity(*value, unit, sep) : std::string(novalue);
}

std::string formatpercent(double fraction, std::string_view sep) {
    if (!std::isfinite(fraction))
        return std::string(novalue);
    std::string text = fixeddecimals(fraction * 100, 1);
    if (const auto point = text.find('.'); point != std::string::npos)
        text.replace(point, 1, sep);
    return text + " %";
}

} // namespace quindle
