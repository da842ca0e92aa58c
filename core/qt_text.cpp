// Qt Core's side of the Unicode texts (unicode_text.h).
#include <QString>

#include "core/unicode_text.h"

namespace vantrel {

namespace {

QString qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string qt_trimmed(std::string_view text) {
    return qstring(text).trimmed().toStdString();
}

std::string qt_simplified(std::string_view text) {
    return qstring(text).simplified().toStdString();
}

std::string qt_lower_case(std::string_view text) {
    return qstring(text).toLower().toStdString();
}

bool qt_same_caseless(std::string_view a, std::string_view b) {
    return qstring(a).compare(qstring(b), Qt::CaseInsensitive) == 0;
}

std::string qt_number_chars(std::string_view text) {
    const QString s = qstring(text).trimmed();
    std::string out;
    out.reserve(static_cast<size_t>(s.size()));
    for (const QChar c : s) {
        if (c.unicode() < 0x80) {
            out.push_back(static_cast<char>(c.unicode()));
        } else if (c.category() == QChar::Number_DecimalDigit) {
            out.push_back(static_cast<char>('0' + c.digitValue()));
        } else {
            out.push_back('?');
        }
    }
    return out;
}

}  // namespace

const TextFallback& text_fallback() {
    static const TextFallback qt{qt_trimmed, qt_simplified, qt_lower_case, qt_same_caseless,
                                 qt_number_chars};
    return qt;
}

}  // namespace vantrel
