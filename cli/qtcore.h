#pragma once

// The parts of the tool that need Qt Core, in a library of their own: import-dxf, and the
// Unicode texts beyond what unicode_text.cpp answers itself (invalid UTF-8, case beyond ASCII).
// Qt Core with ICU and its other libraries cost every command about 3.5 ms of start-up, a fifth
// of a calc of 10 000 segments, which needs none of them.
#include <iosfwd>
#include <string>
#include <vector>

#include "core/unicode_text.h"

namespace vantrel::cli {

struct QtCoreParts {
    int version;  // kQtCorePartsVersion of the build that made the library
    const TextFallback* text;
    int (*import_dxf)(const std::vector<std::string>& args, std::ostream& out);
};

inline constexpr int kQtCorePartsVersion = 1;

// The library's parts, loading it once.
const QtCoreParts& qtcore_parts();

}  // namespace vantrel::cli

// The library's one exported name.
extern "C" const vantrel::cli::QtCoreParts* vantrel_cli_qtcore();
