// The fast path: one pure library fluid built from its own piece of CoolProp's data into a
// private fluid library, computed as CoolProp's high-level PropsSI computes it. Loading the whole
// library and computing once costs about 220 ms; building one fluid and computing once about
// 20 ms (bench/coolprop_first_call.sh).
//
// CoolProp's internal headers stay in this file: they bring CoolProp's rapidjson and fmt.
#define MINIZ_NO_ZLIB_COMPATIBLE_NAMES
// libCoolProp is built without AddressSanitizer, so its Eigen allocates with plain malloc
// (64-bit glibc aligns enough). Under the sanitizer Eigen would switch to blocks of its own, and
// a matrix CoolProp allocated would be freed here the other way.
#if defined(__SANITIZE_ADDRESS__) && !defined(EIGEN_MALLOC_ALREADY_ALIGNED)
#define EIGEN_MALLOC_ALREADY_ALIGNED 1
#endif
#include "hydraulics/coolprop_fluid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include <Configuration.h>
#include <CoolProp.h>
#include <DataStructures.h>
#include <miniz.h>
#include <rapidjson_include.h>

#include "Backends/Helmholtz/Fluids/FluidLibrary.h"
#include "Backends/Helmholtz/HelmholtzEOSBackend.h"
#include "core/error.h"

namespace vantrel {

using coolprop_data::FluidPiece;

namespace {

// One slot a piece: the fluid, built once and kept for the process.
struct BuiltFluid {
    std::once_flag once;
    std::unique_ptr<const CoolProp::CoolPropFluid> fluid;
    std::string failure;  // why it could not be built
};

std::vector<BuiltFluid>& built_fluids() {
    static std::vector<BuiltFluid> slots(coolprop_data::piece_count);
    return slots;
}

size_t piece_index(const FluidPiece& piece) {
    return static_cast<size_t>(&piece - coolprop_data::pieces);
}

// CoolProp's own parsing of its data, with the superancillary curves taken out first and given
// back after: CoolProp decides on them by reading an environment variable that the whole-library
// load sets on another thread, and that read must not see it.
std::unique_ptr<const CoolProp::CoolPropFluid> build(const FluidPiece& piece) {
    const std::string text = fluid_piece_text(piece);
    rapidjson::Document doc;
    doc.Parse<0>(text.c_str());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("EOS") || !doc["EOS"].IsArray())
        throw Error(std::string("CoolProp's data of ") + piece.name + " does not read");
    std::vector<std::string> curves;
    for (auto it = doc["EOS"].Begin(); it != doc["EOS"].End(); ++it) {
        std::string curve;
        if (it->IsObject() && it->HasMember("SUPERANCILLARY")) {
            curve = cpjson::json2string((*it)["SUPERANCILLARY"]);
            it->RemoveMember("SUPERANCILLARY");
        }
        curves.push_back(std::move(curve));
    }
    CoolProp::JSONFluidLibrary library;
    library.add_many(doc);
    auto fluid = std::make_unique<CoolProp::CoolPropFluid>(library.get(piece.name));
    if (!user_disabled_superancillaries())
        for (size_t k = 0; k < curves.size() && k < fluid->EOSVector.size(); ++k)
            if (!curves[k].empty()) fluid->EOSVector[k].set_superancillaries_str(curves[k]);
    return fluid;
}

const CoolProp::CoolPropFluid& built(const FluidPiece& piece) {
    BuiltFluid& slot = built_fluids()[piece_index(piece)];
    std::call_once(slot.once, [&] {
        try {
            slot.fluid = build(piece);
        } catch (const std::exception& e) {
            slot.failure = e.what();
        }
    });
    if (!slot.fluid) throw CoolProp::ValueError(slot.failure);
    return *slot.fluid;
}

// What PropsSI writes after the message of its failure.
std::string propssi_call(const std::string& output, const std::string& name1, double prop1,
                         const std::string& name2, double prop2, const std::string& fluid) {
    return ::format(" : PropsSI(\"%s\",\"%s\",%0.10g,\"%s\",%0.10g,\"%s\")", output.c_str(),
                    name1.c_str(), prop1, name2.c_str(), prop2, fluid.c_str());
}

}  // namespace

bool user_disabled_superancillaries() {
    static const bool disabled =
        std::getenv("COOLPROP_DISABLE_SUPERANCILLARIES_ENTIRELY") != nullptr;
    return disabled;
}

