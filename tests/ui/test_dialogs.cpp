#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/scripted_dialogs.h"
#include "ui/qt_dialogs.h"

namespace vantrel {
namespace {

const std::vector<FileFilter> kProjectFilters = {{"Vantrel files", {"*.nwk"}},
                                                 {"All files", {"*.*"}}};

TEST(FileDialogFilter, OneEntryPerFilterWithItsPatterns) {
    EXPECT_EQ(file_dialog_filter(kProjectFilters), "Vantrel files (*.nwk);;All files (*.*)");
    EXPECT_EQ(file_dialog_filter({{"Drawings", {"*.dxf", "*.DXF"}}}), "Drawings (*.dxf *.DXF)");
}

TEST(DefaultExtension, AppendedOnlyWhenTheNameHasNone) {
    struct Case {
        const char* path;
        const char* extension;
        const char* expected;
    };
    const Case cases[] = {
        {"/tmp/plan", ".nwk", "/tmp/plan.nwk"},
        {"/tmp/plan", "nwk", "/tmp/plan.nwk"},
        {"/tmp/plan.nwk", ".nwk", "/tmp/plan.nwk"},
        {"/tmp/plan.json", ".nwk", "/tmp/plan.json"},
        {"/tmp/v1.2/plan", ".nwk", "/tmp/v1.2/plan.nwk"},  // a dot in a folder is no extension
        {"/tmp/plan.", ".nwk", "/tmp/plan.nwk"},
        {"/tmp/plan", "", "/tmp/plan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(with_default_extension(c.path, c.extension), c.expected) << c.path;
}

TEST(ScriptedDialogs, RecordsEveryCallAndAnswersFromEachKindsQueue) {
    ScriptedDialogs dialogs;
    dialogs.queue_yes_no(true);
    dialogs.queue_yes_no(false);
    dialogs.queue_answer(Dialogs::Answer::No);
    dialogs.queue_open(QString("/tmp/a.nwk"));
    dialogs.queue_save(QString("/tmp/out"));
    dialogs.queue_string(QString("Pump house"));
    dialogs.queue_color(QColor("#1e90ff"));

    dialogs.warning(nullptr, "Input error", "Choose two different nodes");
    EXPECT_TRUE(dialogs.ask_yes_no(nullptr, "New Project", "Create New Project"));
    EXPECT_FALSE(dialogs.ask_yes_no(nullptr, "New Project", "Create New Project"));
    EXPECT_EQ(dialogs.ask_yes_no_cancel(nullptr, "Save changes?", "Save?"), Dialogs::Answer::No);
    EXPECT_EQ(dialogs.open_file(nullptr, "Open", kProjectFilters), "/tmp/a.nwk");
    // The save dialog's answer gets the default extension, as the real one does.
    EXPECT_EQ(dialogs.save_file(nullptr, "Save", kProjectFilters, ".nwk", "plan.nwk"),
              "/tmp/out.nwk");
    EXPECT_EQ(dialogs.ask_string(nullptr, "Text", "Enter text:"), "Pump house");
    EXPECT_EQ(dialogs.ask_color(nullptr, "Colour", Qt::black), QColor("#1e90ff"));
    dialogs.expect_all_answered();

    ASSERT_EQ(dialogs.calls().size(), 8u);
    EXPECT_EQ(dialogs.calls()[0].kind, "warning");
    EXPECT_EQ(dialogs.calls()[0].text, "Choose two different nodes");
    EXPECT_EQ(dialogs.calls_of("ask_yes_no").size(), 2u);
    const DialogCall save = dialogs.calls_of("save_file").at(0);
    EXPECT_EQ(save.title, "Save");
    EXPECT_EQ(save.default_extension, ".nwk");
    EXPECT_EQ(save.initial_name, "plan.nwk");
    ASSERT_EQ(save.filters.size(), 2u);
    EXPECT_EQ(save.filters[0].patterns, QStringList{"*.nwk"});
    EXPECT_EQ(dialogs.calls_of("ask_string").at(0).text, "Enter text:");
    EXPECT_EQ(dialogs.last().kind, "ask_color");
    EXPECT_EQ(dialogs.last().initial_color, QColor(Qt::black));
}

TEST(ScriptedDialogs, AnUnexpectedQuestionIsCancelledAndReported) {
    ScriptedDialogs dialogs;
    EXPECT_FALSE(dialogs.ask_yes_no(nullptr, "New Project", "Create New Project"));
    EXPECT_EQ(dialogs.ask_yes_no_cancel(nullptr, "Save changes?", "Save?"),
              Dialogs::Answer::Cancel);
    EXPECT_EQ(dialogs.save_file(nullptr, "Save", kProjectFilters, ".nwk", ""), std::nullopt);
    EXPECT_EQ(dialogs.ask_color(nullptr, "Colour", Qt::red), std::nullopt);
    dialogs.info(nullptr, "Saved", "Saved");  // needs no answer
    EXPECT_NONFATAL_FAILURE(dialogs.expect_all_answered(), "unexpected save_file \"Save\"");

    dialogs.clear();
    dialogs.queue_open(std::nullopt);  // never asked for
    EXPECT_NONFATAL_FAILURE(dialogs.expect_all_answered(), "1 queued open file answer");
}

}  // namespace
}  // namespace vantrel
