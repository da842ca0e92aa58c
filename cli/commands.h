#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hydraulics/route.h"
#include "project/project_model.h"
#include "project/project_route.h"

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

// Shared by calc and plot: every segment recomputed with the project's fittings method on
// several threads (a failure names the segment), and the route analysis of them. `then(k)` runs
// on the thread that recomputed segment k, right after it, while its record is in that cache.
void recalc_project(Project& project, const FittingTables& tables,
                    const std::function<void(size_t)>& then = {});
RouteAnalysis project_route(const Project& project, const FittingTables& tables,
                            bool with_system_curve);
// The route's reading of the segments taken during their recalculation (take(k) as its `then`),
// for an analysis right after it on another thread, which then meets no record it has not read
// before: the same analysis as project_route without the system curve, the same failures.
class RouteRows {
  public:
    explicit RouteRows(const Project& project);
    void take(size_t k);      // segment k's entry, on any thread
    RouteAnalysis analyse();  // once, after every take

  private:
    const Project& project_;
    std::vector<RouteSegment> rows_;
    std::mutex lock_;
    size_t failed_ = SIZE_MAX;  // the first segment in order that the route cannot read
    std::exception_ptr failure_;
};
// The drops the project's system curve sums, made apart from its route analysis.
SystemCurveDrops project_curve_drops(const Project& project, const FittingTables& tables);

// A loaded project left to the end of the process: freeing a tree of millions of values costs
// about as long as building it, while the system takes the memory back at once. Held from a
// heap list that is never freed, so that it is still reachable at the exit.
template <class T>
T& keep_until_exit(T value) {
    static auto* const kept = new std::vector<std::shared_ptr<void>>();
    auto held = std::make_shared<T>(std::move(value));
    kept->push_back(held);
    return *held;
}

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
