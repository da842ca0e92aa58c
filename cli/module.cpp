/*
 * Finds one of the program's own libraries on disk and returns the address of a function in it.
 * The folder of the running executable gives the candidate paths, which are tried in order under a
 * lock until one loads and has the symbol. That library is never closed here, so the address stays
 * usable after the return.
 */
#include "cli/module.h"

#include <filesystem>
#include <mutex>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "core/error.h"

namespace vantrel::cli {

namespace {

std::filesystem::path executable_folder() {
#ifdef _WIN32
    std::wstring path(32768, L'\0');
    // The call returns the length without the terminator, which cuts the buffer to the real path;
    // on failure it returns 0 and the folder comes out empty.
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return std::filesystem::path(path).parent_path();
#else
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
#endif
}

}  // namespace

void* module_symbol(const std::string& file, const char* symbol) {
    // dlopen and LoadLibrary count their loads; the lock only keeps the message consistent.
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    const std::filesystem::path folder = executable_folder();
    std::vector<std::filesystem::path> candidates{folder / file};
#ifdef VANTREL_MODULE_FOLDER
    candidates.push_back(folder / VANTREL_MODULE_FOLDER / file);
#endif
    std::string failure;
    for (const std::filesystem::path& path : candidates) {
        std::error_code ec;
        // A missing candidate leaves failure empty, so the final message can tell a library that
        // is not installed from one that exists but does not load.
        if (!std::filesystem::exists(path, ec)) continue;
#ifdef _WIN32
        if (HMODULE m = ::LoadLibraryW(path.c_str()))
            if (FARPROC f = ::GetProcAddress(m, symbol)) return reinterpret_cast<void*>(f);
        failure = "it does not load";
#else
        // Its own copies of the program's code stay its own.
        if (void* m = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            if (void* f = ::dlsym(m, symbol)) return f;
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* why = ::dlerror();
        failure = why ? why : "it does not load";
#endif
    }
    throw Error("Cannot load the program's part " + file + ": " +
                (failure.empty() ? "it is not installed with the program" : failure));
}

}  // namespace vantrel::cli
