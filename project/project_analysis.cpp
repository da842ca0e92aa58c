/*
 * Runs the route analysis and the checks over a project's state, and turns their results into
 * texts, marks per segment and choices of source node. Segments come either typed or as records;
 * both ways through analyse_project_state compute the route first, because the checks take figures
 * derived from it. The fluid state comes from a cache the caller passes in, which holds the latest
 * result. Apart from that, reexpand_fittings rewrites stored fittings for another method, after
 * recovering the short codes behind them.
 */
#include "project/project_analysis.h"

#include <map>
#include <set>

#include <fmt/format.h>

#include "core/error.h"
#include "core/numtext.h"
#include "project/fluid_frame.h"
#include "project/project_checks.h"
#include "project/project_route.h"

namespace vantrel {

namespace {

// The short-code entries a segment's fittings came from: its typed text, else the codes its
// records name by their descriptions; null when they cannot be told.
Record short_codes_of(const Record& seg, const FittingTables& tables) {
    // Typed text takes precedence: when it is present but does not parse, the result is null and
    // the stored records are not tried instead.
    const std::string typed = text_field(seg, "fit_short_raw");
    if (!typed.empty()) {
        try {
            return _parse_short_codes(tables, typed);
        } catch (const std::exception&) {
            return Record();
        }
    }
    const auto stored = seg.find("manual_fittings");
    if (stored == seg.end() || !stored->is_array() || stored->empty()) return Record();
    std::map<std::string, std::string> code_of;  // later codes win, as the report reads them
    for (const auto& [code, desc] : tables.codebook.items())
        code_of[value_text(desc)] = code;
    Record codes = Record::array();
    // One entry that is no object, lacks a type or has a type outside the codebook makes the whole
    // result null, since a partial list would stand for fewer fittings than the segment holds. A
    // missing count is read as 1.
    for (const Record& fit : *stored) {
        if (!fit.is_object() || !fit.contains("type")) return Record();
        const auto it = code_of.find(value_text(fit["type"]));
        if (it == code_of.end()) return Record();
        codes.push_back(Record{{"code", it->second}, {"count", fit.value("count", Record(1))}});
    }
    return codes;
}

}  // namespace

// A member that is not a string, or whose text names no method, gives equivalent_length.
FittingsMethod fittings_method_of(const Record& member) {
    return fittings_method_from_text(member.is_string() ? member.get<std::string>() : std::string())
        .value_or(FittingsMethod::equivalent_length);
}

Record fittings_method_member(FittingsMethod method) {
    return method == FittingsMethod::equivalent_length ? Record()
                                                       : Record(fittings_method_text(method));
}

// Works on its own copy of the segments and returns it. A segment's list is replaced when it
// equals what its recovered codes expand to under one of the two methods; a list that differs from
// both, such as one edited by hand, is kept as it is.
Record reexpand_fittings(Record segments, const FittingTables& tables, FittingsMethod method) {
    if (!segments.is_array()) return segments;
    for (Record& seg : segments) {
        if (!seg.is_object()) continue;
        const auto stored = seg.find("manual_fittings");
        if (stored == seg.end() || !stored->is_array() || stored->empty()) continue;
        // Entries still in short-code form are expanded by the next computation anyway.
        if (stored->front().is_object() && stored->front().contains("code")) continue;
        try {
            const Record codes = short_codes_of(seg, tables);
            if (codes.is_null()) continue;
            // The pipe size is part of the expansion, so a segment without a stored size gets one
            // derived from its diameter before the comparison.
            std::string nps = text_field(seg, "nps");
            if (nps.empty()) nps = _nps_from_dmm(real_field(seg, "Dmm"));
            // The list may stem from either method, whichever is wanted now, so both are tried;
            // once one matches, the other is not expanded.
            bool made_by_us = false;
            for (const FittingsMethod m :
                 {FittingsMethod::equivalent_length, FittingsMethod::crane_k})
                made_by_us =
                    made_by_us || _expand_manual_short_codes(tables, codes, nps, m) == *stored;
            // The new list is complete before it is assigned, so an exception during expansion
            // leaves the old one in place.
            if (made_by_us) *stored = _expand_manual_short_codes(tables, codes, nps, method);
        } catch (const std::exception&) {
            // A segment that cannot be expanded keeps its records.
        }
    }
    return segments;
}

// Holds one result, for the latest three texts; the line breaks keep neighbouring texts from
// running together in the key. The reference returned is to that single slot, so a later call with
// other texts overwrites what it shows. The key is set after the evaluation, so if that throws,
// the old key still goes with the old result.
const FluidStateResult& FluidStateCache::of(const FluidTexts& frame) {
    const std::string key = frame.fluid + '\n' + frame.P_kPa + '\n' + frame.T_C;
    if (key_ != key) {
        last_ = evaluate_fluid_state(frame);
        key_ = key;
    }
    return last_;
}

// The phase is added when the evaluation did not fail and the phase has a label; otherwise the
// properties stand alone.
std::string properties_label_text(const PropertyTriple& props, const FluidStateResult& fluid) {
    const std::string phase = fluid.failure.empty() ? phase_label(fluid.state.phase) : "";
    return property_label_text(props) + (phase.empty() ? std::string() : ",  phase: " + phase);
}

ProjectAnalysis analyse_project_state(const ProjectState& state, const FittingTables& tables,
                                      FluidStateCache& fluid) {
    ProjectAnalysis a;
    const double P_res_bar = residual_pressure_bar(state.fluid.P_res_bar);
    const FittingsMethod method = fittings_method_of(state.fittings_method);
    if (const auto* typed = state.segments.typed()) {
        // Kept in a local because the analysis gets a pointer to it; a null member is passed as a
        // null pointer.
        const JsonValue source = from_record(state.route_source);
        a.route = analyse_route_segments(*typed, P_res_bar, source.is_null() ? nullptr : &source,
                                         state.node_elevations, tables, false, method);
        a.warnings = project_checks(*typed, fluid.of(state.fluid), P_res_bar,
                                    route_figures(a.route, *typed));
        return a;
    }
    a.route = analyse_route_records(state.segments, P_res_bar, state.route_source,
                                    state.node_elevations, tables, false, method);
    a.warnings = project_checks(state.segments.records(), fluid.of(state.fluid), P_res_bar,
                                route_figures(a.route, state.segments.records()));
    return a;
}

std::string route_totals_text(const RouteAnalysis& route, const SegmentList& segments) {
    if (!segments.is_array() || segments.empty()) return {};
    // All three conditions are needed: the line below reads both optional values.
    if (!route.is_tree || !route.required_source_Pa || !route.critical_node)
        return "Route not analysed: " + route.problem;
    // Pascals become bar: 250000 Pa is shown as 2.500 bar.
    return fmt::format("Required at source: {:.3f} bar (critical path to node {})",
                       *route.required_source_Pa / 100000.0, *route.critical_node);
}

std::string warnings_count_text(std::size_t count) {
    // No warnings give an empty text; otherwise 1 gives "1 warning" and 3 gives "3 warnings".
    if (count == 0) return {};
    return fmt::format("{} warning{}", count, count == 1 ? "" : "s");
}

std::vector<std::string> segment_warning_texts(const std::vector<CheckWarning>& warnings,
                                               std::size_t segment_count) {
    std::vector<std::string> texts(segment_count);
    for (const CheckWarning& w : warnings) {
        // Warnings tied to no segment, or to an index past the end, have no row here and are
        // skipped. Several for one segment are joined by line breaks in their given order.
        if (!w.segment || *w.segment >= segment_count) continue;
        std::string& t = texts[*w.segment];
        if (!t.empty()) t += '\n';
        t += w.message;
    }
    return texts;
}

std::vector<bool> critical_segments(const RouteAnalysis& route, std::size_t segment_count) {
    std::vector<bool> marked(segment_count, false);
    // Nothing is marked unless the route is a tree with one step per segment. In a tree, a segment
    // joining two nodes of the critical path must lie on that path, which a loop would not ensure.
    // With the path 1, 3, 10 the segment 3 to 10 is marked and 3 to 7 is not.
    if (!route.is_tree || route.walk.steps.size() != segment_count) return marked;
    // The path holds node ids while the steps hold indices into route.nodes, hence the lookup of
    // each end's id below.
    std::set<std::int64_t> on_path(route.critical_path.begin(), route.critical_path.end());
    for (const RouteWalk::Step& s : route.walk.steps)
        if (s.segment < segment_count && on_path.count(route.nodes[s.from].id) &&
            on_path.count(route.nodes[s.to].id))
            marked[s.segment] = true;
    return marked;
}

std::optional<std::int64_t> integer_id(const JsonValue& id) {
    if (const auto* i = std::get_if<std::int64_t>(&id.storage())) return *i;
    // As a record reads an unsigned integer as a signed one.
    if (const auto* u = std::get_if<std::uint64_t>(&id.storage()))
        return static_cast<std::int64_t>(*u);
    // Any other kind of value, text such as "3" included, does not count as a node id.
    return std::nullopt;
}

std::vector<std::string> route_source_choices(const SegmentList& segments) {
    if (!segments.typed()) return route_source_choices(segments.records());
    // The set drops repeated nodes and sorts by number, so 2 comes before 10, which sorting as
    // text would reverse.
    std::set<std::int64_t> ids;
    for (const SegmentRecord& seg : *segments.typed())
        for (const SegmentKey key : {SegmentKey::i, SegmentKey::j})
            if (const auto id = integer_id(seg.held(key))) ids.insert(*id);
    std::vector<std::string> choices{AUTOMATIC_SOURCE};
    for (const std::int64_t id : ids)
        choices.push_back(std::to_string(id));
    return choices;
}

std::vector<std::string> route_source_choices(const Record& segments) {
    std::set<std::int64_t> ids;
    // Segments that are no array leave the automatic choice as the sole entry.
    if (segments.is_array())
        for (const Record& seg : segments) {
            if (!seg.is_object()) continue;
            for (const char* key : {"i", "j"}) {
                const auto it = seg.find(key);
                if (it != seg.end() && it->is_number_integer()) ids.insert(it->get<std::int64_t>());
            }
        }
    std::vector<std::string> choices{AUTOMATIC_SOURCE};
    for (const std::int64_t id : ids)
        choices.push_back(std::to_string(id));
    return choices;
}

Record route_source_member(std::string_view choice) {
    const std::string text = trimmed(std::string(choice));
    // Blank text and the automatic choice both become null, which route_source_text turns back
    // into the automatic choice; "7" becomes the integer 7.
    if (text.empty() || text == AUTOMATIC_SOURCE) return Record();
    return Record(read_int(text));
}

std::string route_source_text(const Record& member) {
    return member.is_null() ? std::string(AUTOMATIC_SOURCE) : value_text(member);
}

}  // namespace vantrel
