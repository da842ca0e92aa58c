#pragma once

#include <optional>

#include <QObject>
#include <QPointer>
#include <QWidget>

class QKeyEvent;
class QWidget;

namespace vantrel {

class MainApp;

// The application-wide keys.
enum class AppKey { new_project, load, save, help, store };

// Ctrl+N, Ctrl+O, Ctrl+S (no other modifier), F1, Return and keypad Enter.
std::optional<AppKey> app_key_of(const QKeyEvent& event);

// Windows where the keys act: the main window, the drawing editor, the About window and the
// fittings legend.
void mark_app_keys_window(QWidget* window);

// Whether a key that reached `receiver` is the program's: not while a popup list or a modal
// dialog of its own (file dialog, message box, prompt, colour chooser) is open, only in a
// marked window, and Return not in a spin box (there it commits the value).
bool app_key_applies(AppKey key, const QWidget* receiver);

// Watches every key press of the application and runs the program's keys.
class AppKeyFilter : public QObject {
  public:
    explicit AppKeyFilter(MainApp* app);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    MainApp* app_;
    // A key the first receiver left alone (Return in a spin box) is offered to its parents
    // next: the decision made for the first receiver stands for them.
    const QEvent* declined_ = nullptr;
    QPointer<QWidget> declined_by_;
};

}  // namespace vantrel
