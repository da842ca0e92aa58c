// The route analysis and the checks in the main window: the line under the totals, the marks of
// the segment rows, the Route tab beside the preview, and the settings that steer them (source
// node, fittings method) with the pipe size choice of the segment form.
#include <QHBoxLayout>
#include <QLabel>

#include "app/choice_box.h"
#include "app/guard.h"
#include "app/main_app.h"
#include "app/preview_panel.h"
#include "app/segment_form.h"
#include "app/segment_table_panel.h"
#include "app/widgets.h"
#include "core/error.h"
#include "core/numtext.h"
#include "hydraulics/pipe_catalogue.h"
#include "project/project_analysis.h"
#include "project/project_checks.h"
#include "ui/validated_entry.h"

namespace vantrel {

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
    lbl_warnings->setStyleSheet(QStringLiteral("color: #b35900; font-weight: bold;"));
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
    lbl_route->setStyleSheet(a.route.is_tree ? QStringLiteral("color: #1e90ff;")
                                             : QStringLiteral("color: #777;"));
    lbl_warnings->setText(QString::fromStdString(warnings_count_text(a.warnings.size())));
    QStringList lines;
    for (const CheckWarning& w : a.warnings)
        lines << QString::fromStdString(warning_line(w));
    lbl_warnings->setToolTip(lines.join(u'\n'));
    table_->set_warnings(segment_warning_texts(a.warnings, n));
    preview_->set_marked(critical_segments(a.route, n));
}

void MainApp::_on_fittings_method_chosen(const QString& choice) {
    const auto method = fittings_method_from_text(choice.toStdString());
    if (!method || *method == fittings_method()) return;
    const ProjectState& state = doc_->state();
    // Short codes are expanded again by the new method; the records are recomputed with it.
    Record segments = reexpand_fittings(state.segments, doc_->tables(), *method);
    std::string failure;
    segments = recalculated(std::move(segments), state.node_elevations, &failure, *method);
    doc_->change(
        QStringLiteral("Change Fittings Method"),
        {.segments = std::move(segments), .fittings_method = fittings_method_member(*method)});
}

void MainApp::_on_route_source_chosen(const QString& choice) {
    doc_->change(QStringLiteral("Choose Source Node"),
                 {.route_source = route_source_member(choice.toStdString())});
}

void MainApp::_on_pipe_size_chosen(const QString& nps_text, const QString& schedule_text) {
    const std::string nps = nps_text.toStdString();
    if (trimmed(nps).empty()) return;  // a schedule alone writes nothing
    QString schedule = schedule_text;
    PipeKind kind = PipeKind::steel;
    if (schedule.startsWith(SegmentForm::kPvcSchedulePrefix)) {
        kind = PipeKind::pvc;
        schedule = schedule.mid(SegmentForm::kPvcSchedulePrefix.size());
    }
    PipeDimensions d;
    try {
        d = pipe_dimensions(nps, schedule.toStdString(), kind);
    } catch (const Error& e) {
        dialogs().warning(this, QStringLiteral("Pipe size"), QString::fromStdString(e.what()));
        return;
    }
    // Only the diameter entry changes; the form's other entries and the project stay as they are.
    form_->set_diameter(decimal_text(d.id_mm));
}

}  // namespace vantrel
