/*
 * Picks the node circles out of a drawing state and reduces them to ids and centres. drawing_items
 * hands out the item list, node_circles walks it in order and asks node_id_of for the id in an
 * oval's tags, and _centers folds the pairs into a map. A missing type or bad coordinates throw
 * Error, while items of other kinds and tags that do not read are passed over.
 */
#include "drawing/drawing_document.h"

#include <string>

#include "hydraulics/error.h"
#include "hydraulics/numtext.h"

namespace vantrel {

namespace {

// The result refers into `item`, so it must not outlive it.
const Record& required(const Record& item, const char* key) {
    if (!item.is_object()) throw Error("a drawing item is not a record");
    const auto it = item.find(key);
    if (it == item.end()) throw Error(std::string("a drawing item has no \"") + key + "\"");
    return *it;
}

std::vector<double> coords_of(const Record& item, size_t count) {
    const Record& coords = required(item, "coords");
    if (!coords.is_array() || coords.size() != count)
        throw Error("a drawing item's \"coords\" does not hold " + std::to_string(count) +
                    " numbers");
    std::vector<double> out;
    for (const Record& c : coords) {
        if (!c.is_number()) throw Error("a drawing item's \"coords\" holds a non-number");
        out.push_back(c.get<double>());
    }
    return out;
}

bool is_drawn_kind(const std::string& type) {
    return type == "line" || type == "oval" || type == "rectangle" || type == "text";
}

}  // namespace

const Record& drawing_items(const Record& state) {
    // Static, so that the reference returned for an absent list stays valid after the call.
    static const Record empty = Record::array();
    if (!state.is_object()) return empty;
    const auto it = state.find("items");
    if (it == state.end() || it->is_null()) return empty;
    if (!it->is_array()) throw Error("the drawing's \"items\" is not a list");
    return *it;
}

bool has_drawing(const Record& state) {
    return !state.is_null() && !state.empty();
}

std::optional<std::int64_t> node_id_of(const Record& item, bool first_wins) {
    const auto tags = item.find("tags");
    if (tags == item.end() || !tags->is_array()) return std::nullopt;
    bool is_node = false;
    std::optional<std::int64_t> id;
    for (const Record& tag : *tags) {
        if (!tag.is_string()) continue;
        const std::string& t = tag.get_ref<const std::string&>();
        if (t == "node") is_node = true;
        // rfind from position 0 tests the prefix alone. With `first_wins`, a tag that failed to
        // read has left `id` empty, so the search goes on.
        if (t.rfind("node_", 0) != 0 || (first_wins && id)) continue;
        // "node_12_x" gives "12", the piece between the two underscores; "node_12" is read to its
        // end.
        const size_t end = t.find('_', 5);
        try {
            id = read_int(t.substr(5, end == std::string::npos ? std::string::npos : end - 5));
        } catch (const Error&) {
            // A tag whose number does not read is no node tag.
        }
    }
    return is_node ? id : std::nullopt;
}

std::vector<std::pair<std::int64_t, Point>> node_circles(const Record& items, bool first_wins) {
    std::vector<std::pair<std::int64_t, Point>> circles;
    for (const Record& item : items) {
        const Record& type = required(item, "type");
        if (!type.is_string() || !is_drawn_kind(type.get<std::string>())) continue;
        const std::string& kind = type.get_ref<const std::string&>();
        // Lines, rectangles and texts are checked as well, so a malformed one fails the whole call
        // although it yields no circle.
        const std::vector<double> c = coords_of(item, kind == "text" ? 2 : 4);
        if (kind != "oval") continue;
        if (const auto id = node_id_of(item, first_wins))
            circles.emplace_back(*id, Point{(c[0] + c[2]) / 2.0, (c[1] + c[3]) / 2.0});
    }
    return circles;
}

NodeCenters _centers(const Record& items) {
    NodeCenters centers;
    for (const auto& [id, centre] : node_circles(items, true))
        centers[id] = centre;
    return centers;
}

}  // namespace vantrel
