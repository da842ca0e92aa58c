#include "app/main_app.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/segment_table_model.h"
#include "app/widgets.h"
#include "core/resources.h"
#include "ui/validated_entry.h"

namespace vantrel {

MainApp::MainApp(std::shared_ptr<Dialogs> dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(std::move(dialogs)) {
    setObjectName("MainApp");
    setWindowTitle("Vantrel");
    resize(1300, 820);
    _build_ui();
    const QIcon icon(asset_path("logo.ico"));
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
    auto* label = new QLabel("Project / Building name : ", row);
    project_name = new ValidatedEntry(row);
    project_name->setObjectName("project_name");
    project_name->setMaximumWidth(char_width(project_name, 25));  // narrower if the panel is
    label->setBuddy(project_name);
    layout->addWidget(label);
    layout->addWidget(project_name, 1);
    return row;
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
    const Dialogs::Answer answer =
        dialogs().ask_yes_no_cancel(this, "Save changes?", "Save your changes to this file?");
    if (answer == Dialogs::Answer::Cancel) return;
    if (answer == Dialogs::Answer::Yes) {
        try {
            // The user asked to keep the work: a save that did not happen keeps the window.
            if (!save_json_to_file()) return;
        } catch (const std::exception& e) {
            dialogs().error(this, "Problem in saving file", QString::fromStdString(e.what()));
            return;
        }
    }
    closing_ = true;
    if (!in_close_event_) close();
}

}  // namespace vantrel
