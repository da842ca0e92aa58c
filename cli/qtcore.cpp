#include "cli/qtcore.h"

#include "cli/commands.h"
#include "cli/module.h"

namespace vantrel {

// The program's own text_fallback(): core's, with Qt, is not linked in (see unicode_text.h).
const TextFallback& text_fallback() {
    return *cli::qtcore_parts().text;
}

namespace cli {

const QtCoreParts& qtcore_parts() {
    static const QtCoreParts& parts =
        module_table<QtCoreParts>(VANTREL_QTCORE_MODULE, "vantrel_cli_qtcore", kQtCorePartsVersion);
    return parts;
}

int run_import_dxf(const std::vector<std::string>& args, std::ostream& out) {
    return qtcore_parts().import_dxf(args, out);
}

}  // namespace cli

}  // namespace vantrel
