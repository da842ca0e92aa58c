#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "dxf/import.h"

namespace vantrel::dxf::dxftest {

inline std::string fixture(const std::string& name) {
    return std::string(VANTREL_TEST_DATA) + "/dxf/" + name;
}

// Drawings written by real CAD programs and devices (tests/data/dxf holds them too).
inline std::string sample(const std::string& name) {
    return fixture(name);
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

// Pairs written "code value|code value|...": "0 LINE|10 1.5|20 2" (the value may be empty).
inline std::string groups(std::string_view pairs) {
    std::string out;
    while (!pairs.empty()) {
        const size_t bar = pairs.find('|');
        std::string_view pair = pairs.substr(0, bar);
        pairs = bar == std::string_view::npos ? std::string_view() : pairs.substr(bar + 1);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        while (!pair.empty() && pair.back() == ' ')
            pair.remove_suffix(1);
        const size_t blank = pair.find(' ');
        out += std::string(pair.substr(0, blank)) + "\n";
        out += std::string(blank == std::string_view::npos ? "" : pair.substr(blank + 1)) + "\n";
    }
    return out;
}

// An R12-style file: the given groups as its ENTITIES section, an optional BLOCKS section.
inline std::string entities_file(const std::string& entities, const std::string& blocks = "") {
    std::string out;
    if (!blocks.empty())
        out += lines({"0", "SECTION", "2", "BLOCKS"}) + blocks + lines({"0", "ENDSEC"});
    return out + lines({"0", "SECTION", "2", "ENTITIES"}) + entities +
           lines({"0", "ENDSEC", "0", "EOF"});
}

inline std::string line_entity(double x1, double y1, double x2, double y2,
                               std::string_view layer = "0") {
    auto num = [](double v) { return std::to_string(v); };
    return lines({"0", "LINE", "8"}) + std::string(layer) + "\n" +
           lines({"10", num(x1), "20", num(y1), "11", num(x2), "21", num(y2)});
}

}  // namespace vantrel::dxf::dxftest
