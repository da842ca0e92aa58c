#pragma once

// The colour and font texts of drawing items, read the way the item canvas reads them. Qt Gui
// only, so that the drawing-item reader, the image and the canvas share one reading.

#include <optional>

#include <QColor>
#include <QFont>
#include <QString>

namespace vantrel {

// A colour text as the canvas takes it: a name ("black", "dodger blue", "gray85"), "#rgb",
// "#rrggbb" (or 9 and 12 digits). The empty text is no colour (nullopt inside the optional);
// an unknown text gives nullopt overall.
std::optional<std::optional<QColor>> parse_tk_color(const QString& text);

// A font text: family, optional size in points (negative: pixels, 0: default), styles "bold",
// "italic", "underline", "overstrike" ("normal", "roman" accepted). A family with blanks comes
// braced. "TkDefaultFont" (and the other Tk named fonts) means the application's font.
// Fails with vantrel::Error on a text that does not read.
QFont parse_tk_font(const QString& text);

}  // namespace vantrel
