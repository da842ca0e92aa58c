/*
 * Exports one function with a C name, so that it can be found by that plain name, returning a
 * static table of the drawing commands led by the version that the loader compares.
 */
#include "cli/commands.h"
#include "cli/pictures.h"

#ifdef _WIN32
#define VANTREL_EXPORT __declspec(dllexport)
#else
#define VANTREL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VANTREL_EXPORT const vantrel::cli::PictureCommands* vantrel_cli_pictures() {
    static const vantrel::cli::PictureCommands commands{
        vantrel::cli::kPictureCommandsVersion, &vantrel::cli::run_report, &vantrel::cli::run_render,
        &vantrel::cli::run_plot};
    return &commands;
}
