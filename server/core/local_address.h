#pragma once
// The machine's address on the local network, as the main window shows it to the operator.

#include <string>

namespace quarvel {

// The IPv4 address of the first interface that is up and not a loopback; "127.0.0.1" when there
// is none.
std::string local_ipv4_address();

}  // namespace quarvel
