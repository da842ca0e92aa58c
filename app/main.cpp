#include <cstdio>

#include "app/guard.h"
#include "app/main_app.h"
#include "ui/qt_dialogs.h"

int main(int argc, char** argv) {
    vantrel::GuardedApplication app(argc, argv);
    vantrel::GuardedApplication::setApplicationName("Vantrel");
    try {
        vantrel::MainApp window(std::make_shared<vantrel::QtDialogs>());
        vantrel::GuardedApplication::set_reporter(
            [&window](const QString& why) { window.dialogs().error(&window, "Error", why); });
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
