#pragma once
// This machine's IPv4 addresses on the local network: the client tells the server its own when
// it joins, and the server shows its own to the operator.

#include <string>
#include <vector>

namespace quarvel {

// Every IPv4 address of this machine's interfaces that are up, loopback ones left out, in the
// order the system lists them, as dotted decimal text. Always true.
bool list_host_addresses(std::vector<std::string>& out);

// The first of them; "127.0.0.1" when there is none.
std::string get_local_ip();

}  // namespace quarvel
