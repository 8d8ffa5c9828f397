#include "client/core/lyrics/colour_presets.h"

namespace quarvel {

const ColourPreset* colour_preset(int index) {
    if (index < 0 || index >= static_cast<int>(kColourPresets.size())) return nullptr;
    return &kColourPresets[static_cast<std::size_t>(index)];
}

}  // namespace quarvel
