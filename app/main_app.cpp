/*
 * Builds the main window and ties its parts together. The panels share one project document: their
 * signals become user actions, and the document's own signals bring the nodes, title and analysis
 * up to date. Recomputing segments and preparing a new drawing work on copies, which leaves
 * applying the result to the caller. Construction must go in order: the document and the fluid
 * cache, then the panels that refer to them, then the connections. Closing goes through a prompt
 * that can be started directly or by a close event, and two flags keep it from asking twice.
 */
#include "app/main_app.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/fluid_panel.h"
#include "app/guard.h"
#include "app/preview_panel.h"
#include "app/route_view.h"
#include "app/segment_form.h"
#include "app/segment_table_panel.h"
#include "core/error.h"
#include "core/resources.h"
#include "project/load_report.h"
#include "project/project_analysis.h"
#include "project/project_state.h"
#include "ui/validated_entry.h"

namespace vantrel {

MainApp::MainApp(std::shared_ptr<Dialogs> dialogs, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(std::move(dialogs)),
      doc_(new ProjectDocument(this)),
      fluid_state_(std::make_unique<FluidStateCache>()) {
    setObjectName("MainApp");
    setWindowTitle(QStringLiteral("Vantrel"));
    resize(1300, 820);
    _build_ui();
    connect_views();
    const QIcon icon(asset_path(QStringLiteral("logo.ico")));
    // An icon made from a file name is not null even when the file cannot be read, so the list of
    // sizes is checked as well.
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) setWindowIcon(icon);
}

// Defined here because the header only forward-declares FluidStateCache, and unique_ptr needs the
// complete type to delete it.
MainApp::~MainApp() = default;

QString MainApp::asset_path(const QString& rel_path) {
    return resource_path(rel_path);
}

int MainApp::overlay_preview_size() const {
    return preview_->overlay_size();
}

void MainApp::_build_ui() {
    _build_menubar();

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Narrower than its content, the left area scrolls rather than hiding controls.
    auto* scroll = new QScrollArea(central);
    scroll->setObjectName("left_scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);  // its widgets take the focus, it follows them
    auto* left = new QFrame(scroll);
    left->setObjectName("left_area");
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(8, 8, 8, 8);
    left_layout->setSpacing(0);
    auto* content = new QWidget(left);
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(0);
    fluid_ = new FluidPanel(*doc_, *fluid_state_, content);
    form_ = new SegmentForm(*doc_, content);
    table_ = new SegmentTablePanel(*doc_, content);
    sections->addWidget(fluid_);
    sections->addWidget(form_);
    // The stretch of 1 gives the table the spare height; the sections around it have none.
    sections->addWidget(table_, 1);
    sections->addWidget(build_analysis_row(content));
    left_layout->addWidget(content);
    scroll->setWidget(left);
    row->addWidget(scroll, 1);

    preview_ = new PreviewPanel(*doc_, central);
    row->addWidget(preview_);
    route_view_ = new RouteView(*doc_, preview_);
    route_view_->setObjectName("route_view");
    preview_->add_view(route_view_, QStringLiteral("Route"));

    setCentralWidget(central);
    // Runs once every panel exists but before connect_views, so signals raised during it do not
    // reach the connections made there.
    startup_tail();
}

// Document signals refresh views through `quiet`, which swallows a failure; the panels' requests
// go through guarded, which reports it and puts the model back. Qt calls slots in the order they
// were connected, so these run after those connected while the panels were built.
void MainApp::connect_views() {
    // A failure while a view is rebuilt must not leave the slot: the model is in place and the
    // view shows what it could.
    auto quiet = [](auto step) {
        // `step` is captured by value: `quiet` has long returned when the signal fires.
        return [step] {
            try {
                step();
            } catch (const std::exception&) {
            }
        };
    };
    connect(doc_, &ProjectDocument::drawingChanged, this, quiet([this] { _refresh_nodes(); }));
    connect(doc_, &ProjectDocument::fileChanged, this, quiet([this] { update_title_from_name(); }));
    // After the panels' own updates: the analysis marks their rows and labels, once for a
    // change of several parts (a fluid change recomputes the segments too).
    for (auto part : {&ProjectDocument::segmentsChanged, &ProjectDocument::routeSourceChanged,
                      &ProjectDocument::fittingsMethodChanged})
        connect(doc_, part, this, [this] { analysis_due_ = true; });
    connect(doc_, &ProjectDocument::fluidChanged, this, [this] {
        if (!table_->totals_held()) analysis_due_ = true;  // not for a state being typed
    });
    connect(doc_, &ProjectDocument::changeAnnounced, this, quiet([this] {
                if (!analysis_due_) return;
                // Lowered before the work: if update_analysis throws, the analysis is not tried
                // again until another part changes.
                analysis_due_ = false;
                update_analysis();
            }));
    // guard_slot drops the signal's arguments, so the slots that need them call guarded
    // themselves.
    connect(form_, &SegmentForm::fittings_method_chosen, this, [this](const QString& choice) {
        guarded(*this, [this, choice] { _on_fittings_method_chosen(choice); });
    });
    connect(form_, &SegmentForm::pipe_size_chosen, this,
            [this](const QString& nps, const QString& schedule) {
                guarded(*this, [this, nps, schedule] { _on_pipe_size_chosen(nps, schedule); });
            });
    connect(route_view_, &RouteView::sourceChosen, this, [this](const QString& choice) {
        guarded(*this, [this, choice] { _on_route_source_chosen(choice); });
    });

    connect(form_, &SegmentForm::store_requested, this,
            guard_slot(*this, [this] { add_or_update_segment(); }));
    connect(form_, &SegmentForm::legend_requested, this,
            guard_slot(*this, [this] { _show_fittings_legend(); }));
    connect(table_, &SegmentTablePanel::delete_requested, this,
            guard_slot(*this, [this] { delete_selected_segment(); }));
    connect(table_, &SegmentTablePanel::clear_requested, this,
            guard_slot(*this, [this] { clear_segments(); }));
    connect(table_, &SegmentTablePanel::selection_changed, this,
            guard_slot(*this, [this] { _on_tree_select(); }));
    connect(table_, &SegmentTablePanel::row_clicked, this,
            guard_slot(*this, [this] { _on_tree_select(); }));
    connect(preview_, &PreviewPanel::overlay_size_changed, this,
            guard_slot(*this, [this] { _on_preview_overlay_changed(); }));
    connect(preview_, &PreviewPanel::editor_requested, this,
            guard_slot(*this, [this] { open_editor(); }));
    connect(preview_, &PreviewPanel::name_edited, this, [this](const QString& text) {
        // The change carries only the name, and the NameTyping id lets successive keystrokes merge
        // into one undo step.
        doc_->change(QStringLiteral("Rename Project"), {.project_name = text.toStdString()},
                     ProjectDocument::NameTyping);
    });
}

// Fills a scratch state with the new drawing and the project's present elevations, so that
// add_node_elevations can tell which nodes lack one. Drawing and elevations are returned as a
// single change; the document itself is not touched here.
ProjectChange MainApp::drawing_change(CompactDrawing state) const {
    ProjectState next;
    next.drawing_state = std::move(state);
    next.node_elevations = doc_->state().node_elevations;
    try {
        add_node_elevations(next);
    } catch (const std::exception&) {
        // A malformed item: the nodes before it have theirs.
    }
    return {.drawing_state = std::move(next.drawing_state),
            .node_elevations = std::move(next.node_elevations)};
}

// `segments` is taken by value, so the caller's list stays as it was even when this throws.
// `failure` is written only when something failed, so the caller must pass it in empty to tell the
// cases apart. If the second and third of three segments fail, the first is still recomputed and
// the message names the second.
Record MainApp::recalculated(Record segments, const NodeElevations& elevations,
                             std::string* failure, std::optional<FittingsMethod> method) {
    const FittingsMethod by = method.value_or(fittings_method());
    // Every record is tried: one that cannot be recomputed stays as stored, and the first one
    // is named.
    std::string failed;
    for (size_t k = 0; k < segments.size(); ++k) {
        try {
            _recalc_segment_inplace(segments[k], elevations, doc_->tables(), darcy_friction_factor,
                                    by);
        } catch (const std::exception& e) {
            if (failed.empty()) failed = segment_name(k, segments[k]) + ": " + e.what();
        }
    }
    if (!failed.empty()) {
        if (!failure) throw Error(failed);
        *failure = failed;
    }
    return segments;
}

// The same contract for typed segments; only the recalculation call and the source of the
// segment's name differ.
std::vector<SegmentRecord> MainApp::recalculated(std::vector<SegmentRecord> segments,
                                                 const NodeElevations& elevations,
                                                 std::string* failure,
                                                 std::optional<FittingsMethod> method) {
    const FittingsMethod by = method.value_or(fittings_method());
    // As for records: every segment is tried, one that fails stays as it was, the first is named.
    std::string failed;
    for (size_t k = 0; k < segments.size(); ++k) {
        try {
            recalc_segment(segments[k], elevations, doc_->tables(), darcy_friction_factor, by);
        } catch (const std::exception& e) {
            if (failed.empty()) failed = segment_label(k, segments[k]) + ": " + e.what();
        }
    }
    if (!failed.empty()) {
        if (!failure) throw Error(failed);
        *failure = failed;
    }
    return segments;
}

SegmentList MainApp::recalculated(const SegmentList& segments, const NodeElevations& elevations,
                                  std::string* failure, std::optional<FittingsMethod> method) {
    // A null typed() means the list is worked on as records. Either overload takes its argument by
    // value, and that copy is the one being recomputed.
    if (const auto* typed = segments.typed())
        return recalculated(*typed, elevations, failure, method);
    return recalculated(segments.records(), elevations, failure, method);
}

void MainApp::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        // Tells on_close that a close is already under way, so that it does not call close() from
        // inside this handler.
        in_close_event_ = true;
        on_close();
        in_close_event_ = false;
    }
    // closing_ is still false after Cancel or a failed save, and ignoring the event then keeps the
    // window open.
    if (closing_)
        event->accept();
    else
        event->ignore();
}

// Called directly, an agreed close sets closing_ and calls close(), whose event finds the flag set
// and is accepted without a second prompt. Called from closeEvent, it only sets the flag and
// leaves the event to its caller.
void MainApp::on_close() {
    const Dialogs::Answer answer = dialogs().ask_yes_no_cancel(
        this, QStringLiteral("Save changes?"), QStringLiteral("Save your changes to this file?"));
    if (answer == Dialogs::Answer::Cancel) return;
    if (answer == Dialogs::Answer::Yes) {
        try {
            // The user asked to keep the work: a save that did not happen keeps the window.
            if (!save_json_to_file()) return;
        } catch (const std::exception& e) {
            dialogs().error(this, QStringLiteral("Problem in saving file"),
                            QString::fromStdString(e.what()));
            return;
        }
    }
    closing_ = true;
    if (!in_close_event_) close();
}

}  // namespace vantrel
