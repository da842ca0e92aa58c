#include "hydraulics/crane.h"

#include <string>

#include "hydraulics/fittings.h"

namespace vantrel {

namespace {

struct FtRow {
    const char* nps;
    double f_T;
};

// Crane TP-410, "Friction factors for clean commercial steel pipe with flow in zone of complete
// turbulence", one value per nominal size. 3/8, 5/8 and 3 1/2 have no row there.
const FtRow kFtRows[] = {
    {"3/8", 0.027},    // no row: Crane's fit at the 3/8 schedule 40 bore (12.48 mm)
    {"1/2", 0.026},    // row 1/2" (15 mm)
    {"5/8", 0.026},    // no row (not a steel size): taken from the 1/2" row
    {"3/4", 0.024},    // row 3/4" (20 mm)
    {"1", 0.022},      // row 1" (25 mm)
    {"1 1/4", 0.021},  // row 1 1/4" (32 mm)
    {"1 1/2", 0.020},  // row 1 1/2" (40 mm)
    {"2", 0.019},      // row 2" (50 mm)
    {"2 1/2", 0.018},  // row 2 1/2" (65 mm)
    {"3", 0.017},      // row 3" (80 mm)
    {"3 1/2", 0.017},  // no row: Crane's fit at the 3 1/2 schedule 40 bore (90.12 mm)
    {"4", 0.016},      // row 4" (100 mm)
    {"5", 0.015},      // row 5" (125 mm)
    {"6", 0.015},      // row 6" (150 mm)
    {"8", 0.014},      // row 8" (200 mm)
};

struct LdRow {
    const char* code;
    double L_over_D;
};

// Crane TP-410, "Representative resistance coefficients K for valves and fittings", K = (L/D) f_T.
const LdRow kLdRows[] = {
    {"e90", 30.0},  // 90 degree standard elbow: K = 30 f_T
    {"e45", 16.0},  // 45 degree standard elbow: K = 16 f_T
    {"tb", 60.0},   // standard tee, flow through branch: K = 60 f_T
    {"ts", 20.0},   // standard tee, flow through run: K = 20 f_T
    {"gv", 8.0},    // gate valve, wedge disc, full bore, fully open (beta = 1): K = 8 f_T
    {"bv", 3.0},    // ball valve, full port (beta = 1): K = 3 f_T
    {"bfv", 45.0},  // butterfly valve, centric, 2" to 8": K = 45 f_T
    {"cv", 100.0},  // swing check valve, conventional: K = 100 f_T
};

}  // namespace

double crane_f_T(std::string_view nps) {
    const std::string key = _norm_nps_key(nps);
    for (const FtRow& row : kFtRows)
        if (key == row.nps) return row.f_T;
    return kFtRows[1].f_T;
}

std::optional<double> crane_L_over_D(std::string_view code) {
    for (const LdRow& row : kLdRows)
        if (code == row.code) return row.L_over_D;
    return std::nullopt;
}

}  // namespace vantrel
