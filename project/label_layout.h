#pragma once

#include <cstddef>
#include <vector>

#include <QRectF>

#include "project/drawing_items.h"

namespace vantrel {

// Where the labels of a view go so that each can be read: inside the view and clear of one
// another, as near as can be to where it was wanted.

// `r` moved the least distance that puts it inside `bounds`; along an axis where it is larger
// than `bounds` it starts at their start, so its beginning stays readable.
QRectF keep_inside(const QRectF& r, const QRectF& bounds);

// The rectangles of the labels, in their order: each where it was wanted when that lies inside
// `bounds` and at least `gap` away from every label placed before it; otherwise at the nearest
// place that does, found among the places touching the labels in its way. A label for which no
// such place is found stays at its wanted place, moved inside; the search is bounded over all
// labels, so that in a view far too full the later labels only take a free wanted place.
// Whole-pixel rectangles and bounds give whole-pixel moves.
std::vector<QRectF> place_labels(const std::vector<QRectF>& wanted, const QRectF& bounds,
                                 double gap);

// A text drawn over a shape that frames it: a node's label over its circle, a text box's text
// over its rectangle.
struct FramedText {
    std::size_t text = 0;   // index of the text item
    std::size_t frame = 0;  // index of the oval or rectangle
};

// The framed texts of a drawing in drawing order: a text tagged as node n over the last circle
// of node n drawn before it, and a text whose point lies inside the rectangle drawn right before
// it (the editor writes a text box as its rectangle followed by its text).
std::vector<FramedText> framed_texts(const std::vector<DrawingItem>& items);

// The box of a shape grown about its centre so that it holds the text's rectangle with `margin`
// to spare on every side (a circle needs a diameter of the text's width and of the height of
// its digits, 0.7 of the line's height); the box as it is when it holds the text already. `oval`
// says which shape the box frames.
QRectF frame_holding(const QRectF& box, bool oval, const QRectF& text, double margin);

// Whether the frame's box holds the text's rectangle so.
bool frame_holds(const QRectF& box, bool oval, const QRectF& text, double margin);

}  // namespace vantrel
