/*
 * Covers the two text helpers behind the file dialogs, then the scripted dialogs that other tests
 * can lean on. The helper tests compare plain strings. The scripted ones queue answers, ask
 * questions, and read back both the answers and the recorded calls; since expect_all_answered()
 * reports by raising a test failure, gtest-spi.h is needed to assert that this failure occurs.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/scripted_dialogs.h"
#include "ui/qt_dialogs.h"

namespace vantrel {
namespace {

// Shared by the tests below; the first entry is the one whose pattern is read back from a recorded
// call.
const std::vector<FileFilter> kProjectFilters = {
    {QStringLiteral("Vantrel files"), {QStringLiteral("*.nwk")}},
    {QStringLiteral("All files"), {QStringLiteral("*.*")}}};

// Qt's file dialogs take a single string in which ";;" separates the filters and a space separates
// the patterns inside the parentheses.
TEST(FileDialogFilter, OneEntryPerFilterWithItsPatterns) {
    EXPECT_EQ(file_dialog_filter(kProjectFilters),
              QStringLiteral("Vantrel files (*.nwk);;All files (*.*)"));
    EXPECT_EQ(file_dialog_filter({{QStringLiteral("Drawings"),
                                   {QStringLiteral("*.dxf"), QStringLiteral("*.DXF")}}}),
              QStringLiteral("Drawings (*.dxf *.DXF)"));
}

TEST(DefaultExtension, AppendedOnlyWhenTheNameHasNone) {
    struct Case {
        const char* path;
        const char* extension;
        const char* expected;
    };
    // The extension may be given with or without its dot, and a name ending in a bare dot doesn't
    // get a second one. An extension already there is kept even when it differs: plan.json does
    // not become plan.json.nwk. With no extension to add, the path comes back unchanged.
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
        EXPECT_EQ(with_default_extension(QString::fromUtf8(c.path), QString::fromUtf8(c.extension)),
                  QString::fromUtf8(c.expected))
            << c.path;
}

TEST(ScriptedDialogs, RecordsEveryCallAndAnswersFromEachKindsQueue) {
    ScriptedDialogs dialogs;
    // Two answers of one kind, to show that they are taken oldest first: true for the first
    // question below, false for the second.
    dialogs.queue_yes_no(true);
    dialogs.queue_yes_no(false);
    dialogs.queue_answer(Dialogs::Answer::No);
    dialogs.queue_open(QStringLiteral("/tmp/a.nwk"));
    dialogs.queue_save(QStringLiteral("/tmp/out"));
    dialogs.queue_string(QStringLiteral("Pump house"));
    dialogs.queue_color(QColor("#1e90ff"));

    // A message uses up no answer, but it is still recorded and becomes calls()[0].
    dialogs.warning(nullptr, QStringLiteral("Input error"),
                    QStringLiteral("Choose two different nodes"));
    EXPECT_TRUE(dialogs.ask_yes_no(nullptr, QStringLiteral("New Project"),
                                   QStringLiteral("Create New Project")));
    EXPECT_FALSE(dialogs.ask_yes_no(nullptr, QStringLiteral("New Project"),
                                    QStringLiteral("Create New Project")));
    EXPECT_EQ(dialogs.ask_yes_no_cancel(nullptr, QStringLiteral("Save changes?"),
                                        QStringLiteral("Save?")),
              Dialogs::Answer::No);
    EXPECT_EQ(dialogs.open_file(nullptr, QStringLiteral("Open"), kProjectFilters),
              QStringLiteral("/tmp/a.nwk"));
    // The save dialog's answer gets the default extension, as the real one does.
    EXPECT_EQ(dialogs.save_file(nullptr, QStringLiteral("Save"), kProjectFilters,
                                QStringLiteral(".nwk"), QStringLiteral("plan.nwk")),
              QStringLiteral("/tmp/out.nwk"));
    EXPECT_EQ(dialogs.ask_string(nullptr, QStringLiteral("Text"), QStringLiteral("Enter text:")),
              QStringLiteral("Pump house"));
    EXPECT_EQ(dialogs.ask_color(nullptr, QStringLiteral("Colour"), Qt::black), QColor("#1e90ff"));
    dialogs.expect_all_answered();

    // One warning, two yes/no questions and one call each of the five other kinds. It is an ASSERT
    // because the lines below index into the list.
    ASSERT_EQ(dialogs.calls().size(), 8u);
    EXPECT_EQ(dialogs.calls()[0].kind, QStringLiteral("warning"));
    EXPECT_EQ(dialogs.calls()[0].text, QStringLiteral("Choose two different nodes"));
    EXPECT_EQ(dialogs.calls_of(QStringLiteral("ask_yes_no")).size(), 2u);
    // A copy, because calls_of() returns a temporary vector and a reference into it would dangle
    // after this statement.
    const DialogCall save = dialogs.calls_of(QStringLiteral("save_file")).at(0);
    EXPECT_EQ(save.title, QStringLiteral("Save"));
    EXPECT_EQ(save.default_extension, QStringLiteral(".nwk"));
    // The suggested name is only recorded; the answer above came from the queue.
    EXPECT_EQ(save.initial_name, QStringLiteral("plan.nwk"));
    ASSERT_EQ(save.filters.size(), 2u);
    EXPECT_EQ(save.filters[0].patterns, QStringList{QStringLiteral("*.nwk")});
    EXPECT_EQ(dialogs.calls_of(QStringLiteral("ask_string")).at(0).text,
              QStringLiteral("Enter text:"));
    // The colour question was the latest call, so last() has to give it along with the colour it
    // was offered.
    EXPECT_EQ(dialogs.last().kind, QStringLiteral("ask_color"));
    EXPECT_EQ(dialogs.last().initial_color, QColor(Qt::black));
}

// Asks four questions with empty queues and expects the cancelling answer for each, then checks
// that the omission is reported.
TEST(ScriptedDialogs, AnUnexpectedQuestionIsCancelledAndReported) {
    ScriptedDialogs dialogs;
    EXPECT_FALSE(dialogs.ask_yes_no(nullptr, QStringLiteral("New Project"),
                                    QStringLiteral("Create New Project")));
    EXPECT_EQ(dialogs.ask_yes_no_cancel(nullptr, QStringLiteral("Save changes?"),
                                        QStringLiteral("Save?")),
              Dialogs::Answer::Cancel);
    // The cancel stays nullopt although a default extension was passed.
    EXPECT_EQ(dialogs.save_file(nullptr, QStringLiteral("Save"), kProjectFilters,
                                QStringLiteral(".nwk"), QStringLiteral("")),
              std::nullopt);
    EXPECT_EQ(dialogs.ask_color(nullptr, QStringLiteral("Colour"), Qt::red), std::nullopt);
    dialogs.info(nullptr, QStringLiteral("Saved"), QStringLiteral("Saved"));  // needs no answer
    // The macro accepts exactly one failure containing the given text. The four unanswered
    // questions fit because they are reported together, and the info message is not among them.
    EXPECT_NONFATAL_FAILURE(dialogs.expect_all_answered(), "unexpected save_file \"Save\"");

    // Drops the four unanswered calls, so the next check reports only the leftover answer.
    dialogs.clear();
    // A scripted cancel still takes a place in the queue and is counted as left over.
    dialogs.queue_open(std::nullopt);  // never asked for
    EXPECT_NONFATAL_FAILURE(dialogs.expect_all_answered(), "1 queued open file answer");
}

}  // namespace
}  // namespace vantrel
