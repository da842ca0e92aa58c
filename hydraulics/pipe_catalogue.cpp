/*
 * Looks up steel and PVC pipe dimensions in built-in tables, each holding one schedule of one
 * kind. A size as the user wrote it is first resolved by find_size to the catalogue's own label,
 * by value in inches when the spelling differs, and the row lookups then match that label exactly.
 * The tables are constant once built, so the functions share no changing state.
 */
#include "hydraulics/pipe_catalogue.h"

#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "core/numtext.h"
#include "hydraulics/fittings.h"

namespace vantrel {

namespace {

struct PipeRow {
    const char* nps;
    double od_mm, wall_mm, id_mm;
};

struct PipeTable {
    PipeKind kind;
    const char* standard;
    const char* schedule;
    std::vector<PipeRow> rows;
};

const std::vector<PipeTable>& tables() {
    // Built on the first call and kept for the run, so pointers to its tables and rows stay valid.
    static const std::vector<PipeTable> all = {
#include "hydraulics/pipe_catalogue_data.inc"
    };
    return all;
}

const char* kind_name(PipeKind kind) {
    return kind == PipeKind::pvc ? "PVC pipe" : "steel pipe";
}

// The label's value in inches: "1 1/4" -> 1.25.
double nps_value(std::string_view label) {
    const std::string text = _norm_nps_key(label);
    double total = 0.0;
    // Sums the parts between spaces: "1 1/4" gives 1, then 1/4 = 0.25. After the last space find
    // returns npos, which min turns into the text's length, and that ends the loop.
    for (size_t start = 0;;) {
        const size_t end = std::min(text.find(' ', start), text.size());
        const std::string_view part = std::string_view(text).substr(start, end - start);
        const size_t slash = part.find('/');
        if (slash == std::string_view::npos) {
            total += read_real(part);
        } else {
            const double den = read_real(part.substr(slash + 1));
            if (den == 0.0) throw Error("bad NPS");
            total += read_real(part.substr(0, slash)) / den;
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    return total;
}

std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& s : items)
        out += (out.empty() ? "" : ", ") + s;
    return out;
}

// The catalogue's label for what the user wrote, or "" when it names no size of the kind.
std::string find_size(PipeKind kind, std::string_view nps) {
    const std::string key = _norm_nps_key(nps);
    double value = -1.0;
    // Text that does not read as a size becomes the empty label, so callers decide how to report
    // it.
    try {
        value = nps_value(key);
    } catch (const Error&) {
        return "";
    }
    // Comparing values lets "1.25" find "1 1/4"; the tolerance absorbs rounding in the division
    // and sum.
    for (const std::string& label : pipe_sizes(kind))
        if (label == key || std::fabs(nps_value(label) - value) < 1e-9) return label;
    return "";
}

}  // namespace

std::vector<std::string> pipe_schedules(PipeKind kind) {
    std::vector<std::string> out;
    for (const PipeTable& t : tables())
        if (t.kind == kind) out.emplace_back(t.schedule);
    return out;
}

std::vector<std::string> pipe_sizes(PipeKind kind) {
    std::vector<std::pair<double, std::string>> sizes;
    for (const PipeTable& t : tables()) {
        if (t.kind != kind) continue;
        for (const PipeRow& r : t.rows) {
            // A size found in several schedules is listed once. Pairing it with its value makes
            // the sort numeric, so "2" comes before "10".
            const bool known = std::any_of(sizes.begin(), sizes.end(),
                                           [&](const auto& s) { return s.second == r.nps; });
            if (!known) sizes.emplace_back(nps_value(r.nps), r.nps);
        }
    }
    std::sort(sizes.begin(), sizes.end());
    std::vector<std::string> out;
    for (auto& s : sizes)
        out.push_back(std::move(s.second));
    return out;
}

std::vector<std::string> pipe_schedules_for(PipeKind kind, std::string_view nps) {
    const std::string label = find_size(kind, nps);
    std::vector<std::string> out;
    for (const PipeTable& t : tables())
        if (t.kind == kind && std::any_of(t.rows.begin(), t.rows.end(),
                                          [&](const PipeRow& r) { return label == r.nps; }))
            out.emplace_back(t.schedule);
    return out;
}

PipeDimensions pipe_dimensions(std::string_view nps, std::string_view schedule, PipeKind kind) {
    const std::string label = find_size(kind, nps);
    // Size, schedule and their pairing are checked in that order, each with its own message. front
    // and back need at least one size of the kind in the tables.
    if (label.empty())
        throw Error("NPS " + trimmed(nps) + " is not in the " + kind_name(kind) +
                    " catalogue (NPS " + pipe_sizes(kind).front() + " to " +
                    pipe_sizes(kind).back() + ").");
    const std::string wanted = trimmed(schedule);
    const PipeTable* table = nullptr;
    for (const PipeTable& t : tables())
        if (t.kind == kind && same_caseless(wanted, t.schedule)) table = &t;
    if (!table)
        throw Error("Unknown schedule: " + trimmed(schedule) + " (" + kind_name(kind) + " has " +
                    join(pipe_schedules(kind)) + ").");
    // The result carries the catalogue's spelling, not the caller's: "1.25" comes back as "1 1/4".
    for (const PipeRow& r : table->rows)
        if (label == r.nps) return {r.nps, table->schedule, r.od_mm, r.wall_mm, r.id_mm};
    throw Error("NPS " + label + " has no schedule " + table->schedule);
}

}  // namespace vantrel
