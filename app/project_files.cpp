// Saving and loading project files from the window.
#include <QFileInfo>

#include "app/choice_box.h"
#include "app/main_app.h"
#include "core/error.h"
#include "core/file_io.h"
#include "project/project_file.h"
#include "ui/validated_entry.h"

namespace vantrel {

namespace {

const std::vector<FileFilter> kProjectFilter = {{"Vantrel files", {"*.nwk"}}};

}  // namespace

void MainApp::update_title_from_name() {
    if (!project_name->text().isEmpty()) setWindowTitle("Vantrel - " + project_name->text());
}

bool MainApp::save_json_to_file() {
    if (!has_drawing(current_state)) {
        dialogs().info(this, "Nothing to save", "No Drawing to Save.");
        return false;
    }
    bool saved = false;
    try {
        ProjectModel model;
        model.project_name = project_name->text().toStdString();
        model.drawing_state = current_state;
        model.segments = segments;
        model.node_elevations = node_elevations;
        model.fluid_settings = _get_fluid_settings();
        const std::string text = write_project_text(build_project_record(model, tables));
        const auto path = dialogs().save_file(this, "Save File", kProjectFilter, ".nwk",
                                              "Vantrel " + project_name->text() + ".nwk");
        if (!path) return false;
        save_file_atomic(path->toStdString(), text);
        dialogs().info(this, "Saved", "Project Saved.");
        saved = true;
    } catch (const std::exception& e) {
        dialogs().error(this, "Error", QString::fromStdString(e.what()));
    }
    update_title_from_name();
    return saved;
}

void MainApp::load_json_from_file(const std::optional<QString>& external_path) {
    QString path;
    if (external_path) {
        path = *external_path;
    } else {
        const auto chosen = dialogs().open_file(
            this, "Open File", {{"Vantrel files", {"*.nwk"}}, {"All files", {"*.*"}}});
        if (!chosen) return;
        path = *chosen;
    }
    LoadedProject file;
    try {
        // The whole file is read and checked first: a refused file changes nothing.
        file = read_project_text(read_file_bytes(path.toStdString()));
    } catch (const std::exception& e) {
        dialogs().error(this, "Error", QString::fromStdString(e.what()));
        return;
    }

    project_name->tk_clear();
    project_name->tk_insert(0, QString::fromStdString(file.project_name));
    update_title_from_name();
    current_state = file.drawing_state;
    segments = file.segments;
    node_elevations = file.node_elevations;
    tables.merge(file.codebook, file.table_nps);

    try {
        set_fluid_texts(apply_fluid_settings(fluid_texts(), file.fluid_settings));
    } catch (const std::exception&) {
    }

    try {
        _render_preview();
    } catch (const std::exception&) {
    }
    try {
        _refresh_nodes();
    } catch (const std::exception&) {
    }
    try {
        _recalc_all_segments();
    } catch (const std::exception&) {
        // Show the loaded records all the same rather than the previous project's rows.
        try {
            _refresh_table();
        } catch (const std::exception&) {
        }
    }
    try {
        _compute_fluid_props();
    } catch (const std::exception&) {
    }
    dialogs().info(this, "Loaded", "Project Loaded");
}

void MainApp::open_from_command_line(const QStringList& arguments) {
    if (arguments.isEmpty()) return;
    const QString path = arguments.first();
    if (!QFileInfo(path).isFile()) return;
    try {
        load_json_from_file(path);
    } catch (const std::exception& e) {
        dialogs().error(
            this, "Error",
            "Failed to load file:\n" + path + "\n\n" + QString::fromStdString(e.what()));
    }
}

}  // namespace vantrel
