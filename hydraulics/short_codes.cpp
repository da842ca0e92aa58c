// The fittings text's grammar: the one part of the fittings that needs Qt's regular expressions
// (Unicode digits and blanks, caseless codes).
#include "hydraulics/short_codes.h"

#include <algorithm>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/error.h"
#include "core/numtext.h"

namespace vantrel {

const QRegularExpression& SHORT_FIT_RE() {
    static const QRegularExpression re = [] {
        const FittingTables builtin = FittingTables::builtin();
        std::vector<QString> codes;
        for (const auto& entry : builtin.codebook.items())
            codes.push_back(QString::fromStdString(entry.key()));
        // Alternatives are tried from left to right, so a code that begins with a shorter one is
        // placed before it; the stable sort keeps the codebook's order among equal lengths.
        std::stable_sort(codes.begin(), codes.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        QStringList alternatives;
        for (const auto& c : codes)
            alternatives << QRegularExpression::escape(c);
        // Group 1 is the code and group 2 the count. For a code c, the pieces c, c3, c 3 and c x 3
        // match.
        const QString pattern = QStringLiteral("\\s*(") + alternatives.join(u'|') +
                                QStringLiteral(")(?:\\s*(?:[*xX\u00D7]\\s*)?(\\d+))?\\s*");
        return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                  QRegularExpression::CaseInsensitiveOption |
                                      QRegularExpression::UseUnicodePropertiesOption);
    }();
    return re;
}

// One bad piece fails the whole text. Blank pieces are skipped, so a trailing comma does no harm,
// and a piece without digits counts as 1.
Record _parse_short_codes(const FittingTables& tables, std::string_view text) {
    Record out = Record::array();
    const QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (const QString& raw : all.split(u',')) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty()) continue;
        const auto m = SHORT_FIT_RE().match(piece);
        if (!m.hasMatch()) throw Error("Unknown code: " + piece.toStdString());
        const std::string code = m.captured(1).toLower().toStdString();
        // The pattern holds the built-in codes, so one that matched can still be absent from the
        // tables in use.
        if (!tables.codebook.contains(code)) throw Error("Unsupported code: " + code);
        const QString digits = m.captured(2);
        const std::int64_t count = digits.isEmpty() ? 1 : read_int(digits.toStdString());
        out.push_back(Record{{"code", code}, {"count", count}});
    }
    return out;
}

}  // namespace vantrel
