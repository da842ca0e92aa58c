#include <cstdio>

#include <QApplication>

#include "app/main_app.h"
#include "ui/qt_dialogs.h"

int main(int argc, char** argv) {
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
