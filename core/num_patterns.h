#pragma once

#include <string_view>

#include <QRegularExpression>

namespace vantrel {

// Whole-text patterns of the numeric entries: signed (may be negative) and unsigned. Code
// without Qt asks matches_num_re and matches_num_pos (numtext.h), which accept the same texts.
extern const QRegularExpression NUM_RE;
extern const QRegularExpression NUM_POS;

bool matches_whole(const QRegularExpression& pattern, std::string_view text);

}  // namespace vantrel
