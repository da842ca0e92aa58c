/*
 * Drives the PDF report and the DXF import through the window with scripted dialogs, then checks
 * the messages, the files written and the document. Small DXF files are composed in the tests, so
 * the expected coordinates can be worked out by hand, while one sample file is carried on into the
 * drawing editor. An import either replaces the drawing as a whole or, when it is cancelled,
 * broken or empty, leaves the project as it was. Answers must be queued before the action that
 * asks for them.
 */
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "core/file_io.h"
#include "project/project_file.h"
#include "tests/app/app_fixture.h"

namespace vantrel {
namespace {

// Runs the pdftotext program, where the final "-" sends the text to standard output. The arguments
// go as a list without a shell, so blanks in the path do no harm. If the program is missing or
// takes longer than 60 seconds, the text may be empty or cut short, and the checks on its contents
// then fail.
QString pdf_text(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class ReportAndImportTest : public AppTest {
  protected:
    // Returns the full path, so the call can stand directly inside queue_open.
    QString write(const QString& name, const std::string& text) {
        const QString path = dir.filePath(name);
        save_file_atomic(path.toStdString(), text);
        return path;
    }
    QTemporaryDir dir;
};

// DXF is a sequence of line pairs, a group code and then its value. The entities must end with a
// newline, because the closing "0" is appended directly.
std::string dxf_with(const std::string& entities) {
    return "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

TEST_F(ReportAndImportTest, PdfReportThroughTheDialog) {
    entry("project_name")->tk_insert(0, "Plant");
    // A cancelled dialog comes first: the report must stop after asking, with no message and no
    // error about the empty project.
    dialogs->queue_save(std::nullopt);
    app->save_pdf_report();
    const DialogCall ask = dialogs->last();
    EXPECT_EQ(ask.title, QStringLiteral("Save PDF Report"));
    ASSERT_EQ(ask.filters.size(), 1u);
    EXPECT_EQ(ask.filters[0].label, QStringLiteral("PDF files"));
    EXPECT_EQ(ask.filters[0].patterns, QStringList{QStringLiteral("*.pdf")});
    EXPECT_EQ(ask.default_extension, QStringLiteral(".pdf"));
    EXPECT_EQ(ask.initial_name, QStringLiteral("Vantrel Plant.pdf"));
    EXPECT_EQ(dialogs->calls().size(), 1u);  // cancelled: nothing else

    give_drawing({1, 2});
    store(1, 2, QStringLiteral("10"), QStringLiteral("50"), QStringLiteral("2"), QStringLiteral(""),
          QStringLiteral(""), QStringLiteral("e90x2"));
    dialogs->clear();
    // Given without an extension; the file is looked for below as report.pdf.
    dialogs->queue_save(dir.filePath(QStringLiteral("report")));
    app->save_pdf_report();
    EXPECT_EQ(dialogs->last().title, QStringLiteral("Success"));
    EXPECT_EQ(dialogs->last().text, QStringLiteral("PDF report saved successfully."));
    // Every PDF begins with these five characters, so a text or an empty file would not pass.
    EXPECT_EQ(
        read_file_bytes(dir.filePath(QStringLiteral("report.pdf")).toStdString()).substr(0, 5),
        "%PDF-");
    // The window's report states the fluid, the checks and the route as the CLI's does.
    const QString text = pdf_text(dir.filePath(QStringLiteral("report.pdf")));
    for (const char* part : {"Fluid and Pipe", "Checks", "Route Analysis", "critical path 1 → 2"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;

    // The folder does not exist, so the write fails and the reason follows the fixed start of the
    // message.
    dialogs->queue_save(dir.filePath(QStringLiteral("no/such/folder/r.pdf")));
    app->save_pdf_report();
    EXPECT_EQ(dialogs->last().title, QStringLiteral("Error"));
    EXPECT_TRUE(dialogs->last().text.startsWith(QStringLiteral("Failed to save PDF: ")))
        << dialogs->last().text.toStdString();
}

TEST_F(ReportAndImportTest, DxfImportReplacesTheDrawing) {
    give_drawing({1, 2});
    dialogs->queue_open(std::nullopt);
    app->import_dxf_file();
    EXPECT_EQ(dialogs->last().title, QStringLiteral("Import AutoCAD DXF"));
    ASSERT_EQ(dialogs->last().filters.size(), 2u);
    EXPECT_EQ(dialogs->last().filters[0].label, "DXF files");
    EXPECT_EQ(dialogs->last().filters[0].patterns, QStringList{"*.dxf"});
    EXPECT_EQ(app->nodes().size(), 2u);

    // The section is never closed and there is no end of file marker, so the reader must report an
    // error instead of an empty drawing.
    dialogs->queue_open(write(QStringLiteral("broken.dxf"), "0\nSECTION\n2\nENTITIES\n"));
    app->import_dxf_file();
    EXPECT_EQ(dialogs->last().title, "DXF Error");
    EXPECT_TRUE(dialogs->last().text.startsWith("File Can't be Load:\n"));

    // A well-formed file whose only entity is a POINT, which yields no item. That is told apart
    // from a broken file and likewise keeps the old drawing.
    dialogs->queue_open(write("empty.dxf", dxf_with("0\nPOINT\n8\n0\n10\n1\n20\n2\n")));
    app->import_dxf_file();
    EXPECT_EQ(dialogs->last().title, "Empty");
    EXPECT_EQ(dialogs->last().text, "Didn't find any items to import.");
    EXPECT_EQ(app->nodes().size(), 2u);  // unchanged

    dialogs->queue_open(
        write(QStringLiteral("empty.dxf"), dxf_with("0\nPOINT\n8\n0\n10\n1\n20\n2\n")));
    app->import_dxf_file();
    EXPECT_EQ(dialogs->last().title, QStringLiteral("Empty"));
    EXPECT_EQ(dialogs->last().text, QStringLiteral("Didn't find any items to import."));
    EXPECT_EQ(app->nodes().size(), 2u);  // unchanged

    // One line from (0, 0) to (100, 50): codes 10 and 20 give its start, 11 and 21 its end, and 8
    // the layer.
    dialogs->queue_open(write(QStringLiteral("line.dxf"),
                              dxf_with("0\nLINE\n8\n0\n10\n0\n20\n0\n11\n100\n21\n50\n")));
    app->import_dxf_file();
    EXPECT_EQ(dialogs->last().title, QStringLiteral("Imported"));
    EXPECT_EQ(dialogs->last().text, QStringLiteral("imported 1 item."));
    const Record items = app->document().state().drawing_state.to_record()["items"];
    ASSERT_EQ(items.size(), 1u);
    // The scale is 11.2, so x runs from 20 to 20 + 100 x 11.2 = 1140. DXF y points up and canvas y
    // down, so y = 0 lands at 580 and y = 50 at 580 - 560 = 20.
    EXPECT_EQ(items[0]["coords"], Record({20.0, 580.0, 1140.0, 20.0}));
    EXPECT_EQ(items[0]["fill"], "#111");
    // The old nodes go with the old drawing, and the list of start nodes is emptied with them.
    EXPECT_TRUE(app->nodes().empty());
    EXPECT_EQ(choice("cb_start")->count(), 0);
}

// A long import runs on a worker thread behind a modal progress dialog and touches the project
// only once it has finished: Cancel leaves it exactly as it was. A short one shows no dialog.
TEST_F(ReportAndImportTest, DxfImportBehindItsProgressDialog) {
    give_drawing({1, 2});
    store(1, 2, "10", "50", "2", "", "", "e90x2");
    std::string entities;
    // Enough lines to keep the import busy until the progress dialog can appear.
    for (int k = 0; k < 60000; ++k)
        entities += "0\nLINE\n8\n0\n10\n" + std::to_string(k) + "\n20\n0\n11\n1\n21\n" +
                    std::to_string(k % 97) + "\n";
    const QString big = write("big.dxf", dxf_with(entities));
    // Saves through the dialog and returns the bytes, which makes the whole project comparable.
    // Each use also adds dialog calls, so counts have to be checked before it is called again.
    const auto saved = [&](const QString& name) {
        dialogs->queue_save(dir.filePath(name));
        app->save_json_to_file();
        return read_file_bytes(dir.filePath(name).toStdString());
    };
    const std::string before = saved("before.nwk");
    // An import that was cancelled must not leave an undo step behind either.
    const int steps = app->document().undo_stack().count();
    int drawing_signals = 0;
    QObject::connect(&app->document(), &ProjectDocument::drawingChanged,
                     [&] { ++drawing_signals; });

    // Finds the progress dialog while the import runs, and cancels it when asked.
    struct Watch {
        bool seen = false, modal = false, cancel = false;
    } watch;
    QTimer poll;
    poll.setInterval(1);
    // import_dxf_file blocks the test, so this can run only from the event loop that turns inside
    // the import while it waits.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* progress = app->findChild<QProgressDialog*>();
        // The dialog may exist before its delay has passed; only a visible one counts as seen.
        if (!progress || !progress->isVisible()) return;
        watch.seen = true;
        watch.modal = progress->isModal();
        if (watch.cancel) progress->findChild<QPushButton*>()->click();  // as the user does
    });
    poll.start();

    // The shortest delay, so that the dialog appears during the long import.
    app->dxf_progress_delay_ms = 1;
    watch.cancel = true;
    dialogs->clear();
    dialogs->queue_open(big);
    app->import_dxf_file();
    EXPECT_TRUE(watch.seen);
    EXPECT_TRUE(watch.modal);
    EXPECT_EQ(dialogs->calls().size(), 1u);  // the open dialog only: no "Imported"
    EXPECT_EQ(drawing_signals, 0);
    EXPECT_EQ(app->document().undo_stack().count(), steps);
    EXPECT_EQ(app->nodes().size(), 2u);
    EXPECT_TRUE(saved("cancelled.nwk") == before);

    // Also sets cancel back to false, so the same file is now imported to its end.
    watch = {};
    dialogs->queue_open(big);
    app->import_dxf_file();
    EXPECT_EQ(dialogs->last().text, "imported 60000 item.");
    // One signal for all 60000 lines: the drawing is replaced in a single change, not item by
    // item.
    EXPECT_EQ(drawing_signals, 1);
    EXPECT_TRUE(app->nodes().empty());

    watch = {};
    // One line is imported well within half a second, so the dialog must never become visible.
    app->dxf_progress_delay_ms = 500;
    dialogs->queue_open(
        write("line.dxf", dxf_with("0\nLINE\n8\n0\n10\n0\n20\n0\n11\n100\n21\n50\n")));
    app->import_dxf_file();
    EXPECT_FALSE(watch.seen);
    EXPECT_EQ(dialogs->last().text, "imported 1 item.");
    // No dialog object may be left under the window, from this import or from the two before it.
    EXPECT_EQ(app->findChild<QProgressDialog*>(), nullptr);
}

}  // namespace
}  // namespace vantrel

#include "editor/drawing_editor.h"

namespace vantrel {
namespace {

// A real CAD file imported and opened in the editor; with VANTREL_SCREENSHOT_DIR set the
// editor is saved as a picture for a person to look at.
TEST_F(ReportAndImportTest, RealSampleOpensInTheEditor) {
    dialogs->queue_open(QStringLiteral(VANTREL_TEST_DATA "/dxf/skymakerolof-dxf__entities.dxf"));
    app->import_dxf_file();
    // Stops here if the import failed, since everything below works on the imported drawing.
    ASSERT_EQ(dialogs->last().title, QStringLiteral("Imported"));
    const size_t count = app->document().state().drawing_state.size();
    EXPECT_GT(count, 10u);
    app->open_editor();
    DrawingEditor* editor = nullptr;
    // The editor is a window of its own, so it is searched for among the top-level widgets; hidden
    // ones are passed over.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<DrawingEditor*>(w); e && e->isVisible()) editor = e;
    ASSERT_TRUE(editor);
    // The editor must hold as many items as the document: none dropped on opening and none added.
    EXPECT_EQ(editor->export_state()["items"].size(), count);
    // Lets pending events run, so that the window is laid out before the picture is taken.
    QTest::qWait(20);
    if (const QString shots = qEnvironmentVariable("VANTREL_SCREENSHOT_DIR"); !shots.isEmpty())
        editor->grab().save(shots + QStringLiteral("/editor_dxf.png"));
    editor->_cancel();
}

}  // namespace
}  // namespace vantrel
