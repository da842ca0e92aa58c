#pragma once

// Parts of the command-line tool in libraries of their own, loaded when a command needs them:
// the picture commands (Qt Gui, Qt Svg and their forty libraries) and CoolProp (whose static
// data take about 10 ms to build), so that calc starts without either.
#include <string>

namespace vantrel::cli {

// The address of `symbol` in the program's library `file` (beside the executable, or in the
// installed library folder), loaded once; fails with an Error naming the file.
void* module_symbol(const std::string& file, const char* symbol);

}  // namespace vantrel::cli
