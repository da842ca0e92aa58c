#pragma once

// report, render and plot: the commands that draw, in a library of their own (Qt Gui and Qt
// Svg with their forty libraries cost every other command about 7 ms of start-up).
#include <iosfwd>
#include <string>
#include <vector>

namespace vantrel::cli {

struct PictureCommands {
    int version;  // kPictureCommandsVersion of the build that made the library
    int (*report)(const std::vector<std::string>& args, std::ostream& out);
    int (*render)(const std::vector<std::string>& args, std::ostream& out);
    int (*plot)(const std::vector<std::string>& args, std::ostream& out);
};

inline constexpr int kPictureCommandsVersion = 1;

// Runs one of them from the library, loading it; its errors come through as its own.
int run_picture_command(const std::string& command, const std::vector<std::string>& args,
                        std::ostream& out);

}  // namespace vantrel::cli

// The library's one exported name.
extern "C" const vantrel::cli::PictureCommands* vantrel_cli_pictures();
