#include "core/num_patterns.h"

#include <QString>

namespace vantrel {

// Anchored with \A...\z: a plain "$" would also accept a trailing line break.
const QRegularExpression NUM_RE(
    QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]*\\.?[0-9]*")));
const QRegularExpression NUM_POS(QRegularExpression::anchoredPattern(
    QStringLiteral("\\.|\\+?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)")));

bool matches_whole(const QRegularExpression& pattern, std::string_view text) {
    return pattern.match(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))
        .hasMatch();
}

}  // namespace vantrel
