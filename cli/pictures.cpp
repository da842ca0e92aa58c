#include "cli/pictures.h"

#include "cli/module.h"
#include "core/error.h"

namespace vantrel::cli {

int run_picture_command(const std::string& command, const std::vector<std::string>& args,
                        std::ostream& out) {
    using Entry = const PictureCommands* (*)();
    const auto entry =
        reinterpret_cast<Entry>(module_symbol(VANTREL_PICTURES_MODULE, "vantrel_cli_pictures"));
    const PictureCommands* commands = entry();
    if (commands->version != kPictureCommandsVersion)
        throw Error(std::string("The program's part ") + VANTREL_PICTURES_MODULE +
                    " belongs to another build of the program");
    if (command == "report") return commands->report(args, out);
    if (command == "render") return commands->render(args, out);
    return commands->plot(args, out);
}

}  // namespace vantrel::cli
