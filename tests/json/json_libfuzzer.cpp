// libFuzzer entry for the JSON parser (built only with clang): the input bytes are taken both
// as UTF-8 and as raw UTF-16 units, parsed with each flag set, and read back.

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/json/json_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (int flags = 0; flags < 4; ++flags) {
        quarvel::JsonDocument doc;
        doc.parse_utf8(bytes, flags);
        (void)doc.to_json_utf16({}, true);
        std::string units = bytes;
        units.append(2, '\0');
        doc.parse_utf16(units, flags);
        (void)doc.to_json_gbk();
        (void)doc.get_text_gbk("a[0].b");
    }
    return 0;
}