void coolprop_first_use() {
    static std::once_flag once;
    std::call_once(once, [] {
        (void)user_disabled_superancillaries();
        // CoolProp creates its configuration (reading COOLPROP_* variables) and its backend
        // names on first use, unguarded: done here once, before any thread computes.
        (void)CoolProp::get_config_bool(USE_GUESSES_IN_PROPSSI);
        (void)CoolProp::get_backend_string(CoolProp::HEOS_BACKEND_PURE);
    });
}

const FluidPiece* find_fluid_piece(std::string_view key) {
    const auto* begin = coolprop_data::keys;
    const auto* end = begin + coolprop_data::key_count;
    const auto* it =
        std::lower_bound(begin, end, key, [](const coolprop_data::FluidKey& k, std::string_view v) {
            return std::string_view(k.key) < v;
        });
    if (it == end || std::string_view(it->key) != key) return nullptr;
    return &coolprop_data::pieces[it->piece];
}

std::string fluid_piece_text(const FluidPiece& piece) {
    std::string text(piece.size, '\0');
    auto size = static_cast<mz_ulong>(piece.size);
    const auto* packed = reinterpret_cast<const unsigned char*>(coolprop_data::piece_data);
    if (mz_uncompress(reinterpret_cast<unsigned char*>(text.data()), &size, packed + piece.offset,
                      static_cast<mz_ulong>(piece.packed_size)) != MZ_OK ||
        size != piece.size)
        throw Error(std::string("CoolProp's data of ") + piece.name + " does not unpack");
    return text;
}

const FluidPiece* fast_path_fluid(const std::string& fluid) {
    // As PropsSI splits "BACKEND::name"; the index holds only names PropsSI reads as one fluid.
    std::string_view name = fluid;
    if (const auto sep = name.find("::"); sep != std::string_view::npos) {
        if (name.substr(0, sep) != "HEOS") return nullptr;
        name.remove_prefix(sep + 2);
    }
    const FluidPiece* piece = find_fluid_piece(name);
    return piece != nullptr && piece->self_contained ? piece : nullptr;
}

bool prepare_fast_fluid(const FluidPiece& piece) {
    try {
        (void)built(piece);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<double> fast_props_si(const std::string& output, const std::string& name1,
                                    double prop1, const std::string& name2, double prop2,
                                    const std::string& fluid, const FluidPiece& piece,
                                    std::string& error) {
    CoolProp::parameters out = CoolProp::INVALID_PARAMETER;
    CoolProp::parameters key1 = CoolProp::INVALID_PARAMETER;
    CoolProp::parameters key2 = CoolProp::INVALID_PARAMETER;
    // Derivatives, lists of outputs, imposed phases and the line-tracing guesses stay with
    // CoolProp's own PropsSI.
    if (!CoolProp::is_valid_parameter(output, out) || !CoolProp::is_valid_parameter(name1, key1) ||
        !CoolProp::is_valid_parameter(name2, key2) ||
        CoolProp::get_config_bool(USE_GUESSES_IN_PROPSSI))
        return std::nullopt;
    try {
        // As _PropsSI_initialize, _PropsSImulti and _PropsSI_outputs do for one state and one
        // output, with the fluid from our own library instead of CoolProp's.
        CoolProp::HelmholtzEOSBackend state(built(piece));
        state.set_mole_fractions(std::vector<CoolPropDbl>(1, 1.0));
        double v1 = 0.0;
        double v2 = 0.0;
        const CoolProp::input_pairs pair =
            CoolProp::generate_update_pair(key1, prop1, key2, prop2, v1, v2);
        if (CoolProp::is_trivial_parameter(out)) return state.keyed_output(out);
        if (pair == CoolProp::INPUT_PAIR_INVALID)
            throw CoolProp::ValueError(
                "Input pair variable is invalid and output(s) are non-trivial; cannot do state "
                "update");
        CoolProp::parameters p1 = CoolProp::INVALID_PARAMETER;
        CoolProp::parameters p2 = CoolProp::INVALID_PARAMETER;
        CoolProp::split_input_pair(pair, p1, p2);
        if (out == p1) return v1;
        if (out == p2) return v2;
        state.update(pair, v1, v2);
        return state.keyed_output(out);
    } catch (const std::exception& e) {
        error = e.what() + propssi_call(output, name1, prop1, name2, prop2, fluid);
        return HUGE_VAL;
    }
}

std::string coolprop_phase_text(double phase_index) {
    return CoolProp::phase_lookup_string(
        static_cast<CoolProp::phases>(static_cast<std::size_t>(phase_index)));
}

}  // namespace vantrel
