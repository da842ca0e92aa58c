#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantrel {

// Segments, fittings, drawing items and settings are held in their stored form, so key order,
// unknown keys and integer/real distinctions survive a load and a save unchanged.
using Record = nlohmann::ordered_json;

// The value as a real number, the way the stored data has always been read: numbers as they are,
// booleans as 0/1, numeric texts parsed; anything else fails naming `what`.
double to_real(const Record& value, std::string_view what);

// The value as a whole count: reals are truncated toward zero, texts must hold an integer.
std::int64_t to_count(const Record& value, std::string_view what);

// Looks fields up in a record whose keys mostly come in a known order: each search starts after
// the previous hit, so reading a stored segment field by field costs one comparison per field.
class FieldCursor {
  public:
    explicit FieldCursor(const Record& rec) : rec_(rec) {}
    const Record* find(std::string_view key);
    // The field read as a real; an absent key fails with a missing-field error.
    double real(std::string_view key);

  private:
    const Record& rec_;
    size_t hint_ = 0;
};

// rec[key] read as a real; an absent key fails with a missing-field error.
double real_field(const Record& rec, std::string_view key);

// rec[key] read as a count; an absent key counts as 1.
std::int64_t count_field(const Record& rec);

// rec[key] as trimmed text; absent or null gives "". Non-text values give their plain text.
std::string text_field(const Record& rec, std::string_view key);

// The text of a value as it would appear when written into an entry: texts as they are,
// integers in decimal, reals in their plain text.
std::string value_text(const Record& value);

// value_text with reals in decimal notation (decimal_text), as a program writes a stored number
// into a numeric entry that refuses exponents.
std::string entry_value_text(const Record& value);

}  // namespace vantrel
