#include "server/core/voices.h"

namespace quarvel {

std::string voice_name_to_id(std::string_view name) {
    for (const Voice& v : kServerVoices) {
        if (v.name == name) return std::string(v.id);
    }
    return {};
}

}  // namespace quarvel
