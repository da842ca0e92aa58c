#include <cstdio>
#include <thread>

#include <QApplication>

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
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vantrel");
    try {
        vantrel::MainApp window(std::make_shared<vantrel::QtDialogs>());
        window.show();
        window.open_from_command_line(QApplication::arguments().mid(1));
        return QApplication::exec();
    } catch (const std::exception& e) {
        // The start-up computation failed after showing why; there is no window to run.
        std::fprintf(stderr, "vantrel: %s\n", e.what());
        return 1;
    }
}
