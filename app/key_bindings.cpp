// The keys that work from every window of the program (Ctrl+N, Ctrl+O, Ctrl+S, F1, Return and
// keypad Enter). One application-wide event filter serves them: shortcuts owned by the main
// window would not fire while the drawing editor blocks it, and would fire behind a dialog
// or a popup list that passes a key on.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>

#include "app/guard.h"
#include "app/key_bindings.h"
#include "app/main_app.h"
#include "editor/drawing_editor.h"

namespace vantrel {

namespace {

const char* const kAppKeysProperty = "vantrel_app_keys";

bool takes_app_keys(const QWidget* window) {
    return window && window->property(kAppKeysProperty).toBool();
}

bool in_spin_box(const QWidget* w) {
    for (; w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<const QAbstractSpinBox*>(w)) return true;
    return false;
}

}  // namespace

void mark_app_keys_window(QWidget* window) {
    window->setProperty(kAppKeysProperty, true);
}

std::optional<AppKey> app_key_of(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (mods == Qt::NoModifier) return AppKey::store;
            break;
        case Qt::Key_F1:
            if (mods == Qt::NoModifier) return AppKey::help;
            break;
        case Qt::Key_N:
            if (mods == Qt::ControlModifier) return AppKey::new_project;
            break;
        case Qt::Key_O:
            if (mods == Qt::ControlModifier) return AppKey::load;
            break;
        case Qt::Key_S:
            if (mods == Qt::ControlModifier) return AppKey::save;
            break;
        default:
            break;
    }
    return std::nullopt;
}

bool app_key_applies(AppKey key, const QWidget* receiver) {
    // A popup list (a completion list, an open combo list) takes its own keys.
    if (QApplication::activePopupWidget()) return false;
    // So does a file dialog, message box, text prompt or colour chooser.
    if (const QWidget* modal = QApplication::activeModalWidget(); modal && !takes_app_keys(modal))
        return false;
    if (!receiver || !takes_app_keys(receiver->window())) return false;
    // Return in a spin box commits the typed value.
    if (key == AppKey::store && (in_spin_box(receiver) || in_spin_box(QApplication::focusWidget())))
        return false;
    return true;
}

AppKeyFilter::AppKeyFilter(MainApp* app) : QObject(app), app_(app) {
    qApp->installEventFilter(this);
}

bool AppKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto* key_event = static_cast<QKeyEvent*>(event);
    const auto key = app_key_of(*key_event);
    if (!key) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (event == declined_ && declined_by_ && widget->isAncestorOf(declined_by_)) return false;
    if (!app_key_applies(*key, widget)) {
        declined_ = event;
        declined_by_ = widget;
        return false;
    }
    declined_ = nullptr;
    // New Project and Load replace the drawing: a failure puts it back too.
    const Keep keep =
        *key == AppKey::new_project || *key == AppKey::load ? Keep::drawing_too : Keep::segments;
    guarded(
        *app_, [this, k = *key] { app_->run_app_key(k); }, keep);
    return true;
}

void MainApp::run_app_key(AppKey key) {
    DrawingEditor* editor = editor_.data();
    if (editor && !editor->isVisible()) editor = nullptr;
    switch (key) {
        case AppKey::store:
            add_or_update_segment();
            return;
        case AppKey::help:
            _open_help_docs();
            return;
        case AppKey::new_project:
        case AppKey::load:
            // Both replace the drawing the editor was opened with: its work would be lost.
            if (editor) {
                if (editor->has_unsaved_changes() &&
                    !dialogs().ask_yes_no(
                        editor,
                        key == AppKey::load ? QStringLiteral("Load Project")
                                            : QStringLiteral("New Project"),
                        QStringLiteral("The drawing editor holds changes that are not saved "
                                       "into the project.\nDiscard them and go on?")))
                    return;
                editor->_cancel();
            }
            if (key == AppKey::load)
                load_json_from_file();
            else
                new_project();
            return;
        case AppKey::save:
            // The file would not hold what the editor shows: hand the drawing over first.
            if (editor && editor->has_unsaved_changes()) {
                if (!dialogs().ask_yes_no(
                        editor, QStringLiteral("Save Project"),
                        QStringLiteral("The drawing editor holds changes that are not in the "
                                       "project yet.\nHand them over (Save & Close) and save "
                                       "the project?")))
                    return;
                editor->_save_and_close();
            }
            save_json_to_file();
            return;
    }
}

}  // namespace vantrel
