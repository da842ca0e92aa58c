#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "hydraulics/route.h"
#include "project/project_model.h"

namespace vantrel::cli {

// A command line that does not fit the usage: exit status 2.
struct UsageError {
    std::string message;
};

// Each returns the exit status; refused inputs throw vantrel::Error (exit status 1).
int run_calc(const std::vector<std::string>& args, std::ostream& out);
int run_props(const std::vector<std::string>& args, std::ostream& out);
int run_pipe(const std::vector<std::string>& args, std::ostream& out);
int run_import_dxf(const std::vector<std::string>& args, std::ostream& out);
int run_report(const std::vector<std::string>& args, std::ostream& out);
int run_render(const std::vector<std::string>& args, std::ostream& out);
int run_plot(const std::vector<std::string>& args, std::ostream& out);

// Shared by calc and plot: every segment recomputed with the project's fittings method (a
// failure names the segment), and the route analysis of them.
void recalc_project(Project& project, const FittingTables& tables);
RouteAnalysis project_route(const Project& project, const FittingTables& tables,
                            bool with_system_curve);

// Options of the form --name VALUE and flags --name; positional arguments in order.
struct ParsedArgs {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> flags;

    const std::string* option(const std::string& name) const;
    bool flag(const std::string& name) const;
};

ParsedArgs parse_args(const std::vector<std::string>& args,
                      const std::vector<std::string>& value_options,
                      const std::vector<std::string>& flag_options);

}  // namespace vantrel::cli
