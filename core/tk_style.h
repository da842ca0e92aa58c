#pragma once

// The colour and font texts of drawing items, read the way the item canvas reads them. Qt Core
// only: the item reader checks them without a GUI, and the image and the canvas turn what is
// read into their QColor and QFont.

#include <cstdint>
#include <optional>

#include <QString>

namespace vantrel {

// 16 bits a channel, as QRgba64.
struct TkColor {
    std::uint16_t r = 0, g = 0, b = 0, a = 0xffff;
    bool operator==(const TkColor&) const = default;
};

// A colour text as the canvas takes it: a name ("black", "dodger blue", "gray85"), "#rgb",
// "#rrggbb" (or 9 and 12 digits). The empty text is no colour (nullopt inside the optional);
// an unknown text gives nullopt overall.
std::optional<std::optional<TkColor>> parse_tk_color(const QString& text);

// What a font text says; what it leaves unsaid is the application font's.
struct TkFont {
    enum class Family { application, fixed, named };
    Family family_kind = Family::application;
    QString family;      // for a named family
    int point_size = 0;  // when above 0
    int pixel_size = 0;  // when above 0
    std::optional<bool> bold, italic;
    bool underline = false, overstrike = false;
};

// A font text: family, optional size in points (negative: pixels, 0: default), styles "bold",
// "italic", "underline", "overstrike" ("normal", "roman" accepted). A family with blanks comes
// braced. "TkDefaultFont" (and the other Tk named fonts) means the application's font,
// "TkFixedFont" the system's fixed font. Fails with vantrel::Error on a text that does not read.
TkFont parse_tk_font(const QString& text);

}  // namespace vantrel
