/*
 * Turns the fluid frame's texts into density, viscosity and roughness, and carries those texts to
 * and from a project's settings record. Computing throws on a pressure or temperature it cannot
 * use, while building the settings record falls back to defaults instead. Loading settings
 * rewrites the texts entry by entry, with the roughness entry following the material. The
 * functions share no state beyond the texts and records passed to them.
 */
#include "project/fluid_frame.h"

#include <cmath>

#include <fmt/format.h>

#include "core/error.h"
#include "core/numtext.h"

namespace vantrel {

namespace {

// A program write into an entry: cleared, then the text inserted if the entry's rule allows.
std::string entry_write(bool (*allows)(std::string_view), const std::string& text) {
    // A refused text gives an empty entry, not the previous one, because the entry was already
    // cleared.
    return text.empty() || allows(text) ? text : std::string();
}

}  // namespace

PropertyTriple _compute_fluid_props(const FluidTexts& texts) {
    std::string fluid = trimmed(texts.fluid);
    if (fluid.empty()) fluid = DEFAULT_FLUID;
    // A 400-digit text reads as infinity, which must not reach CoolProp or the segments.
    const double P_kPa = read_real(texts.P_kPa);
    if (!std::isfinite(P_kPa)) throw Error("P_kPa is invalid");
    const double T_C = read_real(texts.T_C);
    if (!std::isfinite(T_C)) throw Error("T_C is invalid");
    // CoolProp takes SI units: the default 101.325 kPa and 20 °C become 101325 Pa and 293.15 K.
    const double P_Pa = P_kPa * 1000.0;
    const double T_K = T_C + 273.15;

    PropertyTriple p;
    p.rho = props_si("D", T_K, P_Pa, fluid);
    p.mu = props_si("V", T_K, P_Pa, fluid);
    if (texts.material == CUSTOM_MATERIAL) {
        try {
            // A blank custom entry and an unreadable one both end at the default roughness;
            // neither stops the computation.
            p.epsmm = trimmed(texts.eps).empty() ? DEFAULT_ROUGHNESS_MM : read_real(texts.eps);
        } catch (const Error&) {
            p.epsmm = DEFAULT_ROUGHNESS_MM;
        }
        // Checked after the try block, since a throw inside it would be caught there and turned
        // into the default.
        if (!std::isfinite(p.epsmm)) throw Error("epsmm_custom is invalid");
    } else {
        p.epsmm = material_roughness(texts.material).value_or(DEFAULT_ROUGHNESS_MM);
    }
    return p;
}

// Fixed decimals keep the label short but can hide a small value: a roughness of 0.00004 mm shows
// as 0.0000.
std::string property_label_text(const PropertyTriple& p) {
    return fmt::format("ρ={:.3f} kg/m³,  μ={:.6f} Pa·s,  ε={:.4f} mm", p.rho, p.mu, p.epsmm);
}

std::string property_tooltip_text(const PropertyTriple& p) {
    return fmt::format("ρ={:.6g} kg/m³\nμ={:.5e} Pa·s\nε={:.6g} mm", p.rho, p.mu, p.epsmm);
}

Record _get_fluid_settings(const FluidTexts& texts) {
    // A blank number is stored as 0, not as the frame's default; an unreadable one throws to the
    // outer catch.
    auto number_or_zero = [](const std::string& text) {
        return trimmed(text).empty() ? 0.0 : read_real(text);
    };
    try {
        std::string fluid = trimmed(texts.fluid);
        std::string material = trimmed(texts.material);
        Record rec = Record::object();
        rec["fluid"] = fluid.empty() ? DEFAULT_FLUID : fluid;
        rec["P_kPa"] = number_or_zero(texts.P_kPa);
        rec["T_C"] = number_or_zero(texts.T_C);
        rec["P_res_bar"] = number_or_zero(texts.P_res_bar);
        rec["material"] = material.empty() ? DEFAULT_MATERIAL : material;
        if (rec["material"] == CUSTOM_MATERIAL) {
            if (trimmed(texts.eps).empty()) {
                rec["epsmm_custom"] = DEFAULT_ROUGHNESS_MM;
            } else {
                // This inner try confines the failure to one member; in the outer catch it would
                // replace the whole record with defaults.
                try {
                    rec["epsmm_custom"] = read_real(texts.eps);
                } catch (const Error&) {
                    // An unreadable custom roughness is left out of the file.
                }
            }
        }
        return rec;
    } catch (const Error&) {
        // One unreadable pressure, temperature or reservoir text lands here, and the fluid and
        // material typed by the user are replaced along with the numbers.
        const FluidTexts d;
        return Record{{"fluid", d.fluid},
                      {"P_kPa", read_real(d.P_kPa)},
                      {"T_C", read_real(d.T_C)},
                      {"P_res_bar", read_real(d.P_res_bar)},
                      {"material", d.material}};
    }
}

void sync_eps_text(FluidTexts& frame) {
    const std::string material = trimmed(frame.material);
    if (material == CUSTOM_MATERIAL) {
        // Only a truly empty text is filled in; anything already typed for the custom material
        // stays.
        if (frame.eps.empty()) frame.eps = DEFAULT_ROUGHNESS_TEXT;
        return;
    }
    frame.eps = entry_write(
        matches_num_re, decimal_text(material_roughness(material).value_or(DEFAULT_ROUGHNESS_MM)));
}

bool eps_entry_enabled(const FluidTexts& frame) {
    return trimmed(frame.material) == CUSTOM_MATERIAL;
}

FluidTexts apply_fluid_settings(FluidTexts frame, const Record& settings) {
    if (!settings.is_object()) return frame;
    // Gives null only for an absent key; a member that is present with a null value still counts
    // as present.
    auto member = [&](const char* key) -> const Record* {
        const auto it = settings.find(key);
        return it == settings.end() ? nullptr : &*it;
    };
    if (const Record* v = member("fluid")) frame.fluid = value_text(*v);
    if (const Record* v = member("P_kPa"))
        frame.P_kPa = entry_write(matches_num_re, entry_value_text(*v));
    if (const Record* v = member("T_C"))
        frame.T_C = entry_write(matches_num_re, entry_value_text(*v));
    if (const Record* v = member("P_res_bar"))
        frame.P_res_bar = entry_write(matches_num_pos, entry_value_text(*v));
    // The roughness is touched only when the settings name a material; epsmm_custom on its own
    // changes nothing.
    if (const Record* v = member("material")) {
        frame.material = value_text(*v);
        // Must come before the stored custom roughness is written: it gives the entry a value for
        // the new material, which epsmm_custom then overrides if present.
        sync_eps_text(frame);
        const Record* custom = member("epsmm_custom");
        if (frame.material == CUSTOM_MATERIAL && custom)
            frame.eps = entry_write(matches_num_re, entry_value_text(*custom));
    }
    return frame;
}

void apply_fluid_to_segments(Record& segments, const PropertyTriple& p) {
    for (Record& s : segments) {
        // Entries that are not objects are left as they are, since they cannot take members.
        if (!s.is_object()) continue;
        s["rho"] = p.rho;
        s["mu"] = p.mu;
        s["epsmm"] = p.epsmm;
    }
}

void apply_fluid_to_segments(std::vector<SegmentRecord>& segments, const PropertyTriple& p) {
    for (SegmentRecord& s : segments) {
        s.set_real(SegmentKey::rho, p.rho);
        s.set_real(SegmentKey::mu, p.mu);
        s.set_real(SegmentKey::epsmm, p.epsmm);
    }
}

std::vector<std::string> unreadable_fluid_settings(const Record& settings) {
    std::vector<std::string> bad;
    if (!settings.is_object()) return bad;
    for (const char* key : {"P_kPa", "T_C", "P_res_bar", "epsmm_custom"}) {
        const auto it = settings.find(key);
        if (it == settings.end()) continue;
        try {
            // A value that converts but is infinite is reported just like one that fails to
            // convert; an absent key is not reported.
            if (!std::isfinite(to_real(*it, key))) bad.emplace_back(key);
        } catch (const std::exception&) {
            bad.emplace_back(key);
        }
    }
    return bad;
}

void check_fluid_texts_finite(const FluidTexts& frame) {
    const std::pair<const std::string*, const char*> fields[] = {
        {&frame.P_kPa, "P_kPa is invalid"},
        {&frame.T_C, "T_C is invalid"},
        {&frame.P_res_bar, "P_res_bar is invalid"},
        {&frame.eps, "epsmm_custom is invalid"}};
    for (const auto& [text, message] : fields) {
        // The address tells the roughness entry from the others; its text counts only for the
        // custom material.
        if (text == &frame.eps && trimmed(frame.material) != CUSTOM_MATERIAL) continue;
        try {
            if (!trimmed(*text).empty()) read_finite(*text, message);
        } catch (const Error& e) {
            // Compares the characters, not the pointers: only the error carrying this field's own
            // message goes on to the caller.
            if (e.what() == std::string(message)) throw;  // an unreadable text is not refused here
        }
    }
}

}  // namespace vantrel
