// Listing the serial devices: the by-id names, USB adapters and legacy ports with a UART.
#include "serialdevices.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fstream>

namespace quindle {

namespace {

// Lists serial devices by reading directory names, without opening a port. For each group,
// serialdevices takes the names from entries, drops those its filter rejects, sorts the rest with
// naturalless and appends full paths, so the order of the group calls is the order of the result.
// A folder that cannot be opened just adds nothing. devicepath works apart from the listing and
// does not check that its path exists.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.')
                names.emplace_back(e->d_name);
        ::closedir(dir);
    }
    return names;
}

// Names compared with their runs of digits as numbers.
bool naturalless(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            // The runs stay text, so a long one cannot overflow. Without leading zeros the shorter
            // run is the smaller number: "2" comes before "10" by length, and only equal lengths
            // need a text comparison.
            const std::string da = a.substr(i, ei - i), db = b.substr(j, ej - j);
            const std::size_t za = da.find_first_not_of('0'), zb = db.find_first_not_of('0');
            const std::string na = za == std::string::npos ? "" : da.substr(za);
            const std::string nb = zb == std::string::npos ? "" : db.substr(zb);
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            // Equal numbers may differ in length, as "01" and "1" do, so each index moves past its
            // own run.
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // One name is used up here; the one with less left sorts first, so "ttyS" precedes "ttyS1".
    return a.size() - i < b.size() - j;
}

// A ttyS port has a UART when sysfs gives it a type other than 0 (PORT_UNKNOWN).
bool hasuart(const DeviceFolders& folders, const std::string& name) {
    std::ifstream in(folders.ttyclass + "/" + name + "/type");
    int type = 0;
    // A missing or unreadable type file counts as no UART.
    return in >> type && type != 0;
}

} // namespace

std::string devicepath(std::uint8_t comport) {
    // This limit also keeps the digit below a single character, '1' to '8'.
    if (comport > 7)
        return {};
    const std::string digit(1, char('1' + comport));
    if (const char* set = std::getenv(("QUINDLE_COM" + digit).c_str()); set && *set)
        return set;
    return "/dev/ttyS" + std::to_string(comport);
}

std::vector<std::string> serialdevices(const DeviceFolders& folders) {
    std::vector<std::string> found;
    auto group = [&](const std::string& folder, auto keep) {
        std::vector<std::string> names = entries(folder);
        std::erase_if(names, [&](const std::string& n) { return !keep(n); });
        std::sort(names.begin(), names.end(), naturalless);
        for (const std::string& n : names)
            found.push_back(folder + "/" + n);
    };
    auto prefixed = [](const char* prefix) {
        return [prefix](const std::string& n) { return n.rfind(prefix, 0) == 0; };
    };
    group(folders.dev + "/serial/by-id", [](const std::string&) { return true; });
    group(folders.dev, prefixed("ttyUSB"));
    group(folders.dev, prefixed("ttyACM"));
    // The length test drops a bare "ttyS" before sysfs is asked.
    group(folders.dev, [&](const std::string& n) {
        return n.rfind("ttyS", 0) == 0 && n.size() > 4 && hasuart(folders, n);
    });
    return found;
}

} // namespace quindle
