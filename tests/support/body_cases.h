// Tables of small documents and the RTF body each must convert to.
#pragma once

#include <string>
#include <vector>

#include "tests/support/convert.h"

struct BodyCase {
    const char* what;
    std::string body;
    std::string expected;  // the converted body
};

// Converts each body as a version-9 document (no stylesheet) with the side
// files beside it and compares the body of the RTF; the conversion must
// succeed and leave no temporary file behind.
void ExpectBodies(const std::vector<BodyCase>& cases, const std::vector<SideFile>& sideFiles = {});
