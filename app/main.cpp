#include <QApplication>

#include "app/main_app.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vantrel::MainApp window;
    window.show();
    return QApplication::exec();
}
