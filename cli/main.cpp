// vantrel-cli: the headless jobs on project files, from the same code as the window.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/error.h"

namespace {

const char* const kUsage =
    "usage:\n"
    "  vantrel-cli calc PROJECT.nwk [--refresh-fluid] [--format table|csv|json] "
    "[--write OUT.nwk]\n"
    "  vantrel-cli props --fluid NAME --pressure-kpa P --temperature-c T\n"
    "                    [--material NAME | --roughness-mm E]\n"
    "  vantrel-cli pipe --nps NPS --schedule SCH [--kind steel|pvc]\n"
    "  vantrel-cli import-dxf IN.dxf OUT.nwk [--layers A,B] [--layer NAME]... [--tol T]\n"
    "  vantrel-cli report PROJECT.nwk OUT.pdf\n"
    "  vantrel-cli render PROJECT.nwk OUT.png [--size WxH]\n"
    "  vantrel-cli plot PROJECT.nwk OUT.png|OUT.svg --kind profile|system [--size WxH]\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "-h" || args[0] == "--help") {
        (args.empty() ? std::cerr : std::cout) << kUsage;
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    try {
        if (command == "calc") return vantrel::cli::run_calc(args, std::cout);
        if (command == "props") return vantrel::cli::run_props(args, std::cout);
        if (command == "pipe") return vantrel::cli::run_pipe(args, std::cout);
        if (command == "import-dxf") return vantrel::cli::run_import_dxf(args, std::cout);
        if (command == "report") return vantrel::cli::run_report(args, std::cout);
        if (command == "render") return vantrel::cli::run_render(args, std::cout);
        if (command == "plot") return vantrel::cli::run_plot(args, std::cout);
        throw vantrel::cli::UsageError{"unknown command '" + command + "'"};
    } catch (const vantrel::cli::UsageError& e) {
        std::cerr << "vantrel-cli: " << e.message << "\n" << kUsage;
        return 2;
    } catch (const std::bad_alloc&) {
        std::cerr << "vantrel-cli: out of memory: the input is too large for this machine\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "vantrel-cli: " << e.what() << "\n";
        return 1;
    }
}
