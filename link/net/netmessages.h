// The lines that tell why a network port did not open, that its server went and came back,
// and which line settings the server did not confirm.
#pragma once

#include <string>
#include <vector>

#include "comportoption.h"
#include "netaddress.h"

// Each line starts with "quindle: " and the port's name as typed, and has no newline at its
// end; a failure says what to do about it.
namespace quindle::netline {

// The name starts like a network port but is not one: no host, no port, a port out of range.
std::string badname(const std::string& name);
// The host name is known to no resolver, the lookup failed otherwise, or it took too long.
std::string unknownhost(const std::string& name, const std::string& host);
std::string lookupfailed(const std::string& name, const std::string& host,
                         const std::string& reason);
std::string lookuptimedout(const std::string& name, const std::string& host, long milliseconds);
// Nothing takes connections at the address.
std::string refused(const std::string& name, const NetAddress& address);
// No answer from the address within the connect time-out.
std::string timedout(const std::string& name, long milliseconds);
// Any other reason the connection failed, as the system tells it.
std::string cannotconnect(const std::string& name, const std::string& reason);
// The server took the connection and closed it before the link could start, saying the text
// (empty when it said nothing).
std::string closedatonce(const std::string& name, const std::string& text);
// The connection went away while the link was open, and came back.
std::string lost(const std::string& name, const std::string& reason);
std::string back(const std::string& name);
// Line settings the server did not confirm within the milliseconds; the link goes on.
std::string unconfirmed(const std::string& name, const comport::Confirmations& confirmations,
                        long milliseconds);
// The server refused the COM port option itself: it sets no line settings of the client's.
std::string comportrefused(const std::string& name);

} // namespace quindle::netline
