// Quantities as text in scaled units: the reading style and the tick style.
#include "quantity.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <span>

namespace quindle {

namespace {

struct Prefix {
    double scale;
    const char* unit;
};

// Smallest prefix first.
const std::array<Prefix, 2> voltprefixes{{{1e-3, "mV"}, {1, "V"}}};
const std::array<Prefix, 3> secondprefixes{{{1e-6, "\u00b5s"}, {1e-3, "ms"}, {1, "s"}}};
const std::array<Prefix, 3> hertzprefixes{{{1, "Hz"}, {1e3, "kHz"}, {1e6, "MHz"}}};

std::span<const Prefix> prefixes(Unit unit) {
    switch (unit) {
    case Unit::volt:
        return voltprefixes;
    case Unit::second:
        return secondprefixes;
    case Unit::hertz:
        return hertzprefixes;
    }
    return voltprefixes;
}

// The prefix without a multiple, the one zero reads in.
const Prefix& base(std::span<const Prefix> all) {
    return *std::find_if(all.begin(), all.end(), [](const Prefix& p) { return p.scale == 1; });
}

void setseparator(std::string& text, std::string_view sep) {
    if (const auto point = text.find('.'); point != std::string::npos)
        text.replace(point, 1, sep);
}

// Shortest text of v with at most four significant digits, in the C locale.
std::string fourdigits(double v) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 4);
    return std::string(text, end.ptr);
}

double roundfour(double v) {
    const std::string text = fourdigits(v);
    double r = 0;
    std::from_chars(text.data(), text.data() + text.size(), r);
    return r == 0 ? 0.0 : r; // no "-0"
}

} // namespace

std::string fixeddecimals(double value, int decimals) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

std::string formatreading(double value, Unit unit, std::string_view sep) {
    if (!std::isfinite(value))
        return std::string(novalue);
    const std::span<const Prefix> all = prefixes(unit);
    if (value == 0)
        return std::string("0 ") + base(all).unit;
    const double a = std::fabs(value);
    std::size_t p = 0;
    while (p + 1 < all.size() && a >= all[p + 1].scale)
        ++p;
    // Decimals for four significant digits; rounding may carry into a fifth digit or into
    // the next prefix, so the choice is made again on the rounded value.
    auto decimalsfor = [](double x) {
        const int digits = x >= 1 ? int(std::floor(std::log10(x))) + 1 : 1;
        return std::clamp(4 - digits, 0, 3);
    };
    double x = a / all[p].scale;
    int decimals = decimalsfor(x);
    const std::string first = fixeddecimals(x, decimals);
    double rounded = x;
    std::from_chars(first.data(), first.data() + first.size(), rounded);
    if (rounded >= 1000 && p + 1 < all.size()) {
        ++p;
        x = a / all[p].scale;
        decimals = decimalsfor(x);
    } else if (decimalsfor(rounded) != decimals) {
        decimals = decimalsfor(rounded);
    }
    std::string text = fixeddecimals(x, decimals);
    setseparator(text, sep);
    return (value < 0 ? "-" : "") + text + " " + all[p].unit;
}

std::string formatreading(std::optional<double> value, Unit unit, std::string_view sep) {
    return value ? formatreading(*value, unit, sep) : std::string(novalue);
}

std::string formattick(double value, Unit unit, std::string_view sep, double step) {
    if (!std::isfinite(value))
        return std::string(novalue);
    // Round first, so that 999.99 us reads "1 ms", not "1000 us".
    const double rounded = roundfour(value);
    const double magnitude = std::fabs(rounded != 0 ? rounded : roundfour(step));
    const std::span<const Prefix> all = prefixes(unit);
    Prefix prefix = magnitude == 0 ? base(all) : all.front();
    for (const Prefix& p : all)
        if (magnitude >= p.scale * (1 - 1e-12))
            prefix = p;
    std::string text = fourdigits(roundfour(rounded / prefix.scale));
    setseparator(text, sep);
    return text + " " + prefix.unit;
}

} // namespace quindle
