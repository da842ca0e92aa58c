#pragma once

// Parts of the command-line tool in libraries of their own, loaded when a command needs them:
// the picture commands (Qt Gui, Qt Svg and their forty libraries) and CoolProp (whose static
// data take about 10 ms to build), so that calc starts without either.
#include <string>

#include "core/error.h"

namespace vantrel::cli {

// The address of `symbol` in the program's library `file` (beside the executable, or in the
// installed library folder), loaded once; fails with an Error naming the file.
void* module_symbol(const std::string& file, const char* symbol);

// The table of entry points that `symbol`, a function without arguments, returns from `file`;
// fails when its `version` is not this build's.
template <class Table>
const Table& module_table(const std::string& file, const char* symbol, int version) {
    using Entry = const Table* (*)();
    const Table* table = reinterpret_cast<Entry>(module_symbol(file, symbol))();
    if (table->version != version)
        throw Error("The program's part " + file + " belongs to another build of the program");
    return *table;
}

}  // namespace vantrel::cli
