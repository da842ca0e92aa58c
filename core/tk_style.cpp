#include "core/tk_style.h"

#include <algorithm>
#include <cmath>

#include <QFontDatabase>
#include <QGuiApplication>

#include "core/error.h"

namespace vantrel {

namespace {

[[noreturn]] void fail(const QString& message) {
    throw Error(message.toStdString());
}

bool is_hex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Splits a Tcl list: blanks separate elements, braces group (nested), double quotes group,
// a backslash takes the next character literally. nullopt when the text is not a list.
std::optional<QStringList> split_list(const QString& text) {
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (true) {
        while (i < n && text[i].isSpace())
            ++i;
        if (i >= n) break;
        QString element;
        if (text[i] == u'{') {
            int depth = 1;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (text[j] == u'\\' && j + 1 < n) {
                    element += text[j];
                    element += text[++j];
                    continue;
                }
                if (text[j] == u'{') ++depth;
                if (text[j] == u'}' && --depth == 0) break;
                element += text[j];
            }
            if (depth != 0) return std::nullopt;
            i = j + 1;
            if (i < n && !text[i].isSpace()) return std::nullopt;
        } else if (text[i] == u'"') {
            qsizetype j = i + 1;
            for (; j < n && text[j] != u'"'; ++j) {
                if (text[j] == u'\\' && j + 1 < n) ++j;
                element += text[j];
            }
            if (j >= n) return std::nullopt;
            i = j + 1;
            if (i < n && !text[i].isSpace()) return std::nullopt;
        } else {
            for (; i < n && !text[i].isSpace(); ++i) {
                if (text[i] == u'\\' && i + 1 < n) ++i;
                element += text[i];
            }
        }
        out.push_back(element);
    }
    return out;
}

QString family_of(const QString& family) {
    if (family == QLatin1String("TkFixedFont"))
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    if (family.isEmpty() ||
        (family.startsWith(QLatin1String("Tk")) && family.endsWith(QLatin1String("Font"))))
        return QGuiApplication::font().family();
    return family;
}

}  // namespace

std::optional<std::optional<QColor>> parse_tk_color(const QString& text) {
    if (text.isEmpty()) return std::optional<QColor>();
    if (text.startsWith(u'#')) {
        const qsizetype digits = text.size() - 1;
        if (digits != 3 && digits != 6 && digits != 9 && digits != 12) return std::nullopt;
        if (!std::all_of(text.begin() + 1, text.end(), is_hex)) return std::nullopt;
        const QColor c = QColor::fromString(text);
        if (!c.isValid()) return std::nullopt;
        return std::optional<QColor>(c);
    }
    // X11's grey ramp, which the SVG names lack: gray0 .. gray100.
    const QString lower = text.toLower();
    if (lower.startsWith(QLatin1String("gray")) || lower.startsWith(QLatin1String("grey"))) {
        bool ok = false;
        const int level = lower.mid(4).toInt(&ok);
        if (ok && level >= 0 && level <= 100 && lower.mid(4).front().isDigit()) {
            const int v = static_cast<int>(std::lround(level * 2.55));
            return std::optional<QColor>(QColor(v, v, v));
        }
    }
    const QColor c = QColor::fromString(text);
    if (!c.isValid()) return std::nullopt;
    return std::optional<QColor>(c);
}

QFont parse_tk_font(const QString& text) {
    const std::optional<QStringList> parts = split_list(text);
    if (!parts || parts->isEmpty()) fail(QStringLiteral("font \"%1\" doesn't exist").arg(text));
    QFont font = QGuiApplication::font();
    font.setFamily(family_of(parts->at(0)));
    if (parts->size() > 1) {
        bool ok = false;
        const int size = parts->at(1).trimmed().toInt(&ok);
        if (!ok) fail(QStringLiteral("expected integer but got \"%1\"").arg(parts->at(1)));
        if (size > 0) {
            font.setPointSize(std::min(size, 2000));
        } else if (size < 0) {
            font.setPixelSize(std::min(-size, 2000));
        }
    }
    for (qsizetype k = 2; k < parts->size(); ++k) {
        const std::optional<QStringList> styles = split_list(parts->at(k));
        if (!styles) fail(QStringLiteral("unknown font style \"%1\"").arg(parts->at(k)));
        for (const QString& style : *styles) {
            if (style == QLatin1String("bold")) {
                font.setBold(true);
            } else if (style == QLatin1String("normal")) {
                font.setBold(false);
            } else if (style == QLatin1String("italic")) {
                font.setItalic(true);
            } else if (style == QLatin1String("roman")) {
                font.setItalic(false);
            } else if (style == QLatin1String("underline")) {
                font.setUnderline(true);
            } else if (style == QLatin1String("overstrike")) {
                font.setStrikeOut(true);
            } else {
                fail(QStringLiteral("unknown font style \"%1\"").arg(style));
            }
        }
    }
    return font;
}

}  // namespace vantrel
