#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include <QRectF>
#include <QString>
#include <QStringList>

#include "core/record.h"
#include "project/compact_drawing.h"
#include "project/drawing_document.h"
#include "project/drawing_items.h"

namespace vantrel {

class TkCanvas;
using ItemId = int;

// What differs between the views that show a drawing on a canvas: the editor shows drawing
// units as canvas pixels and keeps fonts and tags; the preview fits the drawing into its box.
struct CanvasView {
    std::optional<FitTransform> fit;  // none: drawing units are canvas pixels
    const char* line_fill = "black";  // a line without "fill"
    // With a fit, texts take the default font, bold, at max(8, whole part of 12 x scale).
    bool item_fonts = true;

    static CanvasView editor() { return {}; }
    static CanvasView fitted(const FitTransform& t) { return {t, "#000", false}; }
};

// Lines alike (one shape) in a row, at least this many, go onto a canvas as one "lines" item.
inline constexpr std::size_t kLineRunMin = 256;

// What a load put on a canvas.
struct LoadedDrawing {
    DrawingRead read;                              // the items drawn one by one, the problems
    std::vector<ItemId> ids;                       // the canvas item of each of read.items
    std::vector<std::pair<ItemId, LineRun>> runs;  // the "lines" items, in drawing order
};

// Draws the items in list order through the one item reader, with the view's defaults for
// absent keys; kinds other than the four drawn ones and items that cannot be drawn are passed
// over and come back in the reading. Runs of at least `min_run` alike lines are drawn as one
// canvas item each.
LoadedDrawing load_drawing(TkCanvas& canvas, const CompactDrawing& state, const CanvasView& view,
                           std::size_t min_run = kLineRunMin);

// How a view frames its overlay labels.
struct OverlayStyle {
    int font_size = 8;
    double margin_x = 4, margin_y = 4;  // the box around the text's extent
    QStringList tags;                   // on the label and its box
    // The view's visible area: labels are moved inside it and apart from each other, each as
    // little as it takes. None: every label stays where it was wanted.
    std::optional<QRectF> bounds{};
    // Per segment record: its label in the marked colour (the route's critical path).
    std::vector<bool> marked{};
    QString marked_fill = QStringLiteral("#c0392b");
};

// One label per segment (or overlay) record whose two node ids are among the centres, centred
// 10 pixels above the midpoint of the two (mapped by `fit` when there is one), on a white box
// with a grey outline, the text raised above its box. A record without readable numbers gets
// no label. With bounds, a label that would stick out of them or meet a label drawn before it
// moves to the nearest place that is clear.
void draw_overlay_labels(TkCanvas& canvas, const Record& segments, const NodeCenters& centres,
                         const std::optional<FitTransform>& fit, const OverlayStyle& style);

// The whole drawing with its overlay labels through one view, the canvas emptied first; blank
// when there is no drawing or no item with a place. Node numbers and text box texts stay inside
// their circles and rectangles: a text larger than its frame is drawn smaller, down to the
// smallest size the view draws texts at, and the frame grows about its centre for the rest.
// The labels are kept inside the width x height box unless the style bounds them otherwise.
// What render_drawing drew of the drawing itself: a later call for the same drawing (the same
// shared data) at the same size keeps it and draws the labels again over it alone.
struct DrawnLayer {
    CompactDrawing drawing;
    double width = 0, height = 0, pad = 0;
    std::optional<FitTransform> fit;
    NodeCenters centres;
    ItemId last = 0;  // the drawing's last canvas item; 0: none
};

void render_drawing(TkCanvas& canvas, const CompactDrawing& state, const Record& segments,
                    double width, double height, double pad, const OverlayStyle& style,
                    DrawnLayer* layer = nullptr);

}  // namespace vantrel
