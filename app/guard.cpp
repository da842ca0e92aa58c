#include "app/guard.h"

#include <cstdio>
#include <exception>

#include "app/main_app.h"

namespace vantrel {

namespace {

std::function<void(const QString&)>& reporter() {
    static std::function<void(const QString&)> report;
    return report;
}

struct ModelSnapshot {
    DocumentSnapshot document;
    NodeCenters nodes;
};

}  // namespace

// What a failed action puts back: the document, and the nodes the lists were made of.
struct GuardedState {
    static ModelSnapshot take(MainApp& app, Keep keep);
    static void put_back(MainApp& app, ModelSnapshot s);
};

ModelSnapshot GuardedState::take(MainApp& app, Keep keep) {
    return {app.document().snapshot(keep == Keep::drawing_too), app.nodes_};
}

void GuardedState::put_back(MainApp& app, ModelSnapshot s) {
    // The document puts back the model with no step left for the failed action; the views
    // follow its signals. A view that cannot be rebuilt stays as it is.
    try {
        app.document().restore(std::move(s.document));
    } catch (const std::exception&) {
    }
    app.nodes_ = std::move(s.nodes);
    for (void (MainApp::*view)() : {&MainApp::_update_node_lists, &MainApp::_refresh_table}) {
        try {
            (app.*view)();
        } catch (const std::exception&) {
        }
    }
}

void guarded(MainApp& app, const std::function<void()>& action, Keep keep) {
    ModelSnapshot before = GuardedState::take(app, keep);
    QString why;
    try {
        action();
        return;
    } catch (const std::exception& e) {
        why = QString::fromStdString(e.what());
    } catch (...) {
        why = QStringLiteral("unknown failure");
    }
    GuardedState::put_back(app, std::move(before));
    try {
        app.dialogs().error(&app, QStringLiteral("Error"), why);
    } catch (...) {
    }
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    QString why;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        why = QString::fromStdString(e.what());
    } catch (...) {
        why = QStringLiteral("unknown failure");
    }
    try {
        if (reporter())
            reporter()(why);
        else
            std::fprintf(stderr, "vantrel: %s\n", why.toLocal8Bit().constData());
    } catch (...) {
    }
    return false;
}

void GuardedApplication::set_reporter(std::function<void(const QString&)> report) {
    reporter() = std::move(report);
}

}  // namespace vantrel
