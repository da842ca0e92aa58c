// Menu bar and the keys that work from every window of the application.
#include <QApplication>
#include <QKeySequence>
#include <QMenuBar>
#include <QShortcut>
#include <QUndoStack>

#include "app/main_app.h"

namespace vantrel {

void MainApp::_build_menubar() {
    QMenu* file = menuBar()->addMenu("File");
    file->setObjectName("menu_file");
    file->setTearOffEnabled(false);
    auto add = [](QMenu* menu, const QString& label, const QString& accel, auto slot) {
        QAction* action = menu->addAction(label);
        action->setObjectName(label);
        // The accelerator is shown only: the keys themselves are application-wide shortcuts
        // below, which must not also fire through the menu.
        if (!accel.isEmpty()) action->setText(label + "\t" + accel);
        QObject::connect(action, &QAction::triggered, slot);
        return action;
    };
    add(file, "New Project", "Ctrl+N", [this] { new_project(); });
    file->addSeparator();
    add(file, "Import DXF File…", "", [this] { import_dxf_file(); });
    add(file, "Load Project…", "Ctrl+O", [this] { load_json_from_file(); });
    add(file, "Save Project…", "Ctrl+S", [this] { save_json_to_file(); });
    file->addSeparator();
    add(file, "Save PDF Report…", "", [this] { save_pdf_report(); });
    file->addSeparator();
    add(file, "Exit", "", [] { QApplication::exit(0); });

    // Undo and Redo name the step they take back or do again ("Undo Clear Segments").
    QMenu* edit = menuBar()->addMenu("Edit");
    edit->setObjectName("menu_edit");
    edit->setTearOffEnabled(false);
    QUndoStack& history = doc_->undo_stack();
    QAction* undo = history.createUndoAction(this, "Undo");
    undo->setObjectName("Undo");
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* redo = history.createRedoAction(this, "Redo");
    redo->setObjectName("Redo");
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    for (QAction* action : {undo, redo}) {
        action->setShortcutContext(Qt::WindowShortcut);
        edit->addAction(action);
        addAction(action);  // the keys work with the menu closed
    }

    QMenu* help = menuBar()->addMenu("Help");
    help->setObjectName("menu_help");
    help->setTearOffEnabled(false);
    add(help, "Help Documents", "F1", [this] { _open_help_docs(); });
    add(help, "About…", "", [this] { _show_about(); });

    struct Binding {
        QKeySequence keys;
        std::function<void()> run;
    };
    const Binding bindings[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_N), [this] { new_project(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_S), [this] { save_json_to_file(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_O), [this] { load_json_from_file(); }},
        {QKeySequence(Qt::Key_F1), [this] { _open_help_docs(); }},
        {QKeySequence(Qt::Key_Return), [this] { add_or_update_segment(); }},
    };
    for (const auto& b : bindings) {
        auto* shortcut = new QShortcut(b.keys, this);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, b.run);
    }
}

}  // namespace vantrel
