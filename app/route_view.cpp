/*
 * Shows the analysis of the document's pipe route as a summary line, a node table and two plots,
 * and keeps them in step with the document. Signals for the parts it follows only raise a flag;
 * the announcement that comes after them marks the view stale and starts a short timer. The
 * analysis is redone when that timer ends on a visible view, or when a stale view is next shown,
 * so changes made while it is hidden cost no analysis. A picked source node leaves as a signal,
 * and the box is set again from the document's state.
 */
#include "app/route_view.h"

#include <set>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/choice_box.h"
#include "app/plot_view.h"
#include "app/project_document.h"
#include "project/project_analysis.h"
#include "project/project_route.h"
#include "render/route_plots.h"
#include "report/report_tables.h"

namespace vantrel {

namespace {

const QColor kCritical(0xc0, 0x39, 0x2b);  // the preview's colour for the critical path

}  // namespace

RouteView::RouteView(ProjectDocument& doc, QWidget* parent) : QWidget(parent), doc_(doc) {
    setObjectName("route_view");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Source node"), this);
    cb_route_source = new ChoiceBox(this);
    cb_route_source->setObjectName("cb_route_source");
    cb_route_source->setMinimumWidth(110);
    label->setBuddy(cb_route_source);
    row->addWidget(label);
    row->addWidget(cb_route_source);
    row->addStretch(1);
    layout->addLayout(row);
    // The pick is only announced; the view writes nothing to the document itself.
    connect(cb_route_source, &ChoiceBox::chosen, this,
            [this] { Q_EMIT sourceChosen(cb_route_source->text()); });

    lbl_route_summary = new QLabel(this);
    lbl_route_summary->setObjectName("lbl_route_summary");
    lbl_route_summary->setWordWrap(true);
    lbl_route_summary->setTextFormat(Qt::PlainText);
    layout->addWidget(lbl_route_summary);

    route_table = new QTableWidget(0, 4, this);
    route_table->setObjectName("route_table");
    route_table->setHorizontalHeaderLabels({QStringLiteral("Node"), QStringLiteral("Path ΔP (Pa)"),
                                            QStringLiteral("Pressure (bar)"),
                                            QStringLiteral("Excess (bar)")});
    route_table->verticalHeader()->hide();
    route_table->verticalHeader()->setDefaultSectionSize(route_table->fontMetrics().height() + 6);
    route_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    route_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    route_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Room for the header and seven rows, from the row height set above. With a font height of 16
    // a row is 22 high, so a header of 24 gives 24 + 7 * 22 + 4 = 182. Longer routes scroll.
    route_table->setFixedHeight(route_table->horizontalHeader()->sizeHint().height() +
                                7 * route_table->verticalHeader()->defaultSectionSize() + 4);
    layout->addWidget(route_table);

    // One plot at a time, each at the full height the panel has left.
    auto* plots = new QTabWidget(this);
    plots->setObjectName("route_plots");
    plot_profile = new PlotView(plots);
    plot_profile->setObjectName("plot_profile");
    plot_system = new PlotView(plots);
    plot_system->setObjectName("plot_system");
    plots->addTab(plot_profile, QStringLiteral("Pressure profile"));
    plots->addTab(plot_system, QStringLiteral("System curve"));
    layout->addWidget(plots, 1);

    // Once per change, whichever of the parts it follows the change touched.
    for (auto signal :
         {&ProjectDocument::segmentsChanged, &ProjectDocument::fluidChanged,
          &ProjectDocument::routeSourceChanged, &ProjectDocument::fittingsMethodChanged})
        connect(&doc_, signal, this, [this] { change_due_ = true; });
    // Acts only if one of the four signals above came since the last announcement, and clears the
    // flag first. A change that touches both segments and fluid therefore leads to one update, not
    // two.
    connect(&doc_, &ProjectDocument::changeAnnounced, this, [this] {
        if (!change_due_) return;
        change_due_ = false;
        on_document_changed();
    });
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMs);
    // The view may have been hidden since the timer started. It then stays stale, and showEvent
    // does the work later. Exceptions end here because nothing above a timer slot would handle
    // them.
    connect(settle_, &QTimer::timeout, this, [this] {
        try {
            if (isVisible() && stale_) refresh();
        } catch (const std::exception&) {
        }
    });
    // Only the source list is filled now; stale_ starts as true, so the first analysis waits for
    // the first show.
    update_source_choices();
}

// A failure in making the source list must not stop the view from being marked stale, or the old
// analysis would stay on show as if it were current.
void RouteView::on_document_changed() {
    try {
        update_source_choices();
    } catch (const std::exception&) {
    }
    stale_ = true;
    // Starting a running timer begins its pause again: changes at 0, 100 and 200 ms give one
    // refresh at 350 ms.
    if (isVisible()) settle_->start();
}

bool RouteView::refresh_pending() const {
    return settle_->isActive();
}

