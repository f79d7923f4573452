// The well-formedness test of a converted RTF file: the document group opens
// at the first byte and closes at the last, every group in between is closed,
// and escapes are whole. A backslash escapes '\', '{' and '}'; "\'" takes two
// hex digits; any other byte after a backslash starts a control word or symbol
// and is read on normally.
#pragma once

#include <cstddef>
#include <string>

struct RtfProblem {
    const char* what = nullptr;  // nullptr: the file is well-formed
    size_t offset = 0;           // where the fault was seen
};

inline bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline RtfProblem CheckRtf(const std::string& rtf)
{
    const size_t n = rtf.size();
    if (n == 0 || rtf[0] != '{')
        return {"the file does not begin with the document group", 0};
    size_t depth = 0;
    size_t i = 0;
    while (i < n) {
        char c = rtf[i];
        if (c == '\\') {
            if (i + 1 == n)
                return {"the file ends in a backslash", i};
            char next = rtf[i + 1];
            if (next == '\'') {
                if (i + 3 >= n || !IsHexDigit(rtf[i + 2]) || !IsHexDigit(rtf[i + 3]))
                    return {"a hex escape without two hex digits", i};
                i += 4;
            } else if (next == '\\' || next == '{' || next == '}') {
                i += 2;
            } else {
                i += 1;
            }
            continue;
        }
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth == 0)
                return {"a closing brace without an open group", i};
            --depth;
            if (depth == 0 && i + 1 != n)
                return {"bytes after the closing brace of the document group", i + 1};
        }
        ++i;
    }
    if (depth != 0)
        return {"groups left open at the end of the file", n};
    return {};
}
