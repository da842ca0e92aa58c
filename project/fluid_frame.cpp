#include "project/fluid_frame.h"

#include <cmath>

#include "hydraulics/error.h"
#include "hydraulics/numtext.h"

namespace vantrel {

namespace {

// A program write into an entry: cleared, then the text inserted if the entry's rule allows.
std::string entry_write(const QRegularExpression& rule, const std::string& text) {
    return text.empty() || matches_whole(rule, text) ? text : std::string();
}

}  // namespace

void sync_eps_text(FluidTexts& frame) {
    const std::string material = trimmed(frame.material);
    if (material == CUSTOM_MATERIAL) {
        if (frame.eps.empty()) frame.eps = "0.045";
        return;
    }
    frame.eps = entry_write(NUM_RE, decimal_text(material_roughness(material).value_or(0.045)));
}

FluidTexts apply_fluid_settings(FluidTexts frame, const Record& settings) {
    if (!settings.is_object()) return frame;
    auto member = [&](const char* key) -> const Record* {
        const auto it = settings.find(key);
        return it == settings.end() ? nullptr : &*it;
    };
    if (const Record* v = member("fluid")) frame.fluid = value_text(*v);
    if (const Record* v = member("P_kPa")) frame.P_kPa = entry_write(NUM_RE, entry_value_text(*v));
    if (const Record* v = member("T_C")) frame.T_C = entry_write(NUM_RE, entry_value_text(*v));
    if (const Record* v = member("P_res_bar"))
        frame.P_res_bar = entry_write(NUM_POS, entry_value_text(*v));
    if (const Record* v = member("material")) {
        frame.material = value_text(*v);
        sync_eps_text(frame);
        const Record* custom = member("epsmm_custom");
        if (frame.material == CUSTOM_MATERIAL && custom)
            frame.eps = entry_write(NUM_RE, entry_value_text(*custom));
    }
    return frame;
}

std::vector<std::string> unreadable_fluid_settings(const Record& settings) {
    std::vector<std::string> bad;
    if (!settings.is_object()) return bad;
    for (const char* key : {"P_kPa", "T_C", "P_res_bar", "epsmm_custom"}) {
        const auto it = settings.find(key);
        if (it == settings.end()) continue;
        try {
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
        if (text == &frame.eps && trimmed(frame.material) != CUSTOM_MATERIAL) continue;
        try {
            if (!trimmed(*text).empty()) read_finite(*text, message);
        } catch (const Error& e) {
            if (e.what() == std::string(message)) throw;  // an unreadable text is not refused here
        }
    }
}

}  // namespace vantrel
