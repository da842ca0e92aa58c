#pragma once

#include <memory>
#include <optional>

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include "app/key_bindings.h"
#include "app/project_document.h"
#include "hydraulics/fittings.h"
#include "hydraulics/segment.h"
#include "project/drawing_document.h"
#include "project/fluid_frame.h"
#include "ui/dialogs.h"

class QFrame;
class QLabel;
class QSpinBox;
class QTableView;
class QVBoxLayout;

namespace vantrel {

class ChoiceBox;
class DrawingEditor;
class FluidStateCache;
class RouteView;
class EditorSpinBox;
class TkCanvas;
class SegmentTableModel;
class ValidatedEntry;

// The application object and the main window at once: it owns the project model, the
// process-wide fitting tables and every widget of the window for the whole run.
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
    NodeCenters nodes;  // the drawing's nodes, as the node lists show them

    // Fluid frame.
    ChoiceBox* cb_fluid = nullptr;
    ValidatedEntry* ent_P_kPa = nullptr;
    ValidatedEntry* ent_T_C = nullptr;
    ValidatedEntry* ent_P_res_bar = nullptr;
    ChoiceBox* cb_material = nullptr;
    ValidatedEntry* ent_eps_header = nullptr;
    QLabel* lbl_props = nullptr;
    ChoiceBox* cb_fittings_method = nullptr;

    // Segment form.
    ChoiceBox* cb_start = nullptr;
    ChoiceBox* cb_end = nullptr;
    ValidatedEntry* ent_zi = nullptr;
    ValidatedEntry* ent_zj = nullptr;
    ValidatedEntry* ent_L = nullptr;
    ValidatedEntry* ent_Dmm = nullptr;
    ValidatedEntry* ent_QLs = nullptr;
    ValidatedEntry* ent_fit_short = nullptr;
    ChoiceBox* cb_pipe_nps = nullptr;  // the pipe size: NPS and schedule from the catalogue
    ChoiceBox* cb_pipe_schedule = nullptr;

    // Segment table and totals.
    QTableView* tree = nullptr;
    QLabel* lbl_total_dp_fric = nullptr;
    QLabel* lbl_total_dp_static = nullptr;
    QLabel* lbl_total_dp_total = nullptr;
    QLabel* lbl_grand_total_p = nullptr;
    QLabel* lbl_total_hf = nullptr;
    QLabel* lbl_total_hstatic = nullptr;
    QLabel* lbl_total_htotal = nullptr;
    QLabel* lbl_route = nullptr;     // the pressure the source must give, or why it is not known
    QLabel* lbl_warnings = nullptr;  // "2 warnings", the list as its tooltip

    // Side panel.
    QFrame* side_panel = nullptr;
    TkCanvas* preview = nullptr;
    RouteView* route_view = nullptr;  // the tab beside the preview
    const int preview_w = 340, preview_h = 260;
    int overlay_preview_size = 8;
    ValidatedEntry* project_name = nullptr;

    // Drawing.
    void _render_preview();
    void _on_preview_overlay_changed();
    void open_editor();
    void _on_editor_save(const Record& state);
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
    void _on_fittings_method_chosen();
    void _on_route_source_chosen(const QString& choice);
    void _on_pipe_size_chosen();

    // Shell.
    void on_close();
    // Project files. The save tells whether the file was written.
    bool save_json_to_file();
    void load_json_from_file(const std::optional<QString>& external_path = std::nullopt);
    // The first argument, when it names an existing file, is loaded.
    void open_from_command_line(const QStringList& arguments);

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
    // The views follow the document.
    void connect_views();
    void on_drawing_changed();
    void on_segments_changed();
    void on_fluid_changed();
    void on_name_changed();
    // A new drawing with an elevation of 0.0 for each of its nodes that had none.
    ProjectChange drawing_change(Record state) const;
    // The segments recomputed (by `method`, else the project's); a record that fails stays as
    // stored and the first one is named in `failure` (without it, thrown as the error).
    Record recalculated(Record segments, const NodeElevations& elevations,
                        std::string* failure = nullptr,
                        std::optional<FittingsMethod> method = std::nullopt);
    // The route label, the warnings, the rows' marks and the critical path's labels.
    void update_analysis();
    QWidget* build_analysis_row(QWidget* parent);
    QWidget* build_pipe_size_choice(QWidget* parent);
    QWidget* build_fittings_method_choice(QWidget* parent);
    QWidget* build_side_tabs(QWidget* parent);
    void _build_ui();
    void _build_menubar();
    QWidget* build_fluid_frame(QWidget* parent);
    QWidget* build_segment_form(QWidget* parent);
    QWidget* build_table_frame(QWidget* parent);
    QWidget* build_button_row(QWidget* parent);
    QWidget* build_totals_row(QWidget* parent);
    void startup_tail();
    void update_title_from_name();
    QWidget* build_project_name_row(QWidget* parent);
    QWidget* build_preview(QWidget* parent);
    FluidTexts fluid_texts() const;
    void set_fluid_texts(const FluidTexts& texts);
    static void write_entry(ValidatedEntry& entry, const std::string& text);

    std::shared_ptr<Dialogs> dialogs_;
    ProjectDocument* doc_ = nullptr;
    NodeElevations shown_elevations_;  // what the elevation entries were last synced with
    bool syncing_views_ = false;       // views being written from the document
    bool update_stopped_ = false;      // a live update that failed keeps the totals
    SegmentTableModel* table_model_ = nullptr;
    EditorSpinBox* overlay_spin_ = nullptr;
    QPointer<DrawingEditor> editor_;  // the open drawing editor, if any
    bool props_wired_ = false;
    PropertyTriple last_props_;  // shown while the entries do not hold complete numbers
    std::string refused_state_;  // the fluid state CoolProp refused last, shown once
    // The lines naming the loaded records that are kept but cannot be computed or drawn.
    std::vector<std::string> load_problem_lines() const;
    bool closing_ = false;  // the close prompt decided to close
    bool in_close_event_ = false;
    std::vector<bool> critical_marks_;  // per segment: on the critical path
    std::unique_ptr<FluidStateCache> fluid_state_;
};

}  // namespace vantrel
