#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QSpinBox>
#include <QString>
#include <QWidget>

#include "core/record.h"
#include "project/compact_drawing.h"
#include "project/drawing_document.h"
#include "project/drawing_items.h"
#include "ui/dialogs.h"
#include "ui/tk_canvas.h"

namespace vantrel {

inline constexpr int OVERLAY_FONT_SIZE_EDITOR = 8;

// A size spin box whose text is free while it is typed and corrected when the edit is
// committed (Return, focus out, an arrow, or the program reading the value): a whole number is
// held within the range, any other text gives `fallback` (none: the last value). So 10 to 19
// can be typed into a box that starts at 2, and the shown value is always the value used.
// valueChanged follows every change, typed, stepped or corrected; `stepped` follows each step.
class EditorSpinBox : public QSpinBox {
    Q_OBJECT

  public:
    EditorSpinBox(int min, int max, int value, std::optional<int> fallback, QWidget* parent);
    // A write by the program: corrected at once, as a committed edit is.
    void write(const QString& text);
    QLineEdit* editor() const { return lineEdit(); }
    // Commits a pending edit and gives the value it leaves.
    int commit();
    void stepBy(int steps) override;

  Q_SIGNALS:
    void stepped();

  protected:
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    std::optional<int> fallback_;
};

// Family, size and style of the text-box font; text() is the form the canvas keeps.
struct FontSpec {
    QString family;
    int size = 12;
    QString style;
    QString text() const;
};

// The sketch editor: a modal window with a toolbar and a canvas on which the user draws
// snapped lines, numbered nodes and framed text boxes. The canvas is the model; Save & Close
// exports it through the callback. Call show() to open it; it deletes itself when closed.
class DrawingEditor : public QWidget {
    Q_OBJECT

  public:
    using SaveCallback = std::function<void(const CompactDrawing&)>;

    // `init_state` is loaded when it is a non-empty record; `overlay_segments` holds overlay
    // records {i, j, L, QLs, Dmm} (null or empty: none).
    DrawingEditor(QWidget* master, std::shared_ptr<Dialogs> dialogs, SaveCallback on_save_callback,
                  const CompactDrawing& init_state = CompactDrawing(), int width = 900,
                  int height = 600, const Record& overlay_segments = Record());
    ~DrawingEditor() override;

    void _build_ui();
    void _bind_events();
    void _set_mode(const QString& mode);
    void _sync_font();
    void on_press(int x, int y);
    void on_drag(int x, int y);
    void on_release(int x, int y);
    void _create_node(int x, int y);
    void undo();
    void clear_all();
    void pick_rect_fill();
    void pick_rect_outline();
    void pick_text_color();
    void _save_and_close();
    void _cancel();
    // The canvas in stacking order; the loaded runs of alike lines as the items they stand for.
    CompactDrawing export_drawing() const;
    Record export_state() const { return export_drawing().to_record(); }
    // Replaces the canvas contents. Items that cannot be drawn are skipped (load_problems()
    // names them) and handed back unchanged at the end of every export. Long runs of alike
    // lines (an imported drawing) are drawn as one canvas item each.
    void load_state(const CompactDrawing& state);
    const std::vector<ItemProblem>& load_problems() const { return load_problems_; }
    // The drawing differs from the one the editor opened with.
    bool has_unsaved_changes() const { return export_drawing() != opened_state_; }
    NodeCenters _collect_node_centers() const;
    void _draw_overlays();
    void _on_editor_overlay_changed();

    int canvas_w, canvas_h;
    QString mode = QStringLiteral("line");
    EditorSpinBox* line_width = nullptr;           // 1 to 12, 2
    EditorSpinBox* node_radius = nullptr;          // 6 to 40, 12
    EditorSpinBox* rect_outline_width = nullptr;   // 0 to 12, 2
    EditorSpinBox* text_size = nullptr;            // 8 to 48, 12
    EditorSpinBox* overlay_editor_size = nullptr;  // 2 to 48, OVERLAY_FONT_SIZE_EDITOR
    QString node_color = QStringLiteral("#1e90ff");
    QString node_text_color = QStringLiteral("white");
    QString rect_fill = QStringLiteral("#f5f7ff");
    QString rect_outline = QStringLiteral("#2d3436");
    QString text_color = QStringLiteral("#2d3436");
    FontSpec text_font{QStringLiteral("TkDefaultFont"), 12, QStringLiteral("bold")};
    std::optional<int> start_x, start_y;
    std::optional<ItemId> temp_line, temp_rect;
    std::int64_t next_node_id = 1;
    std::vector<std::vector<ItemId>> undo_stack;
    SaveCallback on_save_callback;
    Record _overlay_segments;
    QWidget* toolbar = nullptr;
    TkCanvas* canvas = nullptr;

  private:
    std::shared_ptr<Dialogs> dialogs_;
    CompactDrawing loaded_;                // the drawing last loaded
    std::vector<std::size_t> kept_items_;  // its items no canvas item stands for
    std::map<ItemId, LineRun> runs_;       // its runs drawn as one canvas item each
    std::vector<ItemProblem> load_problems_;
    CompactDrawing opened_state_;
};

}  // namespace vantrel
