#include <cstdio>
#include <thread>

#include "app/guard.h"
#include "app/main_app.h"
#include "hydraulics/fluid.h"
#include "ui/qt_dialogs.h"

namespace {

// Joins the loading thread however main() ends.
struct JoinOnExit {
    std::thread& thread;
    ~JoinOnExit() { thread.join(); }
};

}  // namespace

int main(int argc, char** argv) {
    // CoolProp's fluid library takes most of the start-up to load; it loads while Qt starts and
    // the widgets are built, and the window's first computation waits for it (load_coolprop).
    std::thread coolprop_loader(vantrel::load_coolprop);
    JoinOnExit join{coolprop_loader};
    vantrel::GuardedApplication app(argc, argv);
    vantrel::GuardedApplication::setApplicationName(QStringLiteral("Vantrel"));
    try {
        vantrel::MainApp window(std::make_shared<vantrel::QtDialogs>());
        vantrel::GuardedApplication::set_reporter([&window](const QString& why) {
            window.dialogs().error(&window, QStringLiteral("Error"), why);
        });
        window.show();
        window.open_from_command_line(vantrel::GuardedApplication::arguments().mid(1));
        const int status = vantrel::GuardedApplication::exec();
        vantrel::GuardedApplication::set_reporter(nullptr);
        return status;
    } catch (const std::exception& e) {
        // The start-up computation failed after showing why; there is no window to run.
        std::fprintf(stderr, "vantrel: %s\n", e.what());
        return 1;
    }
}