void RouteView::update_source_choices() {
    const ProjectState& state = doc_.state();
    // Most changes keep the nodes (a fluid change recomputes every segment): the list of
    // thousands of choices is made again only when the segments' node ids differ.
    std::vector<std::optional<std::int64_t>> ids;
    // Two entries per segment, in segment order: segments 1-2 and 2-3 give 1, 2, 2, 3. Reordering
    // segments therefore also counts as a difference.
    ids.reserve(2 * state.segments.size());
    if (const auto* typed = state.segments.typed()) {
        for (const SegmentRecord& seg : *typed)
            for (const SegmentKey key : {SegmentKey::i, SegmentKey::j})
                ids.push_back(integer_id(seg.held(key)));
    } else {
        for (const Record& seg : state.segments) {
            for (const char* key : {"i", "j"}) {
                // A record that is no object, or whose id is missing or not an integer, still adds
                // an empty entry, so both ends of each segment keep their place in the comparison.
                const auto it = seg.is_object() ? seg.find(key) : seg.end();
                if (it != seg.end() && it->is_number_integer())
                    ids.emplace_back(it->get<std::int64_t>());
                else
                    ids.emplace_back();
            }
        }
    }
    // An unset shown_ids_ differs from an empty list, so the choices are made once even for a
    // document without segments. The ids are stored last: if making the choices throws, the next
    // change tries again.
    if (!shown_ids_ || ids != *shown_ids_) {
        QStringList choices;
        for (const std::string& c : route_source_choices(state.segments))
            choices << QString::fromStdString(c);
        cb_route_source->set_choices(choices);
        shown_ids_ = std::move(ids);
    }
    // Set on each call, since the source can change while the node ids stay the same.
    cb_route_source->set_text(QString::fromStdString(route_source_text(state.route_source)));
}

void RouteView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (stale_) refresh();
}

void RouteView::refresh() {
    // Cleared before the work, and the timer stopped, so a direct call also settles a pending
    // refresh instead of being followed by a second one.
    stale_ = false;
    settle_->stop();
    const ProjectState& state = doc_.state();
    const FittingsMethod method = fittings_method_of(state.fittings_method);
    QString curve_problem;
    try {
        const double P_res_bar = residual_pressure_bar(state.fluid.P_res_bar);
        // Segments held in typed form go to the analysis as they are; otherwise the records are
        // passed. The typed call takes the source by pointer, with null standing for no source
        // chosen.
        if (const auto* typed = state.segments.typed()) {
            const JsonValue source = from_record(state.route_source);
            route_ = analyse_route_segments(*typed, P_res_bar, source.is_null() ? nullptr : &source,
                                            state.node_elevations, doc_.tables(), false, method);
        } else {
            route_ = analyse_route_records(state.segments, P_res_bar, state.route_source,
                                           state.node_elevations, doc_.tables(), false, method);
        }
        if (route_.is_tree) {
            // Counted before the attempt, so a curve that fails to compute is counted too.
            ++curve_computations_;
            try {
                const auto* typed = state.segments.typed();
                route_.system_curve =
                    typed ? route_system_curve(route_, *typed, state.node_elevations, doc_.tables(),
                                               method)
                          : route_system_curve(route_, state.segments.records(),
                                               state.node_elevations, doc_.tables(), method);
            } catch (const std::exception& e) {
                // Kept apart from route_.problem: without a curve the summary, the table and the
                // profile can still be shown.
                curve_problem = QString::fromStdString(e.what());
            }
        }
    } catch (const std::exception& e) {
        // The previous result is dropped whole, so an older route cannot appear beside the new
        // problem.
        route_ = RouteAnalysis{};
        route_.problem = e.what();
    }

    lbl_route_summary->setText(QString::fromStdString(route_summary_text(route_)));
    const std::set<std::int64_t> critical(route_.critical_path.begin(), route_.critical_path.end());
    const auto rows =
        route_.is_tree ? route_node_rows(route_) : std::vector<std::vector<std::string>>{};
    route_table->setRowCount(static_cast<int>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        // Row r is taken to describe route_.nodes[r], so route_node_rows must keep the order and
        // number of the nodes; otherwise the colour lands on the wrong rows.
        const bool on_path = critical.count(route_.nodes[r].id) > 0;
        for (size_t c = 0; c < rows[r].size(); ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(rows[r][c]));
            item->setTextAlignment(Qt::AlignCenter);
            if (on_path) item->setForeground(kCritical);
            // The table takes ownership of the item and deletes the one it replaces.
            route_table->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    }

    const QString why = route_.is_tree
                            ? QString()
                            : QStringLiteral("No plot: the route is not analysed (") +
                                  QString::fromStdString(route_.problem) + QStringLiteral(").");
    // Both plots are set in either branch, so no plot of an earlier route is left behind.
    if (route_.is_tree) {
        plot_profile->set_plot(route_profile_plot(route_));
        if (route_.system_curve.empty())
            plot_system->set_plot(std::nullopt,
                                  QStringLiteral("No system curve: ") + curve_problem);
        else
            plot_system->set_plot(route_system_plot(route_));
    } else {
        plot_profile->set_plot(std::nullopt, why);
        plot_system->set_plot(std::nullopt, why);
    }
}

}  // namespace vantrel
