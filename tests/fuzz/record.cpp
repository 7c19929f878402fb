// The stored game record: any file text either decodes or is refused; what decodes encodes to a
// text that decodes again to the same encoding.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/headless/Stores.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::map<std::string, vel::Value>> records;
    if (!vel::decodeRecords(text, records)) return 0;
    std::string once = vel::encodeRecords(records);
    std::map<std::string, std::map<std::string, vel::Value>> again;
    if (!vel::decodeRecords(once, again)) std::abort();
    if (vel::encodeRecords(again) != once) std::abort();
    return 0;
}
