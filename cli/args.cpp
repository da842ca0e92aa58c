/*
 * Sorts a command's arguments into positionals, flags and name-value pairs by the caller's two
 * lists, and throws UsageError at the first that fits none; names keep their leading dashes, in
 * storage and in lookups.
 */
#include <algorithm>

#include "cli/commands.h"

namespace vantrel::cli {

// Null when the option was not given; otherwise the pointer is into `options`, so it must not
// outlive this object.
const std::string* ParsedArgs::option(const std::string& name) const {
    for (const auto& [key, value] : options)
        if (key == name) return &value;
    return nullptr;
}

bool ParsedArgs::flag(const std::string& name) const {
    return std::find(flags.begin(), flags.end(), name) != flags.end();
}

ParsedArgs parse_args(const std::vector<std::string>& args,
                      const std::vector<std::string>& value_options,
                      const std::vector<std::string>& flag_options) {
    auto known = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    ParsedArgs parsed;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        // A single-dash argument such as "-5", and a bare "--", count as positional.
        if (a.rfind("--", 0) != 0 || a == "--") {
            parsed.positional.push_back(a);
        } else if (known(flag_options, a)) {
            parsed.flags.push_back(a);
        } else if (known(value_options, a)) {
            if (k + 1 >= args.size()) throw UsageError{a + " needs a value"};
            if (parsed.option(a)) throw UsageError{a + " given twice"};
            // The increment consumes the value, whatever it looks like: "--write --format" stores
            // "--format" as the value of "--write".
            parsed.options.emplace_back(a, args[++k]);
        } else {
            throw UsageError{"unknown option '" + a + "'"};
        }
    }
    return parsed;
}

}  // namespace vantrel::cli
