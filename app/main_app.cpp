#include "app/main_app.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/segment_table_model.h"
#include "app/widgets.h"
#include "core/error.h"
#include "core/resources.h"
#include "project/load_report.h"
#include "project/project_state.h"
#include "ui/validated_entry.h"

namespace vantrel {

MainApp::MainApp(std::shared_ptr<Dialogs> dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(std::move(dialogs)), doc_(new ProjectDocument(this)) {
    setObjectName("MainApp");
    setWindowTitle(QStringLiteral("Vantrel"));
    resize(1300, 820);
    _build_ui();
    connect_views();
    const QIcon icon(asset_path(QStringLiteral("logo.ico")));
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) setWindowIcon(icon);
}

MainApp::~MainApp() = default;

QString MainApp::asset_path(const QString& rel_path) {
    return resource_path(rel_path);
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
    auto* left = new QFrame(scroll);
    left->setObjectName("left_area");
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(8, 8, 8, 8);
    left_layout->setSpacing(0);
    auto* content = new QWidget(left);
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(0);
    sections->addWidget(build_fluid_frame(content));
    sections->addWidget(build_segment_form(content));
    sections->addWidget(build_table_frame(content), 1);
    sections->addWidget(build_button_row(content));
    sections->addWidget(build_totals_row(content));
    left_layout->addWidget(content);
    scroll->setWidget(left);
    row->addWidget(scroll, 1);

    side_panel = new QFrame(central);
    side_panel->setObjectName("side_panel");
    side_panel->setFixedWidth(380);
    auto* side = new QVBoxLayout(side_panel);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    side->addWidget(build_preview(side_panel));
    side->addWidget(build_project_name_row(side_panel));
    side->addStretch(1);
    row->addWidget(side_panel);

    setCentralWidget(central);
    startup_tail();
}

QWidget* MainApp::build_project_name_row(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 4, 16, 2);
    auto* label = new QLabel(QStringLiteral("Project / Building name : "), row);
    project_name = new ValidatedEntry(row);
    project_name->setObjectName("project_name");
    project_name->setMaximumWidth(char_width(project_name, 25));  // narrower if the panel is
    label->setBuddy(project_name);
    layout->addWidget(label);
    layout->addWidget(project_name, 1);
    return row;
}

void MainApp::connect_views() {
    // A failure while a view is rebuilt must not leave the slot: the model is in place and the
    // view shows what it could.
    auto guarded = [](auto step) {
        return [step] {
            try {
                step();
            } catch (const std::exception&) {
            }
        };
    };
    connect(doc_, &ProjectDocument::drawingChanged, this,
            guarded([this] { on_drawing_changed(); }));
    connect(doc_, &ProjectDocument::segmentsChanged, this,
            guarded([this] { on_segments_changed(); }));
    connect(doc_, &ProjectDocument::fluidChanged, this, guarded([this] { on_fluid_changed(); }));
    connect(doc_, &ProjectDocument::nameChanged, this, guarded([this] { on_name_changed(); }));
    connect(doc_, &ProjectDocument::fileChanged, this,
            guarded([this] { update_title_from_name(); }));
    connect(project_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (syncing_views_) return;
        doc_->change(QStringLiteral("Rename Project"), {.project_name = text.toStdString()},
                     ProjectDocument::NameTyping);
    });
}

void MainApp::on_drawing_changed() {
    try {
        _render_preview();
    } catch (const std::exception&) {
    }
    _refresh_nodes();
}

void MainApp::on_segments_changed() {
    try {
        _refresh_table();
    } catch (const std::exception&) {
    }
    try {
        _render_preview();
    } catch (const std::exception&) {
    }
    if (!(shown_elevations_ == doc_->state().node_elevations)) _sync_elev_entries();
}

void MainApp::on_fluid_changed() {
    const FluidTexts& t = doc_->state().fluid;
    if (!(fluid_texts() == t)) {  // an undo, a redo, a load: the frame shows the texts again
        syncing_views_ = true;
        set_fluid_texts(t);
        syncing_views_ = false;
        try {
            lbl_props->setText(
                QString::fromStdString(property_label_text(vantrel::_compute_fluid_props(t))));
        } catch (const std::exception&) {
        }
    }
    if (!update_stopped_) _update_totals();  // the residual pressure is part of them
}

void MainApp::on_name_changed() {
    const QString name = QString::fromStdString(doc_->state().project_name);
    if (project_name->text() == name) return;
    syncing_views_ = true;
    project_name->tk_clear();
    project_name->tk_insert(0, name);
    syncing_views_ = false;
}

ProjectChange MainApp::drawing_change(Record state) const {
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

Record MainApp::recalculated(Record segments, const NodeElevations& elevations,
                             std::string* failure) {
    // Every record is tried: one that cannot be recomputed stays as stored, and the first one
    // is named.
    std::string failed;
    for (size_t k = 0; k < segments.size(); ++k) {
        try {
            _recalc_segment_inplace(segments[k], elevations, doc_->tables());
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

void MainApp::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        in_close_event_ = true;
        on_close();
        in_close_event_ = false;
    }
    if (closing_)
        event->accept();
    else
        event->ignore();
}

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
