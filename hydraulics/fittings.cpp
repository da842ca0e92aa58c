/*
 * Turns short fitting codes such as e90 or tb into resistance records, and such records into one
 * equivalent pipe length in metres. FittingTables starts from built-in data and lays loaded
 * entries over it; _expand_manual_short_codes picks the row for a pipe size and writes records
 * holding a length or a K value, which _equiv_length_from_fittings sums once diameter and friction
 * factor are given. Two further functions go back from records to short text. Expanded records
 * carry computed numbers, so loaded tables must be merged before expansion: a later merge does not
 * reach records already made.
 */
#include "hydraulics/fittings.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "core/error.h"
#include "core/numtext.h"
#include "hydraulics/crane.h"

namespace vantrel {

namespace {

constexpr double kFootInMetres = 0.3048;

// Column keys in the order of BuiltinRow::ft; builtin() pairs the two by index, so reordering one
// alone would silently give fittings each other's lengths. The tee columns are "t" and "tr", while
// the built-in codes for them are "tb" and "ts".
const char* const kColumns[] = {"e90", "e45", "t", "tr", "cp", "bv", "gv", "bfv", "cv"};

struct BuiltinRow {
    const char* nps;
    // Equivalent lengths in feet; they become metres only on expansion.
    double ft[9];
};

const BuiltinRow kBuiltinRows[] = {
    {"1/2", {1.0, 0.5, 2.0, 0.1, 0.1, 0.1, 0.1, 0.5, 2.0}},
    {"5/8", {1.5, 0.5, 2.0, 0.1, 0.1, 0.2, 0.1, 0.5, 2.5}},
    {"3/4", {2.0, 0.5, 3.0, 0.2, 0.2, 0.3, 0.2, 0.5, 3.0}},
    {"1", {2.5, 1.0, 4.5, 0.3, 0.3, 0.5, 0.2, 1.0, 4.5}},
    {"1 1/4", {3.0, 1.0, 5.5, 0.5, 0.5, 0.5, 0.3, 2.0, 5.5}},
    {"1 1/2", {4.0, 1.5, 7.0, 0.5, 0.5, 0.5, 0.3, 3.0, 6.5}},
    {"2", {5.5, 2.0, 9.0, 0.5, 0.5, 0.5, 0.5, 7.5, 9.0}},
    {"2 1/2", {7.0, 2.5, 12.0, 0.5, 0.5, 0.6, 1.0, 10.0, 11.5}},
    {"3", {9.0, 3.5, 15.0, 1.0, 1.0, 0.6, 1.5, 15.5, 14.5}},
    {"3 1/2", {9.0, 3.5, 14.0, 1.0, 1.0, 0.6, 2.0, 15.0, 12.5}},
    {"4", {12.5, 5.0, 21.0, 1.0, 1.0, 0.7, 2.0, 16.0, 18.5}},
    {"5", {16.0, 6.0, 27.0, 1.5, 1.5, 1.0, 3.0, 11.5, 23.5}},
    {"6", {19.0, 7.0, 34.0, 2.0, 2.0, 1.0, 3.5, 13.5, 26.5}},
    {"8", {29.0, 11.0, 50.0, 3.0, 3.0, 2.0, 5.0, 12.5, 39.0}},
};

// The descriptions are also data: expansion stores them as a record's "type", and _fitcodes finds
// the code again by that exact text. Rewording one breaks the way back for records that hold the
// old wording and no code.
const std::pair<const char*, const char*> kBuiltinCodes[] = {
    {"e90", "Elbow 90° (standard)"},
    {"e45", "Elbow 45° (standard)"},
    {"tb", "Tee (side branch)"},
    {"ts", "Tee (straight run)"},
    {"cp", "Coupling"},
    {"gv", "Gate valve (fully open)"},
    {"bv", "Ball valve"},
    {"bfv", "Butterfly valve"},
    {"cv", "Check valve"},
};

// Loaded tables may hold anything; a row counts as found only when it holds something.
bool holds_something(const Record& v) {
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string() || v.is_array() || v.is_object()) return !v.empty();
    return true;
}

// Null counts as an empty list, any other non-list throws. The result refers to the argument or to
// the static empty list, so the argument must outlive its use.
const Record& list_or_empty(const Record& list, std::string_view what) {
    static const Record empty = Record::array();
    if (list.is_null()) return empty;
    if (!list.is_array()) throw Error("\"" + std::string(what) + "\" is not a list");
    return list;
}

const Record& object_item(const Record& item, std::string_view what) {
    if (!item.is_object()) throw Error("an entry of \"" + std::string(what) + "\" is not a record");
    return item;
}

// A negative count would subtract length: no such fitting exists.
std::int64_t fitting_count(const Record& rec) {
    const std::int64_t count = count_field(rec);
    // Expanded records carry a "type" and short entries a "code", so the message names the fitting
    // by whichever is there.
    if (count < 0)
        throw Error("Invalid fitting count: " + std::to_string(count) + " for \"" +
                    text_field(rec, rec.contains("type") ? "type" : "code") +
                    "\"; a count must be 0 or more.");
    return count;
}

}  // namespace

