// Draws the README's pictures with the program itself, offscreen: the main window with a
// project whose route is sketched in the drawing editor as a user would, the editor with that
// sketch, and the calculations page of the project's PDF report (through pdftoppm).
//   vantrel-screenshots PROJECT.nwk OUTDIR
#include <cstdio>
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/main_app.h"
#include "editor/drawing_editor.h"
#include "ui/dialogs.h"

namespace vantrel {
namespace {

// Answers as a user making the pictures would: the report goes to a chosen file, a text box
// gets its text, nothing else is asked for; any message is written out, so a failure shows.
class ScreenshotDialogs : public Dialogs {
  public:
    QString report_path;
    QString text_box;

    void info(QWidget*, const QString&, const QString&) override {}
    void warning(QWidget*, const QString& title, const QString& text) override { say(title, text); }
    void error(QWidget*, const QString& title, const QString& text) override { say(title, text); }
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return true; }
    Answer ask_yes_no_cancel(QWidget*, const QString&, const QString&) override {
        return Answer::No;
    }
    std::optional<QString> open_file(QWidget*, const QString&,
                                     const std::vector<FileFilter>&) override {
        return std::nullopt;
    }
    std::optional<QString> save_file(QWidget*, const QString&, const std::vector<FileFilter>&,
                                     const QString&, const QString&) override {
        return report_path;
    }
    std::optional<QString> ask_string(QWidget*, const QString&, const QString&) override {
        return text_box;
    }
    std::optional<QColor> ask_color(QWidget*, const QString&, const QColor&) override {
        return std::nullopt;
    }
    bool failed = false;

  private:
    void say(const QString& title, const QString& text) {
        std::fprintf(stderr, "vantrel-screenshots: %s: %s\n", qUtf8Printable(title),
                     qUtf8Printable(text));
        failed = true;
    }
};

void settle() {
    for (int k = 0; k < 5; ++k)
        QCoreApplication::processEvents();
}

bool save(QWidget& widget, const QString& path) {
    const bool ok = widget.grab().save(path, "PNG", 9);
    if (!ok) std::fprintf(stderr, "vantrel-screenshots: cannot write %s\n", qUtf8Printable(path));
    return ok;
}

// The route of the project, sketched in the editor with the mouse handlers: a riser from the
// pump (node 1) to node 2, a branch to node 3, the riser on to node 4 and a branch to node 5,
// and a text box by the pump.
void sketch_route(DrawingEditor& editor) {
    const QPoint n1(100, 520), n2(100, 330), n3(1000, 330), n4(100, 110), n5(1000, 110);
    editor._set_mode(QStringLiteral("line"));
    for (const auto& [a, b] : {std::pair{n1, n2}, {n2, n3}, {n2, n4}, {n4, n5}}) {
        editor.on_press(a.x(), a.y());
        editor.on_drag(b.x(), b.y());
        editor.on_release(b.x(), b.y());
    }
    editor._set_mode(QStringLiteral("node"));
    for (const QPoint& p : {n1, n2, n3, n4, n5}) {
        editor.on_press(p.x(), p.y());
        editor.on_release(p.x(), p.y());
    }
    editor._set_mode(QStringLiteral("rect"));
    editor.on_press(300, 480);
    editor.on_drag(500, 540);
    editor.on_release(500, 540);
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
    using namespace vantrel;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vantrel-screenshots PROJECT.nwk OUTDIR\n");
        return 2;
    }
    // The font an X11 desktop gives here through fontconfig.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    const std::filesystem::path project(argv[1]);  // the name as given, whatever its bytes
    const QDir out(QString::fromLocal8Bit(argv[2]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "vantrel-screenshots: cannot create %s\n", argv[2]);
        return 1;
    }
    QTemporaryDir work;
    auto dialogs = std::make_shared<ScreenshotDialogs>();
    dialogs->report_path = work.filePath(QStringLiteral("report.pdf"));
    dialogs->text_box = QStringLiteral("Pump room");

    MainApp window(dialogs);
    window.show();
    settle();
    window.open_from_command_line({project});
    settle();

    window.open_editor();
    settle();
    DrawingEditor* editor = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<DrawingEditor*>(w); e && e->isVisible()) editor = e;
    if (!editor) {
        std::fprintf(stderr, "vantrel-screenshots: the drawing editor did not open\n");
        return 1;
    }
    sketch_route(*editor);
    settle();
    bool ok = save(*editor, out.filePath(QStringLiteral("editor.png")));
    editor->_save_and_close();
    settle();
    ok = save(window, out.filePath(QStringLiteral("main_window.png"))) && ok;

    window.save_pdf_report();
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) {
        std::fprintf(stderr, "vantrel-screenshots: pdftoppm (poppler-utils) is needed\n");
        return 1;
    }
    QProcess render;
    render.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                            QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"),
                            QStringLiteral("2"), QStringLiteral("-singlefile"),
                            dialogs->report_path, out.filePath(QStringLiteral("report"))});
    if (!render.waitForFinished(60000) || render.exitStatus() != QProcess::NormalExit ||
        render.exitCode() != 0) {
        std::fprintf(stderr, "vantrel-screenshots: pdftoppm failed: %s\n",
                     render.readAllStandardError().constData());
        ok = false;
    }
    return ok && !dialogs->failed ? 0 : 1;
}
