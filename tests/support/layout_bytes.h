// Layout files made for the tests: 2211 bytes, one unit code and 26 records.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct LayoutRecord {
    int index = 0;  // 0 for style A
    uint8_t defined = 1;
    uint16_t left = 0;
    int16_t first = 0;
    uint16_t right = 0;
    std::vector<std::pair<uint16_t, uint8_t>> tabs;  // position and kind; the rest are 0xFFFF
    int nameLength = -1;  // -1: the length of `name`
    std::string name;     // the bytes of the 20-byte name field, zero-filled
};

// A whole layout file: records not given are all zero, so undefined.
std::string LayoutBytes(uint8_t unitCode, const std::vector<LayoutRecord>& records);
