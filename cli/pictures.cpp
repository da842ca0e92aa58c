/*
 * Fetches the table of drawing commands from the pictures library, with its version checked by
 * module_table, and forwards the call to the matching entry.
 */
#include "cli/pictures.h"

#include "cli/module.h"

namespace vantrel::cli {

int run_picture_command(const std::string& command, const std::vector<std::string>& args,
                        std::ostream& out) {
    const PictureCommands* commands = &module_table<PictureCommands>(
        VANTREL_PICTURES_MODULE, "vantrel_cli_pictures", kPictureCommandsVersion);
    if (command == "report") return commands->report(args, out);
    if (command == "render") return commands->render(args, out);
    // Any other name would end up here too; main passes only report, render and plot.
    return commands->plot(args, out);
}

}  // namespace vantrel::cli
