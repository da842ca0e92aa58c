#include "project/settings_near_end.h"

#include "core/error.h"
#include "project/json_reader.h"

namespace vantrel {

namespace {

// Far more than the settings and the members after them take as the program writes them.
constexpr size_t kTail = 16 * 1024;

bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The end of the object that opens at `open`, following strings and nesting; npos if it does
// not close.
size_t object_end(std::string_view s, size_t open) {
    int depth = 0;
    bool in_string = false;
    for (size_t k = open; k < s.size(); ++k) {
        const char c = s[k];
        if (in_string) {
            if (c == '\\')
                ++k;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return k + 1;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::optional<JsonValue> fluid_settings_near_end(std::string_view text) {
    constexpr std::string_view kKey = "\"fluid_settings\"";
    const std::string_view tail = text.substr(text.size() > kTail ? text.size() - kTail : 0);
    const size_t key = tail.rfind(kKey);
    if (key == std::string_view::npos) return std::nullopt;
    size_t at = key + kKey.size();
    while (at < tail.size() && is_space(tail[at]))
        ++at;
    if (at == tail.size() || tail[at] != ':') return std::nullopt;
    ++at;
    while (at < tail.size() && is_space(tail[at]))
        ++at;
    if (at == tail.size() || tail[at] != '{') return std::nullopt;
    const size_t end = object_end(tail, at);
    if (end == std::string_view::npos) return std::nullopt;
    try {
        return parse_json(tail.substr(at, end - at));
    } catch (const Error&) {
        return std::nullopt;
    }
}

}  // namespace vantrel
