// A large drawing (an imported DXF of 20 000 items) in the editor and in the main window's
// preview: load, export, item creation and painting.
#include <benchmark/benchmark.h>

#include <memory>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "app/main_app.h"
#include "bench/silent_dialogs.h"
#include "editor/drawing_editor.h"
#include "project/drawing_document.h"
#include "ui/dialogs.h"
#include "ui/tk_canvas.h"

namespace vantrel {
namespace {

// 20 000 imported lines, or 18 000 lines and 1000 nodes with a segment between neighbours.
Record big_drawing(bool with_nodes) {
    // Both variants come to 20 000 items: 20 000 lines alone, or 18 000 lines plus an oval and a
    // text for each of 1000 nodes, so their timings can be compared item for item.
    Record items = Record::array();
    const int lines = with_nodes ? 18000 : 20000;
    for (int k = 0; k < lines; ++k) {
        // The lines fill rows of 150. k / 150 is an integer division and gives the row: k = 301 is
        // column 1 of row 2, so the line runs from (10, 10) to (19, 14). With 20 000 lines the
        // last row, 133, starts at y = 665.
        const double x = (k % 150) * 10.0, y = (k / 150) * 5.0;
        items.push_back({{"type", "line"},
                         {"coords", {x, y, x + 9.0, y + 4.0}},
                         {"fill", "#111"},
                         {"width", 2},
                         {"capstyle", "round"},
                         {"tags", {"imported", "edge"}}});
    }
    // with_nodes is part of the loop condition, so without nodes the loop ends before its first
    // pass. Numbering starts at 1 to match the i and j of the segments.
    for (int n = 1; with_nodes && n <= 1000; ++n) {
        // Nodes stand 30 apart in columns of 50, and their circles of radius 12 leave a gap of 6.
        // Node 51 lies at (30, 30), node 1000 at (0, 600).
        const double x = (n % 50) * 30.0, y = (n / 50) * 30.0;
        const std::string tag = "node_" + std::to_string(n);
        items.push_back({{"type", "oval"},
                         {"coords", {x - 12, y - 12, x + 12, y + 12}},
                         {"fill", "#1e90ff"},
                         {"outline", ""},
                         {"width", 1.0},
                         {"tags", {"node", tag}}});
        // The number carries the same two tags as its circle, so a search by either tag finds both
        // items.
        items.push_back({{"type", "text"},
                         {"coords", {x, y}},
                         {"text", std::to_string(n)},
                         {"fill", "white"},
                         {"font", "TkDefaultFont 10 bold"},
                         {"justify", "left"},
                         {"tags", {"node", tag}}});
    }
    return Record{{"items", items}};
}

Record segments_between_nodes(bool with_nodes) {
    Record segs = Record::array();
    // The last segment is 999 to 1000: one pass more would name node 1001, which big_drawing does
    // not make. Without nodes the array stays empty.
    for (int n = 1; with_nodes && n < 1000; ++n)
        segs.push_back({{"i", n}, {"j", n + 1}, {"L", 12.5}, {"QLs", 1.25}, {"Dmm", 50.0}});
    return segs;
}

std::unique_ptr<DrawingEditor> editor(bool with_nodes) {
    auto ed =
        std::make_unique<DrawingEditor>(nullptr, std::make_shared<SilentDialogs>(), nullptr,
                                        Record(), 1500, 600, segments_between_nodes(with_nodes));
    // The unique_ptr owns the editor. With this attribute on, Qt would delete the window itself
    // when it closes, and the pointer would then delete it a second time.
    ed->setAttribute(Qt::WA_DeleteOnClose, false);
    return ed;
}

void BM_EditorLoad(benchmark::State& state) {
    const bool with_nodes = state.range(0) != 0;
    const Record drawing = big_drawing(with_nodes);
    auto ed = editor(with_nodes);
    // The same editor is used throughout, so from the second pass on load_state meets one that
    // already holds the drawing.
    for (auto _ : state)
        ed->load_state(drawing);
    state.counters["items"] = ed->canvas->item_count();
}
BENCHMARK(BM_EditorLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EditorExport(benchmark::State& state) {
    const bool with_nodes = state.range(0) != 0;
    auto ed = editor(with_nodes);
    ed->load_state(big_drawing(with_nodes));
    size_t n = 0;
    for (auto _ : state)
        n = ed->export_state()["items"].size();
    state.counters["items"] = static_cast<double>(n);
}
BENCHMARK(BM_EditorExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The editor's canvas painted as a whole, 1500 x 600.
void BM_EditorPaint(benchmark::State& state) {
    const bool with_nodes = state.range(0) != 0;
    auto ed = editor(with_nodes);
    ed->load_state(big_drawing(with_nodes));
    ed->show();  // lays the window out: the canvas gets its on-screen size
    // The events that showing the window has queued must be handled before the canvas is asked for
    // its size on the next line.
    QApplication::processEvents();
    QImage img(ed->canvas->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&img);
        ed->canvas->render(&p);
    }
    state.counters["width"] = ed->canvas->width();
    state.counters["height"] = ed->canvas->height();
}
BENCHMARK(BM_EditorPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The redraw after every completed action: 999 overlay labels and their boxes deleted and
// made again over the big drawing.
void BM_EditorOverlayRedraw(benchmark::State& state) {
    // Nodes are needed here: without them the editor gets no segments, and so nothing to label.
    auto ed = editor(true);
    ed->load_state(big_drawing(true));
    for (auto _ : state)
        ed->_draw_overlays();
    state.counters["anno"] =
        static_cast<double>(ed->canvas->find_withtag(QStringLiteral("anno")).size());
}
BENCHMARK(BM_EditorOverlayRedraw)->Unit(benchmark::kMillisecond);

// One motion of a line being dragged over the big drawing: the line moves and the view
// repaints what changed.
void BM_EditorDragFrame(benchmark::State& state) {
    auto ed = editor(false);
    ed->load_state(big_drawing(false));
    ed->show();
    QApplication::processEvents();
    ed->on_press(700, 300);
    int k = 0;
    for (auto _ : state) {
        // The periods 200 and 37 share no factor, so an end point comes back only after 7400
        // moves. For k = 250 it is (750, 328).
        ed->on_drag(700 + (k % 200), 300 + (k % 37));
        ++k;
        // Runs the repaint that the move has asked for within the same pass. Without it the loop
        // would time the move alone.
        QApplication::processEvents();
    }
    ed->on_release(0, 0);
}
BENCHMARK(BM_EditorDragFrame)->Unit(benchmark::kMillisecond);

// What the preview does with the same drawing: every item fitted into 340 x 260 and created
// on a fresh canvas, then painted.
void BM_PreviewCanvas(benchmark::State& state) {
    const Record drawing = big_drawing(true);
    const Record& items = drawing_items(drawing);
    // The bounding box is dereferenced without a test, which relies on the drawing having items.
    const FitTransform t = fit_to_box(*_bbox(items), 340, 260, 10);
    TkCanvas canvas(340, 260, QStringLiteral("#fafafa"));
    canvas.set_highlight(QStringLiteral("#ddd"), 1);
    // Two pixels more than the canvas each way, for the highlight of 1 on every side.
    QImage img(342, 262, QImage::Format_RGB32);
    for (auto _ : state) {
        // Clearing at the start of a pass, not at its end, leaves the last pass's items on the
        // canvas for the counter.
        canvas.delete_all();
        for (const Record& item : items) {
            const std::string kind = item["type"];
            // Texts are handled first because they have one point, while the code below reads four
            // coordinates.
            if (kind == "text") {
                const std::vector<double> c = item_coords(item, 2);
                const Point p = t.map(c[0], c[1]);
                canvas.create_text(p.x, p.y,
                                   {.fill = QStringLiteral("white"),
                                    .text = QString::fromStdString(item["text"]),
                                    .font = QStringLiteral("TkDefaultFont 8 bold"),
                                    .justify = QStringLiteral("center")});
                continue;
            }
            const std::vector<double> c = item_coords(item, 4);
            const Point a = t.map(c[0], c[1]), b = t.map(c[2], c[3]);
            if (kind == "line") {
                canvas.create_line(a.x, a.y, b.x, b.y,
                                   {.fill = QStringLiteral("#111"),
                                    .width = double(t.width(2)),
                                    .capstyle = QStringLiteral("round")});
            } else {
                canvas.create_oval(a.x, a.y, b.x, b.y,
                                   {.fill = QStringLiteral("#1e90ff"),
                                    .outline = QStringLiteral(""),
                                    .width = 1.0});
            }
        }
        if (state.range(0) != 0) {
            QPainter p(&img);
            canvas.render(&p);
        }
    }
    state.counters["items"] = canvas.item_count();
}
// 0: items only; 1: items and painting.
BENCHMARK(BM_PreviewCanvas)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The main window's own preview of the big drawing with 999 segment labels: rebuilt as after
// every change, then painted.
void BM_MainWindowPreview(benchmark::State& state) {
    MainApp app(std::make_shared<SilentDialogs>());
    app.document().change(
        "", {.drawing_state = big_drawing(true), .segments = segments_between_nodes(true)});
    // Looks the canvas up by its type and object name, so renaming the widget in the main window
    // breaks this benchmark.
    auto* preview = app.findChild<TkCanvas*>("preview");
    QImage img(preview->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        app._render_preview();
        QPainter p(&img);
        preview->render(&p);
    }
    state.counters["items"] = preview->item_count();
}
BENCHMARK(BM_MainWindowPreview)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
    // Qt picks its platform when the QApplication is made, so this has to come first. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Made before the benchmarks run, since they create widgets. It also takes Qt's own options
    // out of argv before the benchmark library reads the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
