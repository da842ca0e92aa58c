#include "core/record.h"

#include <cmath>

#include "core/error.h"
#include "core/numtext.h"

namespace vantrel {

namespace {

std::string shown(const Record& value) {
    std::string text = value.dump();
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

}  // namespace

double to_real(const Record& value, std::string_view what) {
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_string()) {
        try {
            return read_real(value.get_ref<const std::string&>());
        } catch (const Error&) {
        }
    }
    throw Error("\"" + std::string(what) + "\" is not a number: " + shown(value));
}

std::int64_t to_count(const Record& value, std::string_view what) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            throw Error("\"" + std::string(what) + "\" is out of range: " + shown(value));
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double v = std::trunc(value.get<double>());
        if (!std::isfinite(v) || std::fabs(v) >= 9.2e18)
            throw Error("\"" + std::string(what) + "\" is out of range: " + shown(value));
        return static_cast<std::int64_t>(v);
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_string()) {
        try {
            return read_int(value.get_ref<const std::string&>());
        } catch (const Error&) {
        }
    }
    throw Error("\"" + std::string(what) + "\" is not a whole number: " + shown(value));
}

const Record* FieldCursor::find(std::string_view key) {
    if (!rec_.is_object()) return nullptr;
    const auto& obj = rec_.get_ref<const Record::object_t&>();
    const size_t n = obj.size();
    for (size_t k = 0; k < n; ++k) {
        const size_t at = (hint_ + k) % n;
        const auto& entry = *(obj.begin() + static_cast<std::ptrdiff_t>(at));
        if (entry.first == key) {
            hint_ = at + 1;
            return &entry.second;
        }
    }
    return nullptr;
}

double FieldCursor::real(std::string_view key) {
    const Record* value = find(key);
    if (!value) throw Error("missing field \"" + std::string(key) + "\"");
    return to_real(*value, key);
}

double real_field(const Record& rec, std::string_view key) {
    const auto it = rec.find(key);
    if (it == rec.end()) throw Error("missing field \"" + std::string(key) + "\"");
    return to_real(*it, key);
}

std::int64_t count_field(const Record& rec) {
    const auto it = rec.find("count");
    return it == rec.end() ? 1 : to_count(*it, "count");
}

std::string text_field(const Record& rec, std::string_view key) {
    const auto it = rec.find(key);
    if (it == rec.end() || it->is_null()) return {};
    return trimmed(value_text(*it));
}

std::string value_text(const Record& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_float()) return plain_text(value.get<double>());
    if (value.is_null()) return {};
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    return value.dump();
}

std::string entry_value_text(const Record& value) {
    return value.is_number_float() ? decimal_text(value.get<double>()) : value_text(value);
}

}  // namespace vantrel
