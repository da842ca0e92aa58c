// Saving and loading project files from the window.
#include <QFileInfo>

#include "app/choice_box.h"
#include "app/main_app.h"
#include "core/error.h"
#include "core/file_io.h"
#include "project/drawing_items.h"
#include "project/fluid_frame.h"
#include "project/load_report.h"
#include "project/project_file.h"
#include "project/project_state.h"
#include "ui/validated_entry.h"

namespace vantrel {

namespace {

const std::vector<FileFilter> kProjectFilter = {
    {QStringLiteral("Vantrel files"), {QStringLiteral("*.nwk")}}};

// One box for many records: the first few by name, then how many more.
QString problems_text(const std::vector<std::string>& problems) {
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

void MainApp::update_title_from_name() {
    if (!project_name->text().isEmpty())
        setWindowTitle(QStringLiteral("Vantrel - ") + project_name->text());
}

bool MainApp::save_json_to_file() {
    if (!has_drawing(doc_->state().drawing_state)) {
        dialogs().info(this, QStringLiteral("Nothing to save"),
                       QStringLiteral("No Drawing to Save."));
        return false;
    }
    // A text the live update did not see (pasted with the mouse) is saved as shown.
    doc_->change(QStringLiteral("Change Fluid"), {.fluid = fluid_texts()});
    bool saved = false;
    try {
        check_fluid_texts_finite(fluid_texts());
        const std::string text = project_file_text(doc_->state(), doc_->tables());
        const auto path = dialogs().save_file(
            this, QStringLiteral("Save File"), kProjectFilter, QStringLiteral(".nwk"),
            QStringLiteral("Vantrel ") + project_name->text() + QStringLiteral(".nwk"));
        if (!path) {
            update_title_from_name();
            return false;
        }
        save_file_atomic(path->toStdString(), text);
        doc_->mark_saved(*path);
        dialogs().info(this, QStringLiteral("Saved"), QStringLiteral("Project Saved."));
        saved = true;
    } catch (const std::exception& e) {
        dialogs().error(this, QStringLiteral("Error"), QString::fromStdString(e.what()));
        update_title_from_name();
    }
    return saved;
}

void MainApp::load_json_from_file(const std::optional<QString>& external_path) {
    QString path;
    if (external_path) {
        path = *external_path;
    } else {
        const auto chosen =
            dialogs().open_file(this, QStringLiteral("Open File"),
                                {{QStringLiteral("Vantrel files"), {QStringLiteral("*.nwk")}},
                                 {QStringLiteral("All files"), {QStringLiteral("*.*")}}});
        if (!chosen) return;
        path = *chosen;
    }
    LoadedProject file;
    try {
        // The whole file is read and checked first: a refused file changes nothing.
        file = read_project_text(read_file_bytes(path.toStdString()));
    } catch (const std::exception& e) {
        dialogs().error(this, QStringLiteral("Error"), QString::fromStdString(e.what()));
        return;
    }

    ProjectState state = project_state_from_file(file, fluid_texts(), doc_->tables());
    try {
        add_node_elevations(state);
    } catch (const std::exception&) {
    }
    // Shown even when a record cannot be recomputed, rather than the previous project's rows.
    std::string failure;
    state.segments = recalculated(std::move(state.segments), state.node_elevations, &failure);
    doc_->reset(std::move(state), path);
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

std::vector<std::string> MainApp::load_problem_lines() const {
    const ProjectState& state = doc_->state();
    return load_report_lines(state.segments, drawing_item_problems(state.drawing_state),
                             state.node_elevations, doc_->tables());
}

void MainApp::open_from_command_line(const QStringList& arguments) {
    if (arguments.isEmpty()) return;
    const QString path = arguments.first();
    if (!QFileInfo(path).isFile()) return;
    try {
        load_json_from_file(path);
    } catch (const std::exception& e) {
        dialogs().error(this, QStringLiteral("Error"),
                        QStringLiteral("Failed to load file:\n") + path + QStringLiteral("\n\n") +
                            QString::fromStdString(e.what()));
    }
}

}  // namespace vantrel
