/*
 * Looks up, compares and converts JSON values, and turns them into text or into records and back.
 * The functions that walk a whole value (compact, to_record, from_record) keep their own stack of
 * frames, one per open container, each holding a pointer to it and the position of its next child.
 * The numeric conversions try the value's own kind first, then a string through the number
 * readers, and otherwise throw an Error that quotes the value through compact_text.
 */
#include "project/json_value.h"

#include <cmath>

#include "core/error.h"
#include "core/numtext.h"
#include "project/json_writer.h"

namespace vantrel {

namespace {

// Caps the quoted value at 40 bytes, so that an error about a huge list stays short: a text of 41
// bytes keeps its first 37 and gets three dots.
std::string shown(const JsonValue& value) {
    std::string text = compact_text(value);
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

// Reals for comparison; a big integer compares as the real it is nearest to.
double as_double(const JsonValue& v) {
    const auto& s = v.storage();
    if (const auto* i = std::get_if<std::int64_t>(&s)) return static_cast<double>(*i);
    if (const auto* u = std::get_if<std::uint64_t>(&s)) return static_cast<double>(*u);
    if (const auto* d = std::get_if<double>(&s)) return *d;
    return std::strtod(std::get<JsonValue::BigInteger>(s).digits.c_str(), nullptr);
}

// Depth-first without recursion: put writes a scalar whole, but for a container just the opening
// bracket, and pushes a frame. The loop then adds the children one by one and closes the container
// when next reaches its size.
void compact(const JsonValue& root, std::string& out) {
    struct Frame {
        const JsonValue* v;
        size_t next;
    };
    std::vector<Frame> stack;
    auto put = [&](const JsonValue& v) {
        const auto& s = v.storage();
        if (v.is_array()) {
            out += '[';
            stack.push_back({&v, 0});
        } else if (v.is_object()) {
            out += '{';
            stack.push_back({&v, 0});
        } else if (v.is_null()) {
            out += "null";
        } else if (const auto* b = std::get_if<bool>(&s)) {
            out += *b ? "true" : "false";
        } else if (const auto* i = std::get_if<std::int64_t>(&s)) {
            out += std::to_string(*i);
        } else if (const auto* u = std::get_if<std::uint64_t>(&s)) {
            out += std::to_string(*u);
        } else if (const auto* d = std::get_if<double>(&s)) {
            // Unlike JsonWriter::real this takes nan and inf too, so that to_count can quote the
            // value it refuses.
            append_plain_text(*d, out);
        } else if (const auto* big = std::get_if<JsonValue::BigInteger>(&s)) {
            out += big->digits;
        } else {
            append_json_string(v.string(), out);
        }
    };
    put(root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const bool is_array = top.v->is_array();
        const size_t size = is_array ? top.v->array().size() : top.v->object().size();
        if (top.next == size) {
            out += is_array ? ']' : '}';
            stack.pop_back();
            continue;
        }
        if (top.next) out += ',';
        // next is moved on before put, which may push a frame and reallocate the stack, leaving
        // top dangling.
        const size_t at = top.next++;
        if (is_array) {
            put(top.v->array()[at]);
        } else {
            const auto& m = top.v->object()[at];
            append_json_string(m.first, out);
            out += ':';
            put(m.second);
        }
    }
}

}  // namespace

const JsonValue* JsonValue::find(std::string_view key) const {
    if (!is_object()) return nullptr;
    // A linear scan in member order: the first match wins if an object was built with a repeated
    // key.
    for (const auto& m : object())
        if (m.first == key) return &m.second;
    return nullptr;
}

bool JsonValue::operator==(const JsonValue& other) const {
    if (is_number() && other.is_number()) {
        // The same kind compares exactly, so 9007199254740992 and 9007199254740993 differ although
        // both round to one double. Different kinds meet as doubles, so 1 equals 1.0.
        if (v_.index() == other.v_.index()) return v_ == other.v_;
        return as_double(*this) == as_double(other);
    }
    // Containers compare entry by entry through this operator, so [1] equals [1.0]. Objects are
    // lists of pairs, so the same members in another order are not equal.
    return v_ == other.v_;
}

double to_real(const JsonValue& value, std::string_view what) {
    if (value.is_number()) return as_double(value);
    if (const auto* b = std::get_if<bool>(&value.storage())) return *b ? 1.0 : 0.0;
    if (value.is_string()) {
        // A failure is swallowed here so that the Error below can name the entry and quote its
        // value.
        try {
            return read_real(value.string());
        } catch (const Error&) {
        }
    }
    throw Error("\"" + std::string(what) + "\" is not a number: " + shown(value));
}

std::int64_t to_count(const JsonValue& value, std::string_view what) {
    const auto& s = value.storage();
    if (const auto* i = std::get_if<std::int64_t>(&s)) return *i;
    // Refused by kind, whatever the number: a count that fits has to be held as int64, which
    // from_record sees to.
    if (std::holds_alternative<std::uint64_t>(s) ||
        std::holds_alternative<JsonValue::BigInteger>(s))
        throw Error("\"" + std::string(what) + "\" is out of range: " + shown(value));
    if (const auto* d = std::get_if<double>(&s)) {
        // Rounds toward zero, so -2.9 gives -2. The bound lies just under 2^63 (about 9.223e18),
        // since casting a double outside the int64 range is undefined; nan and inf are refused as
        // well.
        const double v = std::trunc(*d);
        if (!std::isfinite(v) || std::fabs(v) >= 9.2e18)
            throw Error("\"" + std::string(what) + "\" is out of range: " + shown(value));
        return static_cast<std::int64_t>(v);
    }
    if (const auto* b = std::get_if<bool>(&s)) return *b ? 1 : 0;
    if (value.is_string()) {
        try {
            return read_int(value.string());
        } catch (const Error&) {
        }
    }
    throw Error("\"" + std::string(what) + "\" is not a whole number: " + shown(value));
}

std::string value_text(const JsonValue& value) {
    if (value.is_string()) return value.string();
    if (const auto* d = std::get_if<double>(&value.storage())) return plain_text(*d);
    if (value.is_null()) return {};
    if (const auto* b = std::get_if<bool>(&value.storage())) return *b ? "True" : "False";
    return compact_text(value);
}

std::string compact_text(const JsonValue& value) {
    std::string out;
    compact(value, out);
    return out;
}

// A child is first stored as a scalar or an empty container; a container is then pushed with the
// address of its place in the parent, to be filled next.
Record to_record(const JsonValue& root) {
    // Built through an explicit stack, like everything that walks a value read from a file.
    struct Frame {
        const JsonValue* v;
        Record* r;
        size_t next;
    };
    auto scalar = [](const JsonValue& v) -> Record {
        const auto& s = v.storage();
        if (const auto* b = std::get_if<bool>(&s)) return *b;
        if (const auto* i = std::get_if<std::int64_t>(&s)) return *i;
        if (const auto* u = std::get_if<std::uint64_t>(&s)) return *u;
        if (const auto* d = std::get_if<double>(&s)) return *d;
        if (std::holds_alternative<JsonValue::BigInteger>(s)) return as_double(v);
        if (v.is_string()) return v.string();
        if (v.is_array()) return Record::array();
        if (v.is_object()) return Record::object();
        return nullptr;
    };
    Record out = scalar(root);
    std::vector<Frame> stack;
    if (root.is_array() || root.is_object()) stack.push_back({&root, &out, 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        const bool is_array = top.v->is_array();
        const size_t size = is_array ? top.v->array().size() : top.v->object().size();
        if (top.next == size) {
            stack.pop_back();
            continue;
        }
        const size_t at = top.next++;
        const JsonValue& child = is_array ? top.v->array()[at] : top.v->object()[at].second;
        Record* slot = nullptr;
        if (is_array) {
            top.r->push_back(scalar(child));
            // The address holds while the child is being filled: the parent gets no further
            // entries until the child's frame, which lies above its own, is popped.
            slot = &top.r->back();
        } else {
            const std::string& key = top.v->object()[at].first;
            // A record's object keeps one entry per key; the reader already merged repeats.
            slot = &(*top.r)[key];
            *slot = scalar(child);
        }
        if (child.is_array() || child.is_object()) stack.push_back({&child, slot, 0});
    }
    return out;
}

// The same walk as to_record, with an iterator in place of the index. A record's keys are unique,
// so members are appended without looking for an earlier one.
JsonValue from_record(const Record& root) {
    struct Frame {
        const Record* r;
        JsonValue* v;
        Record::const_iterator next;
    };
    auto scalar = [](const Record& r) -> JsonValue {
        switch (r.type()) {
            case Record::value_t::boolean:
                return r.get<bool>();
            case Record::value_t::number_integer:
                return r.get<std::int64_t>();
            case Record::value_t::number_unsigned: {
                const auto u = r.get<std::uint64_t>();
                // What fits goes to int64, so that an unsigned 5 is accepted by to_count; values
                // from 2^63 up stay unsigned.
                if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u);
                return u;
            }
            case Record::value_t::number_float:
                return r.get<double>();
            case Record::value_t::string:
                return r.get<std::string>();
            case Record::value_t::array:
                return JsonValue::Array();
            case Record::value_t::object:
                return JsonValue::Object();
            default:
                return nullptr;
        }
    };
    JsonValue out = scalar(root);
    std::vector<Frame> stack;
    if (root.is_structured()) stack.push_back({&root, &out, root.cbegin()});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.r->cend()) {
            stack.pop_back();
            continue;
        }
        const auto it = top.next++;
        JsonValue* slot = nullptr;
        if (top.r->is_array()) {
            top.v->array().push_back(scalar(*it));
            slot = &top.v->array().back();
        } else {
            top.v->object().emplace_back(it.key(), scalar(*it));
            slot = &top.v->object().back().second;
        }
        if (it->is_structured()) stack.push_back({&*it, slot, it->cbegin()});
    }
    return out;
}

}  // namespace vantrel
