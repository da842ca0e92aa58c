#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "drawing/dxf_import.h"

namespace vantrel::dxftest {

inline std::string fixture(const std::string& name) {
    return std::string(VANTREL_TEST_DATA) + "/dxf/" + name;
}

inline std::string sample(const std::string& name) {
    return std::string(VANTREL_SHARED_DIR) + "/dxf-samples/" + name;
}

// Group code and value lines, one pair after the other, as a file holds them.
inline std::string lines(std::initializer_list<std::string_view> items) {
    std::string out;
    for (std::string_view s : items) {
        out += s;
        out += '\n';
    }
    return out;
}

// An R12-style file: the given groups as its ENTITIES section, an optional BLOCKS section.
inline std::string entities_file(const std::string& entities, const std::string& blocks = "") {
    std::string out;
    if (!blocks.empty()) out += lines({"0", "SECTION", "2", "BLOCKS"}) + blocks + lines({"0", "ENDSEC"});
    return out + lines({"0", "SECTION", "2", "ENTITIES"}) + entities +
           lines({"0", "ENDSEC", "0", "EOF"});
}

inline std::string line_entity(double x1, double y1, double x2, double y2,
                               std::string_view layer = "0") {
    auto num = [](double v) { return std::to_string(v); };
    return lines({"0", "LINE", "8"}) + std::string(layer) + "\n" +
           lines({"10", num(x1), "20", num(y1), "11", num(x2), "21", num(y2)});
}

}  // namespace vantrel::dxftest
