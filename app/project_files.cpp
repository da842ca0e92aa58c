// Saving and loading project files from the window.
#include <QFileInfo>

#include "app/choice_box.h"
#include "app/main_app.h"
#include "drawing/drawing_items.h"
#include "hydraulics/error.h"
#include "project/fluid_frame.h"
#include "project/load_report.h"
#include "project/project_file.h"
#include "ui/validated_entry.h"

namespace vantrel {

namespace {

const std::vector<FileFilter> kProjectFilter = {{"Vantrel files", {"*.nwk"}}};

// One box for many records: the first few by name, then how many more.
QString problems_text(const std::vector<std::string>& problems) {
    constexpr size_t shown = 20;
    QStringList lines{
        "These records cannot be computed or drawn. They are kept as they are, left out of the "
        "table, the totals and the drawing, and written back at the next save:"};
    for (size_t k = 0; k < problems.size() && k < shown; ++k)
        lines << QString::fromStdString(problems[k]);
    if (problems.size() > shown) lines << QString("... and %1 more").arg(problems.size() - shown);
    return lines.join('\n');
}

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
        check_fluid_texts_finite(fluid_texts());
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

    if (file.fluid_settings.is_object()) {
        const Record& fs = file.fluid_settings;
        auto text_of = [&](const char* key) { return QString::fromStdString(value_text(fs[key])); };
        // Stored numbers go in as decimals: the entries refuse an exponent, and 5e-05 would
        // leave an entry empty.
        auto number_of = [&](const char* key) {
            return QString::fromStdString(entry_value_text(fs[key]));
        };
        if (fs.contains("fluid")) cb_fluid->set_text(text_of("fluid"));
        for (auto [key, entry] : {std::pair{"P_kPa", ent_P_kPa}, std::pair{"T_C", ent_T_C},
                                  std::pair{"P_res_bar", ent_P_res_bar}}) {
            if (!fs.contains(key)) continue;
            entry->tk_clear();
            entry->tk_insert(0, number_of(key));  // the entry's rule may refuse it: then empty
        }
        if (fs.contains("material")) {
            cb_material->set_text(text_of("material"));
            try {
                _sync_eps_entry();
            } catch (const std::exception&) {
            }
            if (text_of("material").toStdString() == CUSTOM_MATERIAL &&
                fs.contains("epsmm_custom")) {
                ent_eps_header->setEnabled(true);
                ent_eps_header->tk_clear();
                ent_eps_header->tk_insert(0, number_of("epsmm_custom"));
            }
        }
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
    // Records the views cannot compute or draw are kept (a save writes them back) and named once.
    const std::vector<std::string> problems = load_problem_lines();
    if (!problems.empty())
        dialogs().warning(this, "Records kept as they are", problems_text(problems));
}

std::vector<std::string> MainApp::load_problem_lines() const {
    return load_report_lines(segments, drawing_item_problems(current_state), node_elevations,
                             tables);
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
