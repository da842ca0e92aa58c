// Menu bar and the keys that work from every window of the application.
#include <QApplication>
#include <QKeySequence>
#include <QMenuBar>
#include <QUndoStack>

#include "app/guard.h"
#include "app/main_app.h"

namespace vantrel {

void MainApp::_build_menubar() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName("menu_file");
    file->setTearOffEnabled(false);
    auto add = [this](QMenu* menu, const QString& label, const QString& accel, auto slot,
                      Keep keep = Keep::segments) {
        QAction* action = menu->addAction(label);
        action->setObjectName(label);
        // The accelerator is shown only: the keys themselves are served by the application's
        // key filter below, and must not also fire through the menu.
        if (!accel.isEmpty()) action->setText(label + QStringLiteral("\t") + accel);
        QObject::connect(action, &QAction::triggered, this, guard_slot(*this, slot, keep));
        return action;
    };
    add(
        file, QStringLiteral("New Project"), QStringLiteral("Ctrl+N"), [this] { new_project(); },
        Keep::drawing_too);
    file->addSeparator();
    add(
        file, QStringLiteral("Import DXF File…"), QStringLiteral(""), [this] { import_dxf_file(); },
        Keep::drawing_too);
    add(
        file, QStringLiteral("Load Project…"), QStringLiteral("Ctrl+O"),
        [this] { load_json_from_file(); }, Keep::drawing_too);
    add(file, QStringLiteral("Save Project…"), QStringLiteral("Ctrl+S"),
        [this] { save_json_to_file(); });
    file->addSeparator();
    add(file, QStringLiteral("Save PDF Report…"), QStringLiteral(""),
        [this] { save_pdf_report(); });
    file->addSeparator();
    add(file, QStringLiteral("Exit"), QStringLiteral(""), [] { QApplication::exit(0); });

    // Undo and Redo name the step they take back or do again ("Undo Clear Segments").
    QMenu* edit = menuBar()->addMenu(QStringLiteral("Edit"));
    edit->setObjectName("menu_edit");
    edit->setTearOffEnabled(false);
    QUndoStack& history = doc_->undo_stack();
    QAction* undo = history.createUndoAction(this, QStringLiteral("Undo"));
    undo->setObjectName("Undo");
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* redo = history.createRedoAction(this, QStringLiteral("Redo"));
    redo->setObjectName("Redo");
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    for (QAction* action : {undo, redo}) {
        action->setShortcutContext(Qt::WindowShortcut);
        edit->addAction(action);
        addAction(action);  // the keys work with the menu closed
    }

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    help->setObjectName("menu_help");
    help->setTearOffEnabled(false);
    add(help, QStringLiteral("Help Documents"), QStringLiteral("F1"),
        [this] { _open_help_docs(); });
    add(help, QStringLiteral("About…"), QStringLiteral(""), [this] { _show_about(); });

    // The keys belong to every window of the program (see key_bindings.cpp); each runs guarded.
    mark_app_keys_window(this);
    new AppKeyFilter(this);
}

}  // namespace vantrel
