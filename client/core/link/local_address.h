#pragma once
// The client's own IPv4 address, which it tells the server when it joins.

#include <string>
#include <vector>

namespace quarvel {

// Every IPv4 address of this machine's interfaces that are up, loopback ones left out, in the
// order the system lists them, as dotted decimal text. Always true.
bool list_host_addresses(std::vector<std::string>& out);

// The first of them; "127.0.0.1" when there is none.
std::string get_local_ip();

}  // namespace quarvel
