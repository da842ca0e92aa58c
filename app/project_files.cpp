// Saving and loading project files from the window.

#include "app/choice_box.h"
#include "app/main_app.h"
#include "app/preview_panel.h"
#include "core/error.h"
#include "core/file_io.h"
#include "project/drawing_items.h"
#include "project/fluid_frame.h"
#include "project/load_report.h"
#include "project/project_analysis.h"
#include "project/project_file.h"
#include "project/project_file_reader.h"
#include "project/project_state.h"
#include "ui/validated_entry.h"

namespace vantrel {

namespace {

// Writes the open project to a file and replaces it with one read from a file, with the message
// boxes around both. A save first pulls the fluid entries into the document, turns state and
// tables into text, asks for a path, writes, and then marks the document clean. A load reads into
// local copies, hands the tables and then the state to the document, whose signals refresh the
// views, and ends by listing records that cannot be used. A command line path takes the same load.
const std::vector<FileFilter> kProjectFilter = {
    {QStringLiteral("Vantrel files"), {QStringLiteral("*.nwk")}}};

// One box for many records: the first few by name, then how many more.
QString problems_text(const std::vector<std::string>& problems) {
    // With 23 problems the box has the heading, 20 named records and "... and 3 more"; with
    // exactly 20 the last line is left out.
    constexpr size_t shown = 20;
    QStringList lines{QStringLiteral(
        "These records cannot be computed or drawn. They are kept as they are, left out of the "
        "table, the totals and the drawing, and written back at the next save:")};
    for (size_t k = 0; k < problems.size() && k < shown; ++k)
        lines << QString::fromStdString(problems[k]);
    if (problems.size() > shown)
        lines << QStringLiteral("... and %1 more").arg(problems.size() - shown);
    return lines.join(u'\n');
}

}  // namespace

// An empty name leaves the title as it was.
void MainApp::update_title_from_name() {
    if (!preview_->project_name_text().isEmpty())
        setWindowTitle(QStringLiteral("Vantrel - ") + preview_->project_name_text());
}

// Returns true only after the file is written; no drawing, a cancelled file dialog and an error
// give false, so a caller can tell whether the changes are on disk.
bool MainApp::save_json_to_file() {
    if (!doc_->state().drawing_state.has_drawing()) {
        dialogs().info(this, QStringLiteral("Nothing to save"),
                       QStringLiteral("No Drawing to Save."));
        return false;
    }
    // A text the live update did not see (pasted with the mouse) is saved as shown.
    doc_->change(QStringLiteral("Change Fluid"), {.fluid = fluid_texts()});
    bool saved = false;
    try {
        // The check and the text come before the file dialog, so a project that cannot be turned
        // into text is reported before a path is asked for.
        check_fluid_texts_finite(fluid_texts());
        const std::string text = project_file_text(doc_->state(), doc_->tables());
        const auto path = dialogs().save_file(
            this, QStringLiteral("Save File"), kProjectFilter, QStringLiteral(".nwk"),
            QStringLiteral("Vantrel ") + preview_->project_name_text() + QStringLiteral(".nwk"));
        if (!path) {
            update_title_from_name();
            return false;
        }
        save_file_atomic(path_from_qstring(*path), text);
        // Must follow the write: if that throws, the document still counts as modified.
        doc_->mark_saved(*path);
        dialogs().info(this, QStringLiteral("Saved"), QStringLiteral("Project Saved."));
        saved = true;
    } catch (const std::exception& e) {
        dialogs().error(this, QStringLiteral("Error"), QString::fromStdString(e.what()));
        update_title_from_name();
    }
    return saved;
}

void MainApp::load_json_from_file(const std::optional<std::filesystem::path>& external_path) {
    std::filesystem::path path;
    if (external_path) {
        path = *external_path;
    } else {
        const auto chosen =
            dialogs().open_file(this, QStringLiteral("Open File"),
                                {{QStringLiteral("Vantrel files"), {QStringLiteral("*.nwk")}},
                                 {QStringLiteral("All files"), {QStringLiteral("*.*")}}});
        if (!chosen) return;
        path = path_from_qstring(*chosen);
    }
    ProjectState state;
    FittingTables tables = doc_->tables();
    try {
        // The whole file is read and checked first: a refused file changes nothing.
        state = read_project_state_file(path, fluid_texts(), tables);
    } catch (const std::exception& e) {
        dialogs().error(this, QStringLiteral("Error"), QString::fromStdString(e.what()));
        return;
    }
    // Set before the reset, whose signals run the views' handlers at once: these then find the new
    // project's tables.
    doc_->tables() = std::move(tables);
    try {
        add_node_elevations(state);
    } catch (const std::exception&) {
    }
    // Shown even when a record cannot be recomputed, rather than the previous project's rows.
    std::string failure;
    state.segments = recalculated(std::move(state.segments), state.node_elevations, &failure,
                                  fittings_method_of(state.fittings_method));
    // Also clears the undo history, so undo cannot lead back into the previous project.
    doc_->reset(std::move(state), QString::fromStdString(path_text(path)));
    try {
        _compute_fluid_props();
    } catch (const std::exception&) {
    }
    dialogs().info(this, QStringLiteral("Loaded"), QStringLiteral("Project Loaded"));
    // Records the views cannot compute or draw are kept (a save writes them back) and named once.
    const std::vector<std::string> problems = load_problem_lines();
    if (!problems.empty())
        dialogs().warning(this, QStringLiteral("Records kept as they are"),
                          problems_text(problems));
}

// Reads the document, not the file, so it describes the loaded project only once the reset is
// done.
std::vector<std::string> MainApp::load_problem_lines() const {
    const ProjectState& state = doc_->state();
    return load_report_lines(state.segments, drawing_item_problems(state.drawing_state),
                             state.node_elevations, doc_->tables());
}

void MainApp::open_from_command_line(const std::vector<std::filesystem::path>& arguments) {
    if (arguments.empty()) return;
    const std::filesystem::path& path = arguments.front();
    std::error_code ec;
    // The error_code overload reports a failed lookup without throwing; a missing path or a folder
    // is passed over without a message.
    if (!std::filesystem::is_regular_file(path, ec)) return;
    // The load shows read errors itself; this catches what is thrown after the read, such as by
    // the reset.
    try {
        load_json_from_file(path);
    } catch (const std::exception& e) {
        dialogs().error(this, QStringLiteral("Error"),
                        QStringLiteral("Failed to load file:\n") +
                            QString::fromStdString(path_text(path)) + QStringLiteral("\n\n") +
                            QString::fromStdString(e.what()));
    }
}

}  // namespace vantrel
