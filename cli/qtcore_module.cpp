/*
 * Exports one function with a C name that returns a static table of the Qt-dependent parts, led by
 * the version that the loader compares.
 */
#include "cli/commands.h"
#include "cli/qtcore.h"

#ifdef _WIN32
#define VANTREL_EXPORT __declspec(dllexport)
#else
#define VANTREL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VANTREL_EXPORT const vantrel::cli::QtCoreParts* vantrel_cli_qtcore() {
    // These are the working functions; the main program's functions of the same names only forward
    // to this table.
    static const vantrel::cli::QtCoreParts parts{vantrel::cli::kQtCorePartsVersion,
                                                 &vantrel::text_fallback(),
                                                 &vantrel::cli::run_import_dxf};
    return &parts;
}
