#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include "app/key_bindings.h"
#include "app/project_document.h"
#include "hydraulics/fittings.h"
#include "hydraulics/segment.h"
#include "project/drawing_document.h"
#include "project/fluid_frame.h"
#include "project/segment_list.h"
#include "project/segment_record.h"
#include "ui/dialogs.h"

class QLabel;

namespace vantrel {

class DrawingEditor;
class FluidStateCache;
class FluidPanel;
class PreviewPanel;
class RouteView;
class SegmentForm;
class SegmentTablePanel;

// The main window: the document, the four panels that show it, the menus and the operations
// of the user's actions, which change the document through the panels' requests.
class MainApp : public QMainWindow {
    Q_OBJECT
  public:
    // `dialogs` answers every message box and file dialog (tests pass a scripted one).
    explicit MainApp(std::shared_ptr<Dialogs> dialogs, QWidget* parent = nullptr);
    ~MainApp() override;

    // Resource files: the packaged location when there is one, else the working directory.
    static QString asset_path(const QString& rel_path);

    // The project: its state, the fitting tables and the undo history.
    ProjectDocument& document() { return *doc_; }
    const std::pair<int, int> editor_canvas_size{1500, 600};
    // A DXF import that runs longer than this shows its progress dialog.
    int dxf_progress_delay_ms = 500;

    // The drawing's nodes, as the node lists show them.
    const NodeCenters& nodes() const { return nodes_; }
    // The side panel's overlay size (preview pixels).
    int overlay_preview_size() const;

    // Drawing.
    void _render_preview();
    void _on_preview_overlay_changed();
    void open_editor();
    void _on_editor_save(const CompactDrawing& state);
    void save_pdf_report();
    void import_dxf_file(double tol = 1.5, const std::vector<std::string>& layer_whitelist = {});

    // Fluid properties.
    PropertyTriple _compute_fluid_props();
    void _sync_eps_entry();
    Record _get_fluid_settings() const;
    void _wire_props_live_update();
    // `merge_id`: keystrokes in one entry are one undo step.
    void _upd(int merge_id = ProjectDocument::NoMerge);
    void _on_mat_changed();

    // Segment editing.
    void _refresh_nodes();
    void _update_node_lists();
    void _sync_elev_entries();
    void add_or_update_segment();
    void delete_selected_segment();
    void clear_segments();
    void new_project();  // "new" is a C++ keyword

    // Segment table and totals.
    void _recalc_all_segments();
    void _refresh_table();
    void _update_totals();
    void _update_totals(const Record& counted);
    void _on_tree_select();

    // Route analysis, checks and the settings that steer them.
    FittingsMethod fittings_method() const;
    void _on_fittings_method_chosen(const QString& choice);
    void _on_route_source_chosen(const QString& choice);
    void _on_pipe_size_chosen(const QString& nps, const QString& schedule);

    // Shell.
    void on_close();
    // Project files. The save tells whether the file was written.
    bool save_json_to_file();
    void load_json_from_file(
        const std::optional<std::filesystem::path>& external_path = std::nullopt);
    // The first argument, when it names an existing file, is loaded (its name as given: it
    // need not be UTF-8).
    void open_from_command_line(const std::vector<std::filesystem::path>& arguments);

    // Auxiliary windows.
    void _show_about();
    void _open_help_docs();
    void _show_fittings_legend();

    Dialogs& dialogs() { return *dialogs_; }
    // One of the application-wide keys, from whichever window of the program has the focus.
    void run_app_key(AppKey key);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    friend struct GuardedState;  // puts the nodes back after a failed action

    // The panels' requests become the operations; the node lists and the title follow the
    // document.
    void connect_views();
    // A new drawing with an elevation of 0.0 for each of its nodes that had none.
    ProjectChange drawing_change(CompactDrawing state) const;
    // The segments recomputed (by `method`, else the project's); a record that fails stays as
    // stored and the first one is named in `failure` (without it, thrown as the error).
    Record recalculated(Record segments, const NodeElevations& elevations,
                        std::string* failure = nullptr,
                        std::optional<FittingsMethod> method = std::nullopt);
    std::vector<SegmentRecord> recalculated(std::vector<SegmentRecord> segments,
                                            const NodeElevations& elevations,
                                            std::string* failure = nullptr,
                                            std::optional<FittingsMethod> method = std::nullopt);
    // A list recomputed in the form it is held, copied once.
    SegmentList recalculated(const SegmentList& segments, const NodeElevations& elevations,
                             std::string* failure = nullptr,
                             std::optional<FittingsMethod> method = std::nullopt);
    // The route label, the warnings, the rows' marks and the critical path's labels.
    void update_analysis();
    QWidget* build_analysis_row(QWidget* parent);
    void _build_ui();
    void _build_menubar();
    void startup_tail();
    void update_title_from_name();
    FluidTexts fluid_texts() const;

    std::shared_ptr<Dialogs> dialogs_;
    ProjectDocument* doc_ = nullptr;
    // One evaluation of the fluid state per change, shared by the properties label and the checks.
    std::unique_ptr<FluidStateCache> fluid_state_;
    NodeCenters nodes_;
    FluidPanel* fluid_ = nullptr;
    SegmentForm* form_ = nullptr;
    SegmentTablePanel* table_ = nullptr;
    PreviewPanel* preview_ = nullptr;
    RouteView* route_view_ = nullptr;  // the tab beside the preview
    QLabel* lbl_route = nullptr;       // the pressure the source must give, or why not known
    QLabel* lbl_warnings = nullptr;    // "2 warnings", the list as its tooltip
    QPointer<DrawingEditor> editor_;   // the open drawing editor, if any
    bool analysis_due_ = false;        // a part the analysis follows changed
    bool props_wired_ = false;
    PropertyTriple last_props_;  // shown while the entries do not hold complete numbers
    std::string refused_state_;  // the fluid state CoolProp refused last, shown once
    // The lines naming the loaded records that are kept but cannot be computed or drawn.
    std::vector<std::string> load_problem_lines() const;
    bool closing_ = false;  // the close prompt decided to close
    bool in_close_event_ = false;
};

}  // namespace vantrel
