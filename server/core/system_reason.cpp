#include "server/core/system_reason.h"

#include <cstring>

namespace quarvel {

std::string system_reason(int error) {
    return error != 0 ? std::strerror(error) : "原因不明";
}

}  // namespace quarvel
