// A small reader of the CSV files that the export and the frame log write, for the tests.
#pragma once

#include <charconv>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace csvtest {

// The sample periods of the timebase table in whole nanoseconds, for times worked out in
// integers: sample i lies at exactly i x periodns[t] ns.
inline constexpr std::int64_t periodns[7] = {10400, 20500, 50000, 100000, 200000, 500000, 1000000};

// The double nearest to i x periodns[t] ns in seconds: one division of two integers that a
// double holds exactly, so the one rounding of an exact decimal text read back.
inline double exacttime(std::int64_t index, int timebase) {
    return double(index * periodns[timebase]) / 1e9;
}

struct Parsed {
    std::vector<std::string> comments;           // without the leading "# ", in file order
    std::size_t commentsabove = 0;               // comment lines above the header row
    std::vector<std::string> names;              // the header row: the first other line
    std::vector<std::vector<double>> rows;       // every field after the header as a number
    std::vector<std::vector<std::string>> texts; // the same fields as written
    bool wellformed = true; // a header row, and every field read whole as a number
};

inline std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        out.push_back(
            line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return out;
        start = comma + 1;
    }
}

inline Parsed parse(const std::string& text) {
    Parsed out;
    std::istringstream lines(text);
    std::string line;
    bool header = false;
    while (std::getline(lines, line)) {
        if (line.rfind("# ", 0) == 0) {
            out.comments.push_back(line.substr(2));
            continue;
        }
        if (!header) {
            header = true;
            out.commentsabove = out.comments.size();
            out.names = fields(line);
            continue;
        }
        std::vector<double> row;
        for (const std::string& field : fields(line)) {
            double value = 0;
            const auto r = std::from_chars(field.data(), field.data() + field.size(), value);
            if (field.empty() || r.ec != std::errc() || r.ptr != field.data() + field.size())
                out.wellformed = false;
            row.push_back(value);
        }
        if (row.size() != out.names.size())
            out.wellformed = false;
        out.texts.push_back(fields(line));
        out.rows.push_back(row);
    }
    out.wellformed = out.wellformed && header;
    return out;
}

} // namespace csvtest
