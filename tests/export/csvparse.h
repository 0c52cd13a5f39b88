// A small reader of the CSV files that the export and the frame log write, for the tests.
#pragma once

#include <charconv>
#include <sstream>
#include <string>
#include <vector>

namespace csvtest {

struct Parsed {
    std::vector<std::string> comments;     // without the leading "# "
    std::vector<std::vector<double>> rows; // every field as a number
    bool wellformed = true;                // every field read whole as a number
};

inline Parsed parse(const std::string& text) {
    Parsed out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("# ", 0) == 0) {
            out.comments.push_back(line.substr(2));
            continue;
        }
        std::vector<double> row;
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = line.find(',', start);
            const std::string field =
                line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            double value = 0;
            const auto r = std::from_chars(field.data(), field.data() + field.size(), value);
            if (field.empty() || r.ec != std::errc() || r.ptr != field.data() + field.size())
                out.wellformed = false;
            row.push_back(value);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        out.rows.push_back(row);
    }
    return out;
}

} // namespace csvtest
