// The lines of the network port: what happened, the system's reason, the likely fix.
#include "netmessages.h"

namespace quindle::netline {

namespace {

// Shared by the lines that ask the user to type an address, so the example stays the same in all
// of them.
const char* const example = "such as tcp://192.168.1.20:2000";

// Starts every line and returns a std::string, which the callers need as the first operand: +
// joins from left to right, and two plain literals cannot be added.
std::string subject(const std::string& name) {
    return "quindle: " + name;
}

} // namespace

std::string badname(const std::string& name) {
    return subject(name) + ": not a network port (type tcp://HOST:PORT or rfc2217://HOST:PORT, " +
           example + ")";
}

std::string unknownhost(const std::string& name, const std::string& host) {
    return subject(name) + ": cannot connect: unknown host " + host +
           " (check the name, or type the server's address, " + example + ")";
}

std::string lookupfailed(const std::string& name, const std::string& host,
                         const std::string& reason) {
    return subject(name) + ": cannot connect: cannot look up " + host + ": " + reason +
           " (check the network, or type the server's address, " + example + ")";
}

std::string lookuptimedout(const std::string& name, const std::string& host, long milliseconds) {
    return subject(name) + ": cannot connect: no answer to the lookup of " + host + " within " +
           std::to_string(milliseconds) + " ms (check the network, or type the server's " +
           "address, " + example + ")";
}

// Takes the parsed address besides the name, because the hint names port and host separately. An
// IPv6 host appears there without its brackets.
std::string refused(const std::string& name, const NetAddress& a) {
    return subject(name) + ": cannot connect: Connection refused (nothing takes connections on " +
           "port " + std::to_string(a.port) + " of " + a.host +
           ": is ser2net running there, with an accepter on that port?)";
}

std::string timedout(const std::string& name, long milliseconds) {
    return subject(name) + ": cannot connect: no answer within " + std::to_string(milliseconds) +
           " ms (is the server switched on and on this network? check the address)";
}

std::string cannotconnect(const std::string& name, const std::string& reason) {
    return subject(name) + ": cannot connect: " + reason;
}

std::string closedatonce(const std::string& name, const std::string& text) {
    // Without a text from the server the whole clause is left out, so the line never shows empty
    // quotes.
    const std::string said = text.empty() ? std::string() : ", saying \"" + text + "\"";
    return subject(name) + ": the server closed the connection at once" + said +
           " (it may not have " +
           "opened its serial device: check the device in its configuration, and that no other " +
           "client holds the port)";
}

std::string lost(const std::string& name, const std::string& reason) {
    return subject(name) + " is gone (" + reason + "); the link waits for it to come back";
}

std::string back(const std::string& name) {
    return subject(name) + " is back";
}

// Lists each unconfirmed request, with the server's own value where it answered differently. The
// caller should have found something unconfirmed first, since with an empty list the sentence
// names no setting.
std::string unconfirmed(const std::string& name, const comport::Confirmations& confirmations,
                        long milliseconds) {
    std::string list;
    for (const comport::Request& r : confirmations.unconfirmed()) {
        if (!list.empty())
            list += ", ";
        list += comport::describe(r);
        // A request listed here that has a reply was answered with another value, so the line
        // shows both: asked for 19200 and answered with 9600, it reads "19200 baud (it set 9600
        // baud)". An unanswered request is listed alone.
        if (const auto& reply = confirmations.reply(r.setting))
            list += " (it set " + comport::describevalue(r.setting, *reply) + ")";
    }
    std::string line = subject(name) + ": the server did not confirm " + list + " within " +
                       std::to_string(milliseconds) + " ms; the link goes on";
    // The hint about the accepter's type appears only when no request got a reply at all. One
    // answer, even with another value, shows that the server speaks the option, so the hint would
    // mislead.
    if (!confirmations.anyreply())
        line += " (no setting was confirmed: is it a telnet(rfc2217) accepter? a raw tcp "
                "accepter takes tcp://)";
    return line;
}

// The rate in this text is fixed and does not follow the port's ComPortSpeed, so a change of the
// link's speed must be made here as well.
std::string comportrefused(const std::string& name) {
    return subject(name) + ": the server refuses line settings (RFC 2217); the link goes on at " +
           "its own settings, which must be 19200 baud 8N1";
}

} // namespace quindle::netline
