// Reading a reference from a CSV file.
#include "referencecsv.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace quindle {

namespace {

// Parses CSV text into a reference in one pass over views of the text, and loads that text from a
// file. The first line that is neither blank nor a comment fixes the two column positions, and
// later lines are split and converted by them. Any failure throws ReferenceError, so a caller gets
// a complete reference or none.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    for (;;) {
        const std::size_t comma = line.find(',');
        out.push_back(line.substr(0, comma));
        // The piece after the last comma is a field even when empty: "a,,b" gives three fields and
        // "a," gives two.
        if (comma == std::string_view::npos)
            return out;
        line.remove_prefix(comma + 1);
    }
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

std::optional<double> number(std::string_view field) {
    field = trimmed(field);
    // from_chars takes no leading plus; a file may well write one.
    if (field.size() > 1 && field.front() == '+')
        field.remove_prefix(1);
    double value = 0;
    const auto r = std::from_chars(field.data(), field.data() + field.size(), value);
    // from_chars stops at the first character it cannot use, so the end check refuses "1.5V". It
    // also accepts "inf" and "nan", which the finite check turns away.
    if (field.empty() || r.ec != std::errc() || r.ptr != field.data() + field.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

Reference referencefromcsv(std::string_view text, const std::string& filename, std::string name) {
    const auto fail = [&](std::size_t line, const std::string& what) {
        throw ReferenceError(filename + ", line " + std::to_string(line) + ": " + what);
    };
    Reference r;
    r.name = std::move(name);
    std::optional<std::size_t> timecolumn, voltcolumn;
    bool header = false;
    std::size_t number_ = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final line feed the rest is consumed whole; end + 1 would wrap to 0 there and
        // the loop would never finish.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Skipped lines count too, so that messages give the line's place in the file.
        ++number_;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The blank test comes first because front() needs a line that is not empty. A '#' after
        // leading spaces does not start a comment.
        if (trimmed(line).empty() || line.front() == '#')
            continue;
        const std::vector<std::string_view> f = fields(line);
        if (!header) {
            header = true;
            for (std::size_t i = 0; i < f.size(); ++i) {
                // When a name appears twice, its first column is used.
                if (trimmed(f[i]) == "time_s" && !timecolumn)
                    timecolumn = i;
                if (trimmed(f[i]) == "volts" && !voltcolumn)
                    voltcolumn = i;
            }
            if (!timecolumn)
                fail(number_, "no time_s column");
            if (!voltcolumn)
                fail(number_, "no volts column");
            continue;
        }
        ReferencePoint p;
        for (auto [column, value, label] : {std::tuple{*timecolumn, &p.time, "time_s"},
                                            std::tuple{*voltcolumn, &p.volts, "volts"}}) {
            if (column >= f.size())
                fail(number_, std::string("no ") + label + " value");
            const std::optional<double> v = number(f[column]);
            if (!v)
                fail(number_, "\"" + std::string(trimmed(f[column])) + "\" is not a number");
            *value = *v;
        }
        // Equal times are refused as well, since referencevolts divides by the gap between
        // neighbouring points.
        if (!r.points.empty() && !(p.time > r.points.back().time))
            fail(number_, "the time does not come after the line before's");
        r.points.push_back(p);
    }
    if (!header)
        throw ReferenceError(filename + ": no line names the time_s and volts columns");
    if (r.points.size() < 2)
        throw ReferenceError(filename + ": fewer than 2 points");
    return r;
}

Reference readreferencefile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status))
        throw ReferenceError(path + ": no such file");
    if (!fs::is_regular_file(status))
        throw ReferenceError(path + ": not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ReferenceError(path + ": cannot be read");
    std::ostringstream text;
    // An empty file inserts nothing, which fails the string stream but not the file.
    text << in.rdbuf();
    if (in.bad())
        throw ReferenceError(path + ": cannot be read");
    fs::path stem = fs::path(path).filename();
    // Only the last suffix goes: "run.2.csv" becomes "run.2", while "run.txt" stays whole.
    if (stem.extension() == ".csv" || stem.extension() == ".CSV")
        stem.replace_extension();
    return referencefromcsv(text.str(), path, stem.string());
}

} // namespace quindle
