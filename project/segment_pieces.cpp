/*
 * Finds cutting points in a project text by scanning bytes, without building any values.
 * segments_list_begin gives the start of the list, record_starts guesses places to cut it, and the
 * remaining functions find where a record, a value or the list ends. Strings are stepped over
 * where brackets are counted, while the line-based searches rely on indentation instead. A result
 * of nullopt means the layout was not found.
 */
#include "project/segment_pieces.h"

#include <cstring>

namespace vantrel {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The place after the string that opens at `quote`, or npos.
std::size_t after_string(std::string_view text, std::size_t quote) {
    // A backslash takes the next character with it, so an escaped quote does not end the string.
    for (std::size_t k = quote + 1; k < text.size(); ++k) {
        if (text[k] == '\\')
            ++k;
        else if (text[k] == '"')
            return k + 1;
    }
    return std::string_view::npos;
}

// The first closing bracket from `from` on that none after `from` opened, following strings
// (brackets of either kind count alike).
std::optional<std::size_t> unmatched_close(std::string_view text, std::size_t from) {
    std::size_t depth = 0;
    for (std::size_t at = from; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            const std::size_t end = after_string(text, at);
            if (end == std::string_view::npos) return std::nullopt;
            // Stops on the closing quote, since the loop's own step then moves past it.
            at = end - 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) return at;
            --depth;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> segments_list_begin(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && is_space(text[at]))
        ++at;
    if (at == text.size() || text[at] != '{') return std::nullopt;
    int depth = 0;
    bool want_key = false;  // inside the root object, where a key may come next
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            const std::size_t end = after_string(text, at);
            if (end == std::string_view::npos) return std::nullopt;
            // A string is a key only right after the root's '{' or a comma at depth 1. In {"name":
            // "segments"} the second string is a value, because the first one cleared want_key.
            const bool key = depth == 1 && want_key;
            want_key = false;
            if (key && text.substr(at, end - at) == "\"segments\"") {
                std::size_t k = end;
                while (k < text.size() && is_space(text[k]))
                    ++k;
                if (k < text.size() && text[k] == ':') {
                    ++k;
                    while (k < text.size() && is_space(text[k]))
                        ++k;
                    // When "segments" holds something other than a list, the scan goes on and a
                    // later member of that name may still match.
                    if (k < text.size() && text[k] == '[') return k + 1;
                }
            }
            at = end - 1;
        } else if (c == '{' || c == '[') {
            ++depth;
            want_key = depth == 1;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return std::nullopt;
        } else if (c == ',') {
            want_key = depth == 1;
        }
    }
    return std::nullopt;
}

std::vector<std::size_t> record_starts(std::string_view text, std::size_t list_begin,
                                       std::size_t count) {
    std::vector<std::size_t> starts{list_begin};
    // The records' indentation, as the first one has it; fittings records inside them have more.
    std::size_t first = list_begin;
    while (first < text.size() && is_space(text[first]))
        ++first;
    const std::size_t line = text.rfind('\n', first);
    if (first == text.size() || text[first] != '{' || line == std::string_view::npos ||
        line < list_begin)
        return starts;
    // With the line break at 10 and the '{' at 15, the indentation is 4.
    const std::size_t indent = first - line - 1;
    const std::size_t span = text.size() - list_begin;
    for (std::size_t k = 1; k < count; ++k) {
        // Aims at even shares: a list beginning at 100 in a text of 1100 bytes, cut in 4, is
        // searched from 350, 600 and 850. Starting past the last place found keeps the places
        // strictly rising when records are longer than a share.
        std::size_t at = std::max(starts.back() + 1, list_begin + span * k / count);
        for (;;) {
            const void* nl = std::memchr(text.data() + at, '\n', text.size() - at);
            // No further line means no further start, so fewer than count places come back.
            if (nl == nullptr) return starts;
            const auto eol = static_cast<std::size_t>(static_cast<const char*>(nl) - text.data());
            at = eol + 1;
            const std::size_t open = at + indent;
            if (open >= text.size() || text[open] != '{' || text[eol - 1] != ',') continue;
            bool spaces = true;
            for (std::size_t c = at; c < open && spaces; ++c)
                spaces = text[c] == ' ' || text[c] == '\t';
            if (!spaces) continue;
            starts.push_back(open);
            break;
        }
    }
    return starts;
}

std::optional<std::size_t> list_end(std::string_view text, std::size_t from) {
    const std::optional<std::size_t> at = unmatched_close(text, from);
    // A '}' met at depth 0 means the scan began inside a record, so it gives no end.
    return at && text[*at] == ']' ? at : std::nullopt;
}

std::optional<std::size_t> written_record_end(std::string_view text, std::size_t open) {
    const std::size_t line = text.rfind('\n', open);
    if (line == std::string_view::npos) return std::nullopt;
    const std::size_t indent = open - line - 1;
    for (std::size_t at = open + 1; at < text.size(); ++at) {
        const void* found = std::memchr(text.data() + at, '}', text.size() - at);
        if (found == nullptr) return std::nullopt;
        at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        // The earliest fitting '}' comes after the '{', a line break and the indentation: with
        // open at 15 and indent 4 that is 21. The bound also keeps the look back for the line
        // break inside the record.
        if (at < open + indent + 2 || text[at - indent - 1] != '\n') continue;
        std::size_t spaces = 0;
        while (spaces < indent && text[at - 1 - spaces] == ' ')
            ++spaces;
        if (spaces == indent) return at + 1;
    }
    return std::nullopt;
}

std::size_t after_spaces(std::string_view text, std::size_t at, std::size_t end) {
    while (at < end && is_space(text[at]))
        ++at;
    return at;
}

std::optional<std::size_t> value_end(std::string_view text, std::size_t open) {
    // Scanning starts after the opening bracket, so the bracket that closes it is the first
    // unmatched one.
    const std::optional<std::size_t> at = unmatched_close(text, open + 1);
    return at ? std::optional<std::size_t>(*at + 1) : std::nullopt;
}

}  // namespace vantrel
