#pragma once

#include <functional>
#include <utility>

#include <QApplication>
#include <QString>

namespace vantrel {

class MainApp;

// What a guarded action puts back when it fails. The drawing can be millions of items, so only
// actions that may replace it pay for its copy.
enum class Keep { segments, drawing_too };

// Runs one user action of the main window. Whatever it throws is shown in the "Error" box with
// its reason, and the project model is put back as it was before the action.
void guarded(MainApp& app, const std::function<void()>& action, Keep keep = Keep::segments);

// `action` as a slot that runs guarded; any signal arguments are dropped.
template <class Action>
auto guard_slot(MainApp& app, Action action, Keep keep = Keep::segments) {
    return [&app, action = std::move(action), keep](auto&&...) { guarded(app, action, keep); };
}

// The process's application object: an exception that escapes any event handler (a window
// other than the main one, a handler not yet wrapped) is reported, never ends the process.
class GuardedApplication : public QApplication {
  public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // Where escaped failures are shown; by default they go to standard error.
    static void set_reporter(std::function<void(const QString&)> report);
};

}  // namespace vantrel
