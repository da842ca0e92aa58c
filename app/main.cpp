#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include <QScreen>

#include "app/guard.h"
#include "app/main_app.h"
#include "core/file_io.h"
#include "hydraulics/fluid.h"
#include "project/fluid_frame.h"
#include "ui/qt_dialogs.h"

namespace {

// Joins the loading thread however main() ends.
struct JoinOnExit {
    std::thread& thread;
    ~JoinOnExit() { thread.join(); }
};

// The files named after the program's own options, as given: a name need not be UTF-8, and
// Qt's form of the arguments would lose such a byte (Windows keeps the wide command line).
std::vector<std::filesystem::path> command_line_files(int argc, char** argv) {
    std::vector<std::filesystem::path> files;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    for (const QString& arg : vantrel::GuardedApplication::arguments().mid(1))
        files.push_back(vantrel::path_from_qstring(arg));
#else
    for (int k = 1; k < argc; ++k)
        files.push_back(vantrel::path_from_arg(argv[k]));
#endif
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    // CoolProp readies the start-up fluid while Qt starts and the widgets are built; the
    // window's first computation waits for it. A library fluid is built on its own in about
    // 10 ms; the whole library (a fifth of a second) loads only when a fluid needs it.
    std::thread coolprop_loader([] { vantrel::prepare_coolprop(vantrel::DEFAULT_FLUID); });
    JoinOnExit join{coolprop_loader};
    vantrel::GuardedApplication app(argc, argv);
    vantrel::GuardedApplication::setApplicationName(QStringLiteral("Vantrel"));
    try {
        vantrel::MainApp window(std::make_shared<vantrel::QtDialogs>());
        vantrel::GuardedApplication::set_reporter([&window](const QString& why) {
            window.dialogs().error(&window, QStringLiteral("Error"), why);
        });
        // On a screen smaller than the window's own size (a 1366 x 768 laptop) it fits the
        // screen; the left area then scrolls vertically.
        if (const QScreen* screen = window.screen())
            window.resize(window.size().boundedTo(screen->availableGeometry().size()));
        window.show();
        window.open_from_command_line(command_line_files(argc, argv));
        const int status = vantrel::GuardedApplication::exec();
        vantrel::GuardedApplication::set_reporter(nullptr);
        return status;
    } catch (const std::exception& e) {
        // The start-up computation failed after showing why; there is no window to run.
        std::fprintf(stderr, "vantrel: %s\n", e.what());
        return 1;
    }
}
