// The window with a big DXF drawing, one job per process so that its peak memory is its own:
//
//   vantrel_bench_window_dxf import IN.dxf     File > Import DXF File… from the click
//   vantrel_bench_window_dxf worker IN.dxf     the import's worker alone (file to drawing state)
//   vantrel_bench_window_dxf open IN.nwk       loading the project file an import made
//   vantrel_bench_window_dxf editor IN.nwk     the load, then the drawing editor opening it
//   vantrel_bench_window_dxf import-editor IN.dxf   the import, then the editor opening it
//
// With VANTREL_SCREENSHOT_DIR set, the main window and the editor are saved there as PNG
// (preview.png, editor.png) once the job is done.
//
// Prints "<job> <seconds> s, peak <MB> MB" (wall time of the job; peak resident memory of the
// whole process, getrusage). Offscreen; the dialogs answer themselves.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <QApplication>

#include "app/main_app.h"
#include "bench/silent_dialogs.h"
#include "core/file_io.h"
#include "dxf/import_job.h"
#include "editor/drawing_editor.h"

namespace vantrel {
namespace {

class OpenThis : public SilentDialogs {
  public:
    explicit OpenThis(QString path) : path_(std::move(path)) {}
    std::optional<QString> open_file(QWidget*, const QString&,
                                     const std::vector<FileFilter>&) override {
        return path_;
    }

  private:
    QString path_;
};

double peak_mb() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return static_cast<double>(use.ru_maxrss) / 1024.0;
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
    using namespace vantrel;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s import|worker|open|editor|import-editor FILE\n", argv[0]);
        return 2;
    }
    const std::string job = argv[1];
    const QString file = QString::fromLocal8Bit(argv[2]);
    MainApp app(std::make_shared<OpenThis>(file));
    app.show();
    QApplication::processEvents();
    const double before = peak_mb();
    const auto start = std::chrono::steady_clock::now();
    double open_s = 0;
    if (job == "import" || job == "import-editor") {
        app.import_dxf_file();
        if (job == "import-editor") {
            open_s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            app.open_editor();
        }
    } else if (job == "worker") {
        const std::atomic<bool> cancel{false};
        const auto outcome = dxf::run_dxf_import(argv[2], dxf::DxfImportOptions{}, cancel);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("worker %.2f s, peak %.0f MB, %zu items\n", s, peak_mb(), outcome.count);
        std::fflush(stdout);
        std::_Exit(0);
    } else {
        app.load_json_from_file(vantrel::path_from_qstring(file));
        if (job == "editor") {
            open_s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            app.open_editor();
        }
    }
    QApplication::processEvents();
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto items = app.document().state().drawing_state.size();
    if (const QString dir = qEnvironmentVariable("VANTREL_SCREENSHOT_DIR"); !dir.isEmpty()) {
        app.grab().save(dir + QStringLiteral("/preview.png"));
        if (auto* editor = app.findChild<DrawingEditor*>())
            editor->grab().save(dir + QStringLiteral("/editor.png"));
    }
    std::printf("%s %.2f s (editor %.2f s), peak %.0f MB (%.0f MB before), %zu items\n",
                job.c_str(), s, s - open_s, peak_mb(), before, items);
    std::fflush(stdout);
    std::_Exit(0);  // the views' teardown is not part of the job
}
