/*
 * Checks the window around the calculation: its state at start, the entry rules, menus, keyboard
 * shortcuts, the prompt on closing and the lookup of packaged files. The window tests share the
 * AppTest fixture, whose dialogs record each call and give back answers queued beforehand, so an
 * answer must be queued before the action that asks. The recorded calls then show which prompt
 * came up, and in what number. The path lookup needs no window and runs as a plain test.
 */
#include <QDir>
#include <QLabel>
#include <QMenuBar>

#include "tests/app/app_fixture.h"

namespace vantrel {
namespace {

TEST_F(AppTest, StartsWithTheDefaultProject) {
    EXPECT_EQ(app->windowTitle(), QStringLiteral("Vantrel"));
    EXPECT_EQ(app->size(), QSize(1300, 820));
    // The phase CoolProp reports is named: a state that is steam is never computed silently.
    EXPECT_EQ(label("lbl_props")->text(),
              "ρ=998.207 kg/m³,  μ=0.001002 Pa·s,  ε=0.0015 mm,  phase: liquid");
    EXPECT_EQ(choice("cb_fluid")->text(), "Water");
    EXPECT_EQ(entry("ent_P_kPa")->text(), "101.325");
    EXPECT_EQ(entry("ent_T_C")->text(), "20");
    EXPECT_EQ(entry("ent_P_res_bar")->text(), "0.0");
    EXPECT_EQ(choice("cb_material")->text(), "PVC");
    EXPECT_EQ(entry("ent_eps_header")->text(), "0.0015");
    // The roughness is set by the chosen material, so the entry is disabled and just displays it.
    EXPECT_FALSE(entry("ent_eps_header")->isEnabled());
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(label("lbl_grand_total_p")->text(), "Grand Total P: 0.000 bar");
    EXPECT_EQ(label("lbl_total_dp_fric")->text(), "ΣΔP_fric: 0.0 Pa (0.000 kPa)");
    EXPECT_EQ(named("side_panel")->width(), 380);
    EXPECT_TRUE(dialogs->calls().empty());
    // Widening the window widens the left area only.
    app->resize(1600, 900);
    // The new size reaches the side panel when the layout events are handled, so its width is read
    // after that.
    QCoreApplication::processEvents();
    EXPECT_EQ(named("side_panel")->width(), 380);
}

TEST_F(AppTest, EntriesCarryTheirRulesAndModes) {
    struct Case {
        ValidatedEntry* entry;
        const char* mode;
        bool signed_rule;
    };
    for (const Case& c :
         {Case{entry("ent_P_kPa"), "key", true}, Case{entry("ent_T_C"), "key", true},
          Case{entry("ent_P_res_bar"), "key", false}, Case{entry("ent_eps_header"), "key", true},
          Case{entry("ent_zi"), "all", true}, Case{entry("ent_zj"), "all", true},
          Case{entry("ent_L"), "all", false}, Case{entry("ent_Dmm"), "all", false},
          Case{entry("ent_QLs"), "all", false}}) {
        EXPECT_EQ(c.entry->validate_mode(), c.mode) << c.entry->objectName().toStdString();
        ASSERT_TRUE(c.entry->validator());
        // The arguments stand for typing "-" in front of "1": the resulting text, the inserted
        // part, the text before and the reason. Entries with a signed rule accept it, the others
        // refuse it.
        EXPECT_EQ(c.entry->validator()(QStringLiteral("-1"), QStringLiteral("-"),
                                       QStringLiteral("1"), QStringLiteral("key")),
                  c.signed_rule);
    }
    EXPECT_EQ(entry("ent_fit_short")->validate_mode(), "none");
    // Fitting codes are free text while typing; wrong ones are reported when the segment is
    // stored.
    EXPECT_FALSE(entry("ent_fit_short")->validator());
    // Labels are their entries' buddies, so mnemonics and screen readers find them.
    for (QLabel* label : app->findChildren<QLabel*>()) {
        if (label->text() == "Length, L (m)") {
            EXPECT_EQ(label->buddy(), entry("ent_L"));
        }
    }
}

TEST_F(AppTest, MenusShowTheirAccelerators) {
    QStringList file;
    // Separators are actions too and would otherwise add empty texts to the list.
    for (QAction* a : app->menuBar()->actions().first()->menu()->actions())
        if (!a->isSeparator()) file << a->text();
    // The shortcut is part of the action's text, after a tab character.
    EXPECT_EQ(file.first(), QStringLiteral("New Project\tCtrl+N"));
    EXPECT_TRUE(file.contains(QStringLiteral("Load Project…\tCtrl+O")));
    EXPECT_TRUE(file.contains(QStringLiteral("Save Project…\tCtrl+S")));
    EXPECT_EQ(file.last(), QStringLiteral("Exit"));
    EXPECT_EQ(app->menuBar()->actions().at(1)->text(), QStringLiteral("Edit"));
    EXPECT_EQ(app->menuBar()->actions().at(2)->text(), QStringLiteral("Help"));
}

TEST_F(AppTest, ApplicationWideKeysButNotWithShift) {
    // With Shift held, the same letters must neither open a prompt nor save.
    QTest::keyClick(entry("ent_L"), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(entry("ent_L"), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(dialogs->calls().empty());
    // With No queued, the shortcut gets as far as its prompt and the project stays as it is. The
    // key is sent to an entry, so the shortcut has to work while a field is being edited.
    dialogs->queue_yes_no(false);
    QTest::keyClick(entry("ent_L"), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(dialogs->calls().size(), 1u);
    EXPECT_EQ(dialogs->last().title, QStringLiteral("New Project"));
    EXPECT_EQ(dialogs->last().text, QStringLiteral("Create New Project"));

    // Return in another window of the program (the About window) runs the segment form.
    app->_show_about();
    QWidget* other = app->findChild<QWidget*>(QStringLiteral("about_window"));
    ASSERT_TRUE(other);
    // The window has to be on screen before it can take the key.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other));
    other->activateWindow();
    QTest::keyClick(other, Qt::Key_Return);
    other->close();
    // The empty form refuses to store, and its warning is the second recorded call. That is the
    // proof that Return reached the form from the other window.
    ASSERT_EQ(dialogs->calls().size(), 2u);
    EXPECT_EQ(dialogs->last().title, QStringLiteral("Input error"));
    EXPECT_EQ(dialogs->last().text, QStringLiteral("A  all required values in correct formula"));
}

TEST_F(AppTest, ClosePromptAnswers) {
    // The three answers run from the same open window: Cancel and a Yes that cannot save both keep
    // it open, so No, which closes it, has to come last.
    dialogs->queue_answer(Dialogs::Answer::Cancel);
    EXPECT_FALSE(app->close());
    EXPECT_TRUE(app->isVisible());
    EXPECT_EQ(dialogs->last().kind, QStringLiteral("ask_yes_no_cancel"));
    EXPECT_EQ(dialogs->last().title, QStringLiteral("Save changes?"));
    EXPECT_EQ(dialogs->last().text, QStringLiteral("Save your changes to this file?"));

    // Yes without a drawing: nothing could be saved, so the window stays.
    dialogs->queue_answer(Dialogs::Answer::Yes);
    EXPECT_FALSE(app->close());
    EXPECT_EQ(dialogs->last().title, QStringLiteral("Nothing to save"));
    EXPECT_TRUE(app->isVisible());

    dialogs->queue_answer(Dialogs::Answer::No);
    EXPECT_TRUE(app->close());
    EXPECT_FALSE(app->isVisible());
}

TEST(AssetPath, PackagedFolderElseWorkingDirectory) {
    // The variable belongs to the whole process, so it is removed again before the second half,
    // which also keeps it from reaching later tests.
    qputenv("VANTREL_RESOURCE_DIR", "/opt/vantrel/res");
    EXPECT_EQ(MainApp::asset_path(QStringLiteral("docs/Help.pdf")),
              QStringLiteral("/opt/vantrel/res/docs/Help.pdf"));
    qunsetenv("VANTREL_RESOURCE_DIR");
    // With no folder given, the name is resolved against the current working directory, so the
    // result depends on where the program is started.
    EXPECT_EQ(MainApp::asset_path(QStringLiteral("logo.ico")),
              QDir::current().absoluteFilePath(QStringLiteral("logo.ico")));
}

}  // namespace
}  // namespace vantrel
