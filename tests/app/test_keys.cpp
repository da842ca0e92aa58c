/*
 * Checks which window a shortcut acts on: the main window, a spin box, a file dialog, a popup list
 * or the drawing editor. The form stays empty, so an attempt to store a segment shows up as a
 * warning that can be counted. In the editor test the answers to coming questions are queued
 * before each key, because the dialogs are answered while the key is being handled.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QStringListModel>
#include <QTemporaryDir>

#include "editor/drawing_editor.h"
#include "tests/app/app_fixture.h"

namespace vantrel {
namespace {

class KeysTest : public AppTest {
  protected:
    // The count runs from the start of the test, so an unchanged number means that the last key
    // stored nothing.
    int stores() const {
        // An empty form answers every store with this warning.
        int n = 0;
        for (const DialogCall& c : dialogs->calls())
            n += c.title == QStringLiteral("Input error");
        return n;
    }
    DrawingEditor* editor() {
        app->open_editor();
        // Visibility tells the editor just opened from a closed one that Qt may not have deleted
        // yet.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<DrawingEditor*>(w); e && e->isVisible()) return e;
        return nullptr;
    }
};

TEST_F(KeysTest, ReturnAndKeypadEnterStoreFromTheMainWindowButNotFromASpinBox) {
    QTest::keyClick(entry("ent_L"), Qt::Key_Return);
    EXPECT_EQ(stores(), 1);
    QTest::keyClick(entry("ent_L"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(stores(), 2);
    // With Shift added this is no longer the New Project shortcut, so no question may appear.
    QTest::keyClick(entry("ent_L"), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(dialogs->calls_of("ask_yes_no").empty());
    auto* spin = app->findChild<QSpinBox*>("overlay_preview_size");
    spin->setFocus();
    // The key goes to the line edit inside the spin box, which is where a user's typing arrives.
    QTest::keyClick(spin->findChild<QLineEdit*>(), Qt::Key_Return);
    EXPECT_EQ(stores(), 2);
}

TEST_F(KeysTest, ReturnActsInAnOpenFileDialogNotBehindIt) {
    QFileDialog dialog(app.get(), QStringLiteral("Open File"));
    // A native dialog has no Qt child widgets, and the name field could not be found in it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_O})
        QTest::keyClick(name, key, key == Qt::Key_O ? Qt::ControlModifier : Qt::KeypadModifier);
    EXPECT_EQ(stores(), 0);
    EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(KeysTest, ReturnActsInAnOpenPopupList) {
    QLineEdit path(app.get());
    auto* completer = new QCompleter(
        new QStringListModel({QStringLiteral("alpha.nwk"), QStringLiteral("alps.nwk")}, &path),
        &path);
    path.setCompleter(completer);
    path.show();
    path.setFocus();
    completer->complete();
    if (!QApplication::activePopupWidget())
        GTEST_SKIP() << "this platform shows no popup (run under xvfb-run for the real one)";
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    EXPECT_EQ(stores(), 0);
}

TEST_F(KeysTest, KeysActFromTheDrawingEditor) {
    QTemporaryDir no_resources;
    qputenv("VANTREL_RESOURCE_DIR", no_resources.path().toUtf8());
    // Becomes null once the editor is deleted, so the checks below can tell a closed editor
    // without touching freed memory.
    QPointer<DrawingEditor> e = editor();
    ASSERT_TRUE(e);
    QTest::keyClick(e->canvas, Qt::Key_Return);
    EXPECT_EQ(stores(), 1);
    QTest::keyClick(e->canvas, Qt::Key_F1);
    EXPECT_EQ(dialogs->last().title, QStringLiteral("Help"));  // the manual was looked for
    qunsetenv("VANTREL_RESOURCE_DIR");

    // Unsaved lines: Save asks to hand them over first; No saves nothing.
    e->_create_node(100, 100);
    dialogs->queue_yes_no(false);
    QTest::keyClick(e->canvas, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dialogs->last().kind, QStringLiteral("ask_yes_no"));
    EXPECT_TRUE(e);
    // Yes hands the drawing over, closes the editor and saves.
    dialogs->queue_yes_no(true);
    // An empty answer cancels the file dialog. The drawing has been handed over by then, so the
    // node count below is 1 although no file was chosen.
    dialogs->queue_save(std::nullopt);
    QTest::keyClick(e->canvas, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dialogs->last().kind, "save_file");
    EXPECT_EQ(app->nodes().size(), 1u);

    // New Project with unsaved lines asks first; No keeps the editor and the project.
    e = editor();
    ASSERT_TRUE(e);
    e->_create_node(300, 100);
    dialogs->queue_yes_no(false);
    QTest::keyClick(e->canvas, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(e && e->isVisible());
    EXPECT_EQ(app->nodes().size(), 1u);
    dialogs->queue_yes_no(true);  // discard the editor's work
    dialogs->queue_yes_no(true);  // "Create New Project"
    QTest::keyClick(e->canvas, Qt::Key_N, Qt::ControlModifier);
    QCoreApplication::processEvents();
    // Accepts an editor that is deleted as well as one that is merely hidden.
    EXPECT_FALSE(e && e->isVisible());
    EXPECT_TRUE(app->nodes().empty());
    EXPECT_EQ(dialogs->last().title, "New");
}

}  // namespace
}  // namespace vantrel
