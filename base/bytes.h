#pragma once
// Byte strings: a std::string that may hold zero bytes. Text and bytes share the type so
// that payloads, bodies and encodings pass between modules without copies.

#include <string>

namespace quarvel {

using Bytes = std::string;

}  // namespace quarvel
