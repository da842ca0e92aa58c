#include "app/main_app.h"

#include <QApplication>
#include <QMenuBar>

namespace vantrel {

MainApp::MainApp(QWidget* parent) : QMainWindow(parent) {
    setObjectName("MainApp");
    setWindowTitle("Vantrel");
    resize(1300, 820);
    build_menus();
}

void MainApp::build_menus() {
    QMenu* file = menuBar()->addMenu("File");
    file->addAction("Exit", qApp, &QApplication::quit);
}

}  // namespace vantrel
