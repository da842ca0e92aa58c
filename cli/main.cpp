// vantrel-cli: the headless jobs on project files, from the same code as the window.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <shellapi.h>
#endif

#include "cli/commands.h"
#include "cli/pictures.h"
#include "core/error.h"
#include "core/mapped_file.h"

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

// The arguments as bytes: on POSIX as given (a file name need not be UTF-8), on Windows the
// wide command line as UTF-8, which path_from_arg turns back into the wide name.
std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int k = 1; wide && k < count; ++k) {
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide[k], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(n > 0 ? n - 1 : 0, '\0');
        if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, wide[k], -1, arg.data(), n, nullptr, nullptr);
        args.push_back(std::move(arg));
    }
    ::LocalFree(wide);
    return args;
#else
    return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

int run(int argc, char** argv) {
#ifdef __GLIBC__
    // A project becomes millions of small objects, made on several threads: each heap grows in
    // large steps instead of one system call per 128 kB, which the threads wait for in turn.
    mallopt(M_TOP_PAD, 16 << 20);
#endif
    // calc and import-dxf map their input: a file cut short meanwhile ends the run with a
    // message instead of a crash, before the output is saved.
    vantrel::exit_on_mapping_fault(
        "vantrel-cli: the input file was cut short by another program while it was read; "
        "the output was not saved\n");
    std::vector<std::string> args = arguments(argc, argv);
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
        if (command == "report" || command == "render" || command == "plot")
            return vantrel::cli::run_picture_command(command, args, std::cout);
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

}  // namespace

int main(int argc, char** argv) {
    const int status = run(argc, argv);
    // Everything is written; the static data of the libraries (CoolProp's fluid tables, over
    // 10 ms of freeing after a calc) are left to the system, which takes the memory back at once.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}
