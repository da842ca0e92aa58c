#pragma once

// CoolProp's library fluids one at a time: each fluid's piece of the library's data, cut out at
// build time (vantrel-coolprop-pieces), and the fast path that builds and computes one pure
// fluid from its piece without loading the whole library. No CoolProp header here.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

namespace coolprop_data {

struct FluidPiece {
    const char* name;    // CoolProp's name of the fluid (INFO.NAME)
    std::size_t offset;  // into piece_data
    std::size_t packed_size;
    std::size_t size;     // of the fluid's JSON text
    bool self_contained;  // no transport model that looks up another fluid
};

struct FluidKey {
    const char* key;  // a name, alias or CAS number, as CoolProp's library finds the fluid
    std::size_t piece;
};

extern const char piece_data[];
extern const FluidPiece pieces[];
extern const std::size_t piece_count;
extern const FluidKey keys[];  // sorted by key
extern const std::size_t key_count;

}  // namespace coolprop_data

// The fluid a key names (exactly as CoolProp's library looks it up), or null.
const coolprop_data::FluidPiece* find_fluid_piece(std::string_view key);

// The fluid's JSON text, as it stands in CoolProp's data.
std::string fluid_piece_text(const coolprop_data::FluidPiece& piece);

// The library fluid a fluid text names when the fast path computes it: one pure library fluid
// with the HEOS backend or none, whose transport models need no other fluid. Null otherwise.
const coolprop_data::FluidPiece* fast_path_fluid(const std::string& fluid);

// Builds the fluid once for the process; later calls return at once. Thread-safe. False when
// it cannot be built: CoolProp's whole library then computes it.
bool prepare_fast_fluid(const coolprop_data::FluidPiece& piece);

// CoolProp's PropsSI(output, name1, prop1, name2, prop2, fluid) for a fast-path fluid, with the
// same value; nullopt when the output is one the fast path leaves to CoolProp. On failure
// returns HUGE_VAL and sets `error` to the text PropsSI leaves in its error string.
std::optional<double> fast_props_si(const std::string& output, const std::string& name1,
                                    double prop1, const std::string& name2, double prop2,
                                    const std::string& fluid,
                                    const coolprop_data::FluidPiece& piece, std::string& error);

// The phase text of CoolProp's phase index, as PhaseSI gives it.
std::string coolprop_phase_text(double phase_index);

// Readies what CoolProp itself creates unguarded on first use, and reads the user's
// superancillary setting; once per process, before the whole-library load touches the
// environment. Every entry into CoolProp calls it first.
void coolprop_first_use();

// Whether this process has started loading CoolProp's whole fluid library.
bool whole_library_loaded();

// Whether the user asked CoolProp for no superancillary curves, as read before this program
// touched the variable.
bool user_disabled_superancillaries();

}  // namespace vantrel