const std::vector<std::string> FITTINGS_METHODS = {FITTINGS_METHOD_LE, FITTINGS_METHOD_CRANE};

// The match is exact, including case; any other text gives nullopt and leaves the choice of a
// default to the caller.
std::optional<FittingsMethod> fittings_method_from_text(std::string_view text) {
    if (text == FITTINGS_METHOD_LE) return FittingsMethod::equivalent_length;
    if (text == FITTINGS_METHOD_CRANE) return FittingsMethod::crane_k;
    return std::nullopt;
}

const std::string& fittings_method_text(FittingsMethod method) {
    return method == FittingsMethod::crane_k ? FITTINGS_METHOD_CRANE : FITTINGS_METHOD_LE;
}

// Must stay in ascending order: _nps_from_dmm takes the first size that is large enough, and the
// row search reads "next" as "next larger".
const std::vector<std::pair<std::string, int>> NPS_MM_MAP = {
    {"3/8", 10},   {"1/2", 15},   {"5/8", 16}, {"3/4", 20},   {"1", 25},
    {"1 1/4", 32}, {"1 1/2", 40}, {"2", 50},   {"2 1/2", 63}, {"3", 75},
    {"3 1/2", 90}, {"4", 100},    {"5", 125},  {"6", 150},    {"8", 200},
};

FittingTables FittingTables::builtin() {
    FittingTables t;
    t.codebook = Record::object();
    for (const auto& [code, text] : kBuiltinCodes)
        t.codebook[code] = text;
    t.equiv_table_ft = Record::object();
    for (const auto& row : kBuiltinRows) {
        Record r = Record::object();
        for (size_t c = 0; c < std::size(kColumns); ++c)
            r[kColumns[c]] = row.ft[c];
        t.equiv_table_ft[row.nps] = std::move(r);
    }
    return t;
}

// Loaded entries win key by key. A size's row is replaced whole, not column by column, so columns
// the loaded row omits are lost. Values are stored unchecked and tested when used; an argument
// that is not an object is ignored.
void FittingTables::merge(const Record& file_codebook, const Record& file_table_nps) {
    if (file_codebook.is_object())
        for (const auto& [code, text] : file_codebook.items())
            codebook[code] = text;
    if (file_table_nps.is_object())
        for (const auto& [nps, row] : file_table_nps.items())
            equiv_table_ft[nps] = row;
}

// Rounds up to the next listed size: 52 mm gives "2 1/2" (63), and exactly 50 gives "2". Above 200
// mm the largest size, "8", is returned.
std::string _nps_from_dmm(double dmm) {
    for (const auto& [nps, mm] : NPS_MM_MAP)
        if (mm >= dmm) return nps;
    return NPS_MM_MAP.back().first;
}

std::string _norm_nps_key(std::string_view nps) {
    std::string s(nps);
    std::replace(s.begin(), s.end(), '-', ' ');
    return simplified(s);
}

// Finds the row for a size, or the nearest usable one, and returns it with the label it was found
// under. Larger sizes are tried before smaller ones: "3/8" has no built-in row and takes that of
// "1/2". With no usable row at all, the result is the normalised key and an empty object.
std::pair<std::string, Record> _equiv_row_for_nps(const FittingTables& tables,
                                                  std::string_view nps) {
    const Record& table = tables.equiv_table_ft;
    // An empty row counts as absent, so a loaded {} sends the search on to another size.
    auto row_of = [&](const std::string& label) -> const Record* {
        const auto it = table.find(label);
        return it != table.end() && holds_something(*it) ? &*it : nullptr;
    };
    const std::string key = _norm_nps_key(nps);
    if (const Record* row = row_of(key)) return {key, *row};

    std::vector<std::string> labels;
    for (const auto& entry : NPS_MM_MAP)
        labels.push_back(_norm_nps_key(entry.first));
    const auto at = std::find(labels.begin(), labels.end(), key);
    // A label outside the map starts at the smallest size instead of after its own position.
    for (auto it = at == labels.end() ? labels.begin() : at + 1; it != labels.end(); ++it)
        if (const Record* row = row_of(*it)) return {*it, *row};
    // Everything larger has already failed, so scanning down from the top reaches the nearest
    // smaller row first.
    for (auto it = labels.rbegin(); it != labels.rend(); ++it)
        if (const Record* row = row_of(*it)) return {*it, *row};
    return {key, Record::object()};
}

