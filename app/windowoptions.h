// The window's command line: the port it starts with and whether it opens it at once.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace quindle {

// What the window starts with; nothing set is the window as started without options.
struct WindowOptions {
    std::optional<QString> port; // put in the port box: a COM name, a device path, an address
    bool connect = false;        // open it as the tick does, once the window shows
};

// A command line that ends the program before any window: help, version or a usage error.
struct CommandLineEnd {
    int status = 0;
    QString out; // for standard output
    QString err; // for standard error
};

// The command line's arguments, the program's name first. The toolkit's own options (-platform,
// -style, -reverse and the rest) are taken and left to the toolkit; any other option that is
// not the window's, or any argument that is no option, is a usage error with status 2.
std::variant<WindowOptions, CommandLineEnd> parsewindowoptions(const QStringList& arguments);

} // namespace quindle
