#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/record.h"

namespace vantrel {

// A JSON value exactly as a file holds it: members in their order, integers apart from reals,
// and integers beyond 64 bits kept as their text. Used for the keys a record does not know.
class JsonValue {
  public:
    // An integer too large for 64 bits, as written.
    struct BigInteger {
        std::string digits;
        bool operator==(const BigInteger&) const = default;
    };
    using Array = std::vector<JsonValue>;
    using Member = std::pair<std::string, JsonValue>;
    using Object = std::vector<Member>;
    using Storage = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double,
                                 BigInteger, std::string, Array, Object>;

    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    JsonValue(bool b) : v_(b) {}
    JsonValue(std::int64_t i) : v_(i) {}
    JsonValue(int i) : v_(static_cast<std::int64_t>(i)) {}
    JsonValue(std::uint64_t u) : v_(u) {}
    JsonValue(double d) : v_(d) {}
    JsonValue(BigInteger b) : v_(std::move(b)) {}
    JsonValue(std::string s) : v_(std::move(s)) {}
    JsonValue(const char* s) : v_(std::string(s)) {}
    JsonValue(Array a) : v_(std::move(a)) {}
    JsonValue(Object o) : v_(std::move(o)) {}

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(v_); }
    bool is_bool() const { return std::holds_alternative<bool>(v_); }
    bool is_real() const { return std::holds_alternative<double>(v_); }
    bool is_integer() const {
        return std::holds_alternative<std::int64_t>(v_) ||
               std::holds_alternative<std::uint64_t>(v_) || std::holds_alternative<BigInteger>(v_);
    }
    bool is_number() const { return is_real() || is_integer(); }
    bool is_string() const { return std::holds_alternative<std::string>(v_); }
    bool is_array() const { return std::holds_alternative<Array>(v_); }
    bool is_object() const { return std::holds_alternative<Object>(v_); }

    const Storage& storage() const { return v_; }
    Storage& storage() { return v_; }
    const std::string& string() const { return std::get<std::string>(v_); }
    const Array& array() const { return std::get<Array>(v_); }
    Array& array() { return std::get<Array>(v_); }
    const Object& object() const { return std::get<Object>(v_); }
    Object& object() { return std::get<Object>(v_); }

    // The member's value in an object, or null when absent or not an object.
    const JsonValue* find(std::string_view key) const;

    // Numbers compare by value across integers and reals, as records always have.
    bool operator==(const JsonValue& other) const;

  private:
    Storage v_;
};

// The value as a real, a whole count and an entry's text, with the messages the stored records
// have always given (see record.h).
double to_real(const JsonValue& value, std::string_view what);
std::int64_t to_count(const JsonValue& value, std::string_view what);
std::string value_text(const JsonValue& value);

// One-line JSON text, as error messages quote values.
std::string compact_text(const JsonValue& value);

// Conversions at the boundary with code that still holds records. Integers beyond 64 bits
// become reals in a record, as they always did there.
Record to_record(const JsonValue& value);
JsonValue from_record(const Record& value);

}  // namespace vantrel
