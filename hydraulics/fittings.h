#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/record.h"

namespace vantrel {

// The fitting codebook and the equivalent-length table. The application holds one instance for
// the whole run; a project load merges into it and New Project keeps it.
struct FittingTables {
    Record codebook;        // short code -> description
    Record equiv_table_ft;  // NPS label -> {fitting column -> equivalent length in ft}

    static FittingTables builtin();

    // Members replace entries with the same key or are added; rows are replaced whole.
    // Arguments that are not objects are ignored.
    void merge(const Record& file_codebook, const Record& file_table_nps);
};

// How short codes become fitting records: equivalent lengths in m from the table by NPS, or
// resistance coefficients K = (L/D) x f_T after Crane.
enum class FittingsMethod { equivalent_length, crane_k };

// The project setting's choices, in this order; the first is the default.
inline const std::string FITTINGS_METHOD_LE = "Equivalent length by NPS";
inline const std::string FITTINGS_METHOD_CRANE = "Resistance coefficient (Crane)";
extern const std::vector<std::string> FITTINGS_METHODS;

// The method a choice's text names; nullopt for any other text.
std::optional<FittingsMethod> fittings_method_from_text(std::string_view text);
const std::string& fittings_method_text(FittingsMethod method);

// NPS label and nominal bore in mm, ascending.
extern const std::vector<std::pair<std::string, int>> NPS_MM_MAP;

// "e90x2, gv" -> [{code: e90, count: 2}, {code: gv, count: 1}]; the first bad piece fails all
// (short_codes.cpp, by SHORT_FIT_RE).
Record _parse_short_codes(const FittingTables& tables, std::string_view text);

std::string _nps_from_dmm(double dmm);
std::string _norm_nps_key(std::string_view nps);

// The label under which a row was found and the row, or the normalised label and an empty row.
std::pair<std::string, Record> _equiv_row_for_nps(const FittingTables& tables,
                                                  std::string_view nps);

// Short-code entries -> fitting records: "Le" records in m, or with the Crane method "K" records
// (a fitting Crane does not list keeps its "Le" record). A negative count is refused.
Record _expand_manual_short_codes(const FittingTables& tables, const Record& short_list,
                                  std::string_view nps,
                                  FittingsMethod method = FittingsMethod::equivalent_length);

// Sum of count x length over fitting records; "LeD" values are multiplied by D_m, "K" values
// give K x D_m / f (so that f x Le / D = K; nothing when f is 0). A negative count is refused.
double _equiv_length_from_fittings(const Record& fit_list, double D_m, double f = 0.0);

// The segment table's Fittings text from stored records.
std::string _rebuild_short_from_records(const Record& fit_list);

// The report's Fittings text: typed text, else codes recovered from the descriptions, else "—".
std::string _fitcodes(const FittingTables& tables, const Record& seg);

}  // namespace vantrel
