// The measurement log.
#include "measurementlog.h"

#include "csvfile.h"
#include "statistics.h"

namespace quindle {

// The two # lines are the count measurementcomments states; adding one here means changing that
// constant too.
std::string measurementloghead(std::string_view program,
                               std::chrono::system_clock::time_point begun) {
    return "# " + std::string(program) + "\n# log begun " + iso8601(begun) + "\n" +
           std::string(measurementcolumns) + "\n";
}

// Six fields are built here; the values of readingvalues must then follow in the order of the nine
// remaining measurementcolumns.
std::string measurementrow(const FrameRecord& frame) {
    std::string row = iso8601(frame.captured) + "," + std::to_string(frame.number) + "," +
                      rangelabel(frame.vrange) + "," + timebaselabel(frame.timebase) + "," +
                      std::to_string(frame.triglevel) + "," +
                      csvnumber(levelvolts(frame.triglevel, frame.vrange));
    for (const std::optional<double>& v : readingvalues(frame)) {
        // Added before the test, so a missing reading still holds its column.
        row += ',';
        if (v)
            row += csvnumber(*v);
    }
    return row + "\n";
}

} // namespace quindle
