// The route analysis and the checks in the main window: the line under the totals, the marks of
// the segment rows, the Route tab beside the preview, and the settings that steer them (source
// node, fittings method) with the pipe size choice of the segment form.
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>

#include "app/choice_box.h"
#include "app/guard.h"
#include "app/main_app.h"
#include "app/route_view.h"
#include "app/segment_table_model.h"
#include "app/widgets.h"
#include "core/error.h"
#include "core/numtext.h"
#include "hydraulics/pipe_catalogue.h"
#include "project/project_analysis.h"
#include "project/project_checks.h"
#include "ui/validated_entry.h"

namespace vantrel {

namespace {

const QString kPvcPrefix = "PVC ";  // PVC schedules share the list with steel's

QHBoxLayout* packed_row(QWidget* box) {
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    return layout;
}

ChoiceBox* choice_in_row(QHBoxLayout* row, const char* name, const QStringList& choices,
                         const QString& shown, int chars) {
    auto* box = new ChoiceBox(row->parentWidget());
    box->setObjectName(name);
    box->set_choices(choices);
    box->set_text(shown);
    box->setFixedWidth(char_width(box, chars) + 20);
    row->addWidget(box);
    return box;
}

}  // namespace

FittingsMethod MainApp::fittings_method() const {
    return fittings_method_of(doc_->state().fittings_method);
}

QWidget* MainApp::build_analysis_row(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 0, 6, 8);
    layout->setSpacing(24);
    lbl_route = new QLabel(row);
    lbl_route->setObjectName("lbl_route");
    lbl_route->setTextFormat(Qt::PlainText);
    QFont bold = lbl_route->font();
    bold.setPointSize(9);
    bold.setBold(true);
    lbl_route->setFont(bold);
    lbl_warnings = new QLabel(row);
    lbl_warnings->setObjectName("lbl_warnings");
    lbl_warnings->setTextFormat(Qt::PlainText);
    lbl_warnings->setStyleSheet("color: #b35900; font-weight: bold;");
    layout->addWidget(lbl_route);
    layout->addWidget(lbl_warnings);
    layout->addStretch(1);
    return row;
}

void MainApp::update_analysis() {
    const ProjectState& state = doc_->state();
    const size_t n = state.segments.is_array() ? state.segments.size() : 0;
    ProjectAnalysis a;
    try {
        a = analyse_project_state(state, doc_->tables(), *fluid_state_);
    } catch (const std::exception& e) {
        a.route.problem = e.what();
    }
    lbl_route->setText(QString::fromStdString(route_totals_text(a.route, state.segments)));
    lbl_route->setStyleSheet(a.route.is_tree ? "color: #1e90ff;" : "color: #777;");
    lbl_warnings->setText(QString::fromStdString(warnings_count_text(a.warnings.size())));
    QStringList lines;
    for (const CheckWarning& w : a.warnings)
        lines << QString::fromStdString(warning_line(w));
    lbl_warnings->setToolTip(lines.join('\n'));
    table_model_->set_warnings(segment_warning_texts(a.warnings, n));
    critical_marks_ = critical_segments(a.route, n);
}

void MainApp::_on_fittings_method_chosen() {
    const auto method = fittings_method_from_text(cb_fittings_method->text().toStdString());
    if (!method || *method == fittings_method()) return;
    const ProjectState& state = doc_->state();
    // Short codes are expanded again by the new method; the records are recomputed with it.
    Record segments = reexpand_fittings(state.segments, doc_->tables(), *method);
    std::string failure;
    segments = recalculated(std::move(segments), state.node_elevations, &failure, *method);
    doc_->change("Change Fittings Method", {.segments = std::move(segments),
                                            .fittings_method = fittings_method_member(*method)});
}

void MainApp::_on_route_source_chosen(const QString& choice) {
    doc_->change("Choose Source Node", {.route_source = route_source_member(choice.toStdString())});
}

QWidget* MainApp::build_fittings_method_choice(QWidget* parent) {
    // A project setting: how the short codes of every segment become fitting records.
    auto* box = new QWidget(parent);
    QHBoxLayout* row = packed_row(box);
    QStringList methods;
    for (const std::string& m : FITTINGS_METHODS)
        methods << QString::fromStdString(m);
    auto* label = new QLabel("Fittings method", box);
    row->addWidget(label);
    cb_fittings_method = choice_in_row(row, "cb_fittings_method", methods, methods.front(), 28);
    label->setBuddy(cb_fittings_method);
    connect(cb_fittings_method, &ChoiceBox::chosen, this,
            guard_slot(*this, [this] { _on_fittings_method_chosen(); }));
    return box;
}

QWidget* MainApp::build_pipe_size_choice(QWidget* parent) {
    auto* box = new QWidget(parent);
    QHBoxLayout* row = packed_row(box);
    QStringList sizes, schedules;
    for (const std::string& s : pipe_sizes(PipeKind::steel))
        sizes << QString::fromStdString(s);
    for (const std::string& s : pipe_schedules(PipeKind::steel))
        schedules << QString::fromStdString(s);
    for (const std::string& s : pipe_schedules(PipeKind::pvc))
        schedules << kPvcPrefix + QString::fromStdString(s);
    auto* label = new QLabel("Pipe size (NPS, schedule)", box);
    row->addWidget(label);
    cb_pipe_nps = choice_in_row(row, "cb_pipe_nps", sizes, "", 6);
    cb_pipe_schedule = choice_in_row(row, "cb_pipe_schedule", schedules, "40", 8);
    label->setBuddy(cb_pipe_nps);
    for (ChoiceBox* b : {cb_pipe_nps, cb_pipe_schedule})
        connect(b, &ChoiceBox::chosen, this, guard_slot(*this, [this] { _on_pipe_size_chosen(); }));
    return box;
}

void MainApp::_on_pipe_size_chosen() {
    const std::string nps = cb_pipe_nps->text().toStdString();
    if (trimmed(nps).empty()) return;  // a schedule alone writes nothing
    QString schedule = cb_pipe_schedule->text();
    PipeKind kind = PipeKind::steel;
    if (schedule.startsWith(kPvcPrefix)) {
        kind = PipeKind::pvc;
        schedule = schedule.mid(kPvcPrefix.size());
    }
    PipeDimensions d;
    try {
        d = pipe_dimensions(nps, schedule.toStdString(), kind);
    } catch (const Error& e) {
        dialogs().warning(this, "Pipe size", QString::fromStdString(e.what()));
        return;
    }
    // Only the diameter entry changes; the form's other entries and the project stay as they are.
    write_entry(*ent_Dmm, decimal_text(d.id_mm));
}

QWidget* MainApp::build_side_tabs(QWidget* parent) {
    auto* tabs = new QTabWidget(parent);
    tabs->setObjectName("side_tabs");
    tabs->setDocumentMode(true);
    tabs->addTab(build_preview(tabs), "Drawing Preview");
    route_view = new RouteView(*doc_, tabs);
    tabs->addTab(route_view, "Route");
    connect(route_view, &RouteView::sourceChosen, this, [this](const QString& choice) {
        guarded(*this, [this, choice] { _on_route_source_chosen(choice); });
    });
    return tabs;
}

}  // namespace vantrel
