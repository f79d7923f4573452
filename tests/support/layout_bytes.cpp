/*
 * Builds a layout file in memory by writing the given records at fixed offsets into a zeroed
 * buffer; a repeated index overwrites the earlier record's fields.
 */
#include "tests/support/layout_bytes.h"

namespace {

void PutWord(std::string& bytes, size_t at, uint16_t value)
{
    // Low byte first: 0x1234 is stored as 34 12.
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

}  // namespace

std::string LayoutBytes(uint8_t unitCode, const std::vector<LayoutRecord>& records)
{
    const int tabs = 19;
    std::string bytes(2211, '\0');
    bytes[0] = static_cast<char>(unitCode);
    for (const LayoutRecord& r : records) {
        // 1 + 26 * 85 = 2211, so `index` must be 0 to 25; index 2 starts at 171.
        size_t at = 1 + 85 * static_cast<size_t>(r.index);
        bytes[at] = static_cast<char>(r.defined);
        PutWord(bytes, at + 1, r.left);
        PutWord(bytes, at + 3, static_cast<uint16_t>(r.first));
        PutWord(bytes, at + 5, r.right);
        for (int j = 0; j < tabs; ++j) {
            // Tabs beyond the nineteenth are ignored.
            bool set = j < static_cast<int>(r.tabs.size());
            PutWord(bytes, at + 7 + 2 * j, set ? r.tabs[j].first : 0xFFFF);
            bytes[at + 45 + j] = static_cast<char>(set ? r.tabs[j].second : 0);
        }
        // An explicit nameLength may disagree with the name's real size.
        int length = r.nameLength < 0 ? static_cast<int>(r.name.size()) : r.nameLength;
        bytes[at + 64] = static_cast<char>(length);
        bytes.replace(at + 65, r.name.size(), r.name);
    }
    return bytes;
}
