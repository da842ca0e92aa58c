/*
 * Stands in for the user in tests: each dialog method appends a DialogCall through record(), and
 * the questions then pass that entry and their own queue to take(), which pops the oldest answer
 * or falls back to the cancelling one. The call list and the queues are the only state, so answers
 * have to be queued before the code under test asks. expect_all_answered() compares both sides at
 * the end.
 */
#include "tests/support/scripted_dialogs.h"

#include <string>

#include <gtest/gtest.h>

#include "ui/qt_dialogs.h"

namespace vantrel {

namespace {

// Takes the next queued answer, or marks the call unanswered and gives `cancel`.
template <typename T>
T take(std::deque<T>& queue, DialogCall& call, const T& cancel) {
    // `call` refers to the entry inside calls_, so the mark stays in the record for
    // expect_all_answered(). A queued nullopt does not get here: it is a scripted cancel and
    // counts as answered.
    if (queue.empty()) {
        call.answered = false;
        return cancel;
    }
    // Copied before pop_front(), which destroys the element that front() refers to.
    const T answer = queue.front();
    queue.pop_front();
    return answer;
}

}  // namespace

std::vector<DialogCall> ScriptedDialogs::calls_of(const QString& kind) const {
    // Returns copies, so the result stays valid when further dialogs are recorded.
    std::vector<DialogCall> out;
    for (const DialogCall& c : calls_)
        if (c.kind == kind) out.push_back(c);
    return out;
}

const DialogCall& ScriptedDialogs::last() const {
    // Static because a reference to it is returned and has to outlive this call.
    static const DialogCall none;
    if (calls_.empty()) {
        ADD_FAILURE() << "no dialog was shown";
        return none;
    }
    return calls_.back();
}

void ScriptedDialogs::clear() {
    calls_.clear();
    yes_no_.clear();
    answers_.clear();
    opens_.clear();
    saves_.clear();
    strings_.clear();
    colors_.clear();
}

void ScriptedDialogs::expect_all_answered() const {
    // Gathers the problems into one text and raises one failure at most, which lets a test expect
    // that failure with EXPECT_NONFATAL_FAILURE.
    std::string problems;
    for (const DialogCall& c : calls_)
        if (!c.answered)
            problems += "unexpected " + c.kind.toStdString() + " \"" + c.title.toStdString() +
                        "\": " + c.text.toStdString() + "\n";
    const auto left = [&problems](const char* kind, std::size_t n) {
        if (n != 0)
            problems += std::to_string(n) + " queued " + kind + " answer(s) never asked for\n";
    };
    left("yes/no", yes_no_.size());
    left("yes/no/cancel", answers_.size());
    left("open file", opens_.size());
    left("save file", saves_.size());
    left("string", strings_.size());
    left("colour", colors_.size());
    if (!problems.empty()) ADD_FAILURE() << "dialogs not as scripted:\n" << problems;
}

// The reference returned points into the calls_ vector and is good only until the next record() or
// clear(), since push_back may move the elements. Callers use it at once.
DialogCall& ScriptedDialogs::record(const char* kind, const QString& title, const QString& text) {
    DialogCall call;
    call.kind = QString::fromLatin1(kind);
    call.title = title;
    call.text = text;
    calls_.push_back(std::move(call));
    return calls_.back();
}

// Messages need no answer, so the entry keeps its default answered = true.
void ScriptedDialogs::info(QWidget*, const QString& title, const QString& text) {
    record("info", title, text);
}

void ScriptedDialogs::warning(QWidget*, const QString& title, const QString& text) {
    record("warning", title, text);
}

void ScriptedDialogs::error(QWidget*, const QString& title, const QString& text) {
    record("error", title, text);
}

bool ScriptedDialogs::ask_yes_no(QWidget*, const QString& title, const QString& text) {
    // record() runs while the arguments are evaluated, so the call is listed even when the queue
    // is empty.
    return take(yes_no_, record("ask_yes_no", title, text), false);
}

Dialogs::Answer ScriptedDialogs::ask_yes_no_cancel(QWidget*, const QString& title,
                                                   const QString& text) {
    return take(answers_, record("ask_yes_no_cancel", title, text), Answer::Cancel);
}

std::optional<QString> ScriptedDialogs::open_file(QWidget*, const QString& title,
                                                  const std::vector<FileFilter>& filters) {
    // The interface passes no message text here, so the entry's text stays empty and the filters
    // are filled in afterwards.
    DialogCall& call = record("open_file", title, QString());
    call.filters = filters;
    return take(opens_, call, std::optional<QString>());
}

std::optional<QString> ScriptedDialogs::save_file(QWidget*, const QString& title,
                                                  const std::vector<FileFilter>& filters,
                                                  const QString& default_extension,
                                                  const QString& initial_name) {
    DialogCall& call = record("save_file", title, QString());
    call.filters = filters;
    call.default_extension = default_extension;
    call.initial_name = initial_name;
    std::optional<QString> path = take(saves_, call, std::optional<QString>());
    // Only a real path gets the extension, "/tmp/out" becoming "/tmp/out.nwk"; a cancel has to
    // stay nullopt. open_file() returns its answer unchanged.
    if (path) *path = with_default_extension(*path, default_extension);
    return path;
}

std::optional<QString> ScriptedDialogs::ask_string(QWidget*, const QString& title,
                                                   const QString& prompt) {
    return take(strings_, record("ask_string", title, prompt), std::optional<QString>());
}

std::optional<QColor> ScriptedDialogs::ask_color(QWidget*, const QString& title,
                                                 const QColor& initial) {
    DialogCall& call = record("ask_color", title, QString());
    call.initial_color = initial;
    return take(colors_, call, std::optional<QColor>());
}

}  // namespace vantrel
