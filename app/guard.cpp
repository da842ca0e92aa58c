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
    Record segments;
    NodeElevations node_elevations;
    NodeCenters nodes;
    FittingTables tables;
    std::optional<Record> drawing;
};

ModelSnapshot take(const MainApp& app, Keep keep) {
    ModelSnapshot s{app.segments, app.node_elevations, app.nodes, app.tables, std::nullopt};
    if (keep == Keep::drawing_too) s.drawing = app.current_state;
    return s;
}

void put_back(MainApp& app, ModelSnapshot s) {
    app.segments = std::move(s.segments);
    app.node_elevations = std::move(s.node_elevations);
    app.nodes = std::move(s.nodes);
    app.tables = std::move(s.tables);
    if (s.drawing) app.current_state = std::move(*s.drawing);
    // The views are rebuilt from the restored model; one that cannot be rebuilt stays as it is.
    for (void (MainApp::*view)() :
         {&MainApp::_update_node_lists, &MainApp::_refresh_table, &MainApp::_render_preview}) {
        try {
            (app.*view)();
        } catch (const std::exception&) {
        }
    }
}

}  // namespace

void guarded(MainApp& app, const std::function<void()>& action, Keep keep) {
    ModelSnapshot before = take(app, keep);
    QString why;
    try {
        action();
        return;
    } catch (const std::exception& e) {
        why = QString::fromStdString(e.what());
    } catch (...) {
        why = "unknown failure";
    }
    put_back(app, std::move(before));
    try {
        app.dialogs().error(&app, "Error", why);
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
        why = "unknown failure";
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