Record _expand_manual_short_codes(const FittingTables& tables, const Record& short_list,
                                  std::string_view nps, FittingsMethod method) {
    const Record row = _equiv_row_for_nps(tables, nps).second;
    Record out = Record::array();
    for (const Record& entry : list_or_empty(short_list, "manual_fittings")) {
        object_item(entry, "manual_fittings");
        // Tested inside the loop, so a malformed row matters only when there is a fitting to
        // expand.
        if (!row.is_object())
            throw Error("the equivalent-length row for NPS " + std::string(nps) +
                        " is not a table");
        const std::string code = lower_case(value_text(entry.value("code", Record())));
        const std::int64_t count = fitting_count(entry);
        // Codes without a Crane ratio, such as cp, stay empty here and fall through to the length
        // table, so one list can yield both "K" and "Le" records.
        const std::optional<double> L_over_D =
            method == FittingsMethod::crane_k ? crane_L_over_D(code) : std::nullopt;
        if (L_over_D) {
            const auto desc = tables.codebook.find(code);
            if (desc == tables.codebook.end()) throw Error("Unsupported code: " + code);
            // K = (L/D) f_T: e90 at size 2 gives 30 × 0.019 = 0.57. Here f_T follows the requested
            // size, not the size whose row was substituted.
            out.push_back(Record{{"type", *desc},
                                 {"method", "K"},
                                 {"value", *L_over_D * crane_f_T(nps)},
                                 {"count", count}});
            continue;
        }
        const std::string column = (code == "tb" || code == "t")    ? "t"
                                   : (code == "ts" || code == "tr") ? "tr"
                                                                    : code;
        const auto it = row.find(column);
        // A known code without a column in the row adds zero length. The built-in e90 at size 2
        // gives 5.5 ft × 0.3048 = 1.6764 m.
        const double ft = it == row.end() ? 0.0 : to_real(*it, column);
        const auto desc = tables.codebook.find(code);
        if (desc == tables.codebook.end()) throw Error("Unsupported code: " + code);
        out.push_back(Record{
            {"type", *desc}, {"method", "Le"}, {"value", ft * kFootInMetres}, {"count", count}});
    }
    return out;
}

// Sums count × length in metres. "LeD" values are multiples of the diameter and "K" is converted
// as K·D/f; any other method's value is taken as metres already. Two fittings of K = 0.57 with D =
// 0.05 m and f = 0.019 add 2 × 1.5 = 3 m.
double _equiv_length_from_fittings(const Record& fit_list, double D_m, double f) {
    double total = 0.0;
    for (const Record& fit : list_or_empty(fit_list, "manual_fittings")) {
        object_item(fit, "manual_fittings");
        if (!fit.contains("method")) throw Error("missing field \"method\"");
        const double value = real_field(fit, "value");
        const Record& method = fit["method"];
        double length = value;
        if (method == "LeD") length = value * D_m;
        // Without a positive friction factor K has no equivalent length; it counts as zero, which
        // also avoids dividing by zero.
        if (method == "K") length = f > 0.0 ? value * D_m / f : 0.0;
        total += static_cast<double>(fitting_count(fit)) * length;
    }
    return total;
}

// Writes records back as typed text, for example "e90x2, gv"; a count of 1 is left out. Only the
// "code" field is read, with no lookup by description.
std::string _rebuild_short_from_records(const Record& fit_list) {
    std::string out;
    for (const Record& f : list_or_empty(fit_list, "manual_fittings")) {
        object_item(f, "manual_fittings");
        const std::string code = lower_case(text_field(f, "code"));
        const std::int64_t count = count_field(f);
        std::string piece = code;
        if (count != 1) piece += fmt::format("x{}", count);
        if (piece.empty()) continue;
        if (!out.empty()) out += ", ";
        out += piece;
    }
    return out;
}

// Text the user typed is returned unchanged and takes precedence over the stored records.
// Otherwise the codes are rebuilt from them, and a dash stands for an empty result.
std::string _fitcodes(const FittingTables& tables, const Record& seg) {
    const std::string typed = text_field(seg, "fit_short_raw");
    if (!typed.empty()) return typed;
    std::map<std::string, std::string> reverse;  // later codes win on shared descriptions
    for (const auto& [code, desc] : tables.codebook.items())
        reverse[value_text(desc)] = code;
    std::string out;
    static const Record none;
    const auto stored = seg.find("manual_fittings");
    const Record& list = stored == seg.end() ? none : *stored;
    for (const Record& f : list_or_empty(list, "manual_fittings")) {
        object_item(f, "manual_fittings");
        std::string code = lower_case(text_field(f, "code"));
        if (code.empty()) {
            // Records made by expansion have a description but no code, so the code is recovered
            // through the codebook.
            const auto it = reverse.find(text_field(f, "type"));
            if (it != reverse.end()) code = it->second;
        }
        const std::int64_t count = count_field(f);
        std::string piece = code;
        if (count > 1) piece += fmt::format("x{}", count);
        if (piece.empty()) continue;
        if (!out.empty()) out += ", ";
        out += piece;
    }
    return out.empty() ? "—" : out;
}

}  // namespace vantrel
