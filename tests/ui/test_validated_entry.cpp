/*
 * Drives ValidatedEntry, a QLineEdit-based field, with synthetic key, clipboard, input-method,
 * drop and focus events and checks its text, cursor, selection and undo history afterwards. An
 * edit is offered to the installed validator as four strings: the text it would produce, the
 * changed piece, an action code and a reason. The cases use either the two numeric rules or a
 * recorder that logs these calls and gives a fixed answer. They share the system clipboard, so a
 * case that pastes sets it first. The focus and shortcut cases need a window that can become
 * active.
 */
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "ui/validated_entry.h"

namespace vantrel {
namespace {

// The signed rule also takes positive numbers: "12.5" passes in both kinds of entry, while "-"
// passes only when is_signed is true. In the default mode "key" edits are judged but focus changes
// are not reported.
std::unique_ptr<ValidatedEntry> numeric_entry(bool is_signed,
                                              const QString& mode = QStringLiteral("key")) {
    auto entry = std::make_unique<ValidatedEntry>();
    entry->set_validator(is_signed ? only_negative_numbers : only_numbers);
    entry->set_validate_mode(mode);
    return entry;
}

// Overwrites the application's clipboard and leaves the text there, so a test that cares about
// earlier clipboard content must set it again.
void paste(ValidatedEntry& entry, const QString& clip) {
    QGuiApplication::clipboard()->setText(clip);
    QTest::keyClick(&entry, Qt::Key_V, Qt::ControlModifier);
}

// The action is looked up by object name, so the names "cut", "paste", "delete" and "redo" are
// part of what the tests rely on. The menu belongs to the caller of create_context_menu and dies
// at the end of this helper. A failed ASSERT returns from this helper only; the calling test runs
// on, though it is marked as failed.
void trigger_menu_action(ValidatedEntry& entry, const char* name) {
    std::unique_ptr<QMenu> menu(entry.create_context_menu());
    QAction* action = menu->findChild<QAction*>(QString::fromUtf8(name));
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
}

// Preedit is text still being composed, commit is text to be inserted now; an empty string means
// there is none of that kind. sendEvent delivers synchronously and takes no ownership, which is
// why the event can live on the stack.
void commit_input(ValidatedEntry& entry, const QString& preedit, const QString& commit) {
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit);
    QCoreApplication::sendEvent(&entry, &event);
}

// One validator call, with the fields in the order of the validator's parameters. The defaulted
// comparison lets whole call logs be compared with a single EXPECT_EQ.
struct Call {
    QString proposed, change, action, reason;
    bool operator==(const Call&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Call; otherwise a mismatch would print raw bytes instead of the four strings.
void PrintTo(const Call& c, std::ostream* os) {
    *os << "(" << c.proposed.toStdString() << ", " << c.change.toStdString() << ", "
        << c.action.toStdString() << ", " << c.reason.toStdString() << ")";
}

// A validator that records every call and answers `verdict`.
EntryValidator recorder(std::vector<Call>& calls, const bool& verdict) {
    // Both captures are references: the vector and the bool must outlive the last validator call.
    // Pass a named variable as the verdict, because a literal would bind to a temporary that is
    // gone before the first edit.
    return
        [&calls, &verdict](const QString& p, const QString& c, const QString& a, const QString& r) {
            calls.push_back({p, c, a, r});
            return verdict;
        };
}

// Calls the rules directly, without a widget. The action is "1" for an insertion, "0" for a
// deletion and "-1" for a focus change; the reason is "key", "focusin" or "focusout".
TEST(NumericRules, OnlyEditsByKeyThatInsertAreJudged) {
    for (auto rule : {only_negative_numbers, only_numbers}) {
        // Focus changes and deletions pass whatever the text; the empty text passes.
        EXPECT_TRUE(rule(QStringLiteral("1e5 m"), QStringLiteral(""), QStringLiteral("-1"),
                         QStringLiteral("focusin")));
        EXPECT_TRUE(rule(QStringLiteral("1e5 m"), QStringLiteral(""), QStringLiteral("-1"),
                         QStringLiteral("focusout")));
        EXPECT_TRUE(rule(QStringLiteral("+"), QStringLiteral("7"), QStringLiteral("0"),
                         QStringLiteral("key")));
        EXPECT_TRUE(rule(QStringLiteral(""), QStringLiteral("5"), QStringLiteral("0"),
                         QStringLiteral("key")));
        EXPECT_TRUE(rule(QStringLiteral(""), QStringLiteral(""), QStringLiteral("1"),
                         QStringLiteral("key")));
        // The counterpart to the passes above: with action "1" and reason "key" the text itself is
        // examined, and the exponent form is refused by both rules.
        EXPECT_FALSE(rule(QStringLiteral("1e5"), QStringLiteral("e"), QStringLiteral("1"),
                          QStringLiteral("key")));
    }
    // A lone minus is where the two rules part. The signed one must let it through, or "-1.5"
    // could never be typed character by character.
    EXPECT_TRUE(only_negative_numbers(QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("1"),
                                      QStringLiteral("key")));
    EXPECT_FALSE(only_numbers(QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("1"),
                              QStringLiteral("key")));
}

// Each character typed into an empty entry is judged by the text it would make; a refused one
// is dropped and typing goes on.
TEST(NumericEntryTyping, RefusedCharactersAreDroppedOneByOne) {
    // The signed and unsigned results are what remains in the entry after the whole string has
    // been typed, not whether it was accepted.
    struct Case {
        const char* typed;
        const char* signed_result;
        const char* unsigned_result;
    };
    // In "1.2.3" the second point would make "1.2.", which is refused, and the 3 then lands behind
    // "1.2" to give "1.23". In "+1" the plus is judged while it stands alone, so both entries drop
    // it and keep "1".
    const Case cases[] = {
        {"12.5", "12.5", "12.5"},
        {"-", "-", ""},
        {".", ".", "."},
        {"-.", "-.", "."},
        {"-.5", "-.5", ".5"},
        {"-1.5", "-1.5", "1.5"},
        {"+", "", ""},
        {"+1", "1", "1"},
        {"12.", "12.", "12."},
        {"1.2.3", "1.23", "1.23"},
        {"--1", "-1", "1"},
        {"1-", "1", "1"},
        {"1e5", "15", "15"},
        {"1,5", "15", "15"},
        {" 1", "1", "1"},
        {"1 ", "1", "1"},
        {"2.5 m", "2.5", "2.5"},
        {"e", "", ""},
    };
    // Fresh entries for each row, since text left from one row would change what the next row's
    // characters are judged against.
    for (const Case& c : cases) {
        auto signed_entry = numeric_entry(true);
        auto unsigned_entry = numeric_entry(false);
        QTest::keyClicks(signed_entry.get(), QString::fromUtf8(c.typed));
        QTest::keyClicks(unsigned_entry.get(), QString::fromUtf8(c.typed));
        EXPECT_EQ(signed_entry->text(), QString::fromUtf8(c.signed_result))
            << "signed, typed '" << c.typed << "'";
        EXPECT_EQ(unsigned_entry->text(), QString::fromUtf8(c.unsigned_result))
            << "unsigned, typed '" << c.typed << "'";
    }
}

// A paste is one insertion, so a bad character rejects the whole clip instead of being dropped
// from it: "1e5" typed leaves "15", but pasted it leaves nothing.
TEST(NumericEntryPaste, PastedTextIsJudgedAsAWhole) {
    struct Case {
        const char* clip;
        bool signed_ok;
        bool unsigned_ok;
    };
    // "+1" is fine for the unsigned entry here although typing it loses the plus, because the rule
    // sees the digit together with the sign. The signed entry refuses a leading plus in either
    // case.
    const Case cases[] = {
        {"12.5", true, true},  {"12.5 m", false, false}, {"-1.5", true, false},
        {"-.5", true, false},  {"-", true, false},       {"-.", true, false},
        {".", true, true},     {".5", true, true},       {"12.", true, true},
        {"+1", false, true},   {"+.5", false, true},     {"+7.", false, true},
        {"+", false, false},   {"+.", false, false},     {"1.2.3", false, false},
        {"--1", false, false}, {"1-", false, false},     {"1e5", false, false},
        {"1,5", false, false}, {" 1", false, false},     {"1 ", false, false},
    };
    for (const Case& c : cases) {
        for (bool is_signed : {true, false}) {
            auto entry = numeric_entry(is_signed);
            paste(*entry, QString::fromUtf8(c.clip));
            const bool ok = is_signed ? c.signed_ok : c.unsigned_ok;
            // The entry starts out empty, so a refused paste must leave it empty.
            EXPECT_EQ(entry->text(), ok ? QString::fromUtf8(c.clip) : QString())
                << (is_signed ? "signed" : "unsigned") << ", pasted '" << c.clip << "'";
        }
    }
}

// The rule sees the resulting text, not the clip. With the cursor between 1 and 5 the first point
// proposes "1.5" and passes; the second proposes "1..5" and is refused, leaving the cursor at 2.
TEST(NumericEntryPaste, InsertionInTheMiddleIsJudgedByTheResult) {
    auto entry = numeric_entry(true);
    QTest::keyClicks(entry.get(), QStringLiteral("15"));
    QTest::keyClick(entry.get(), Qt::Key_Left);
    paste(*entry, QStringLiteral("."));
    EXPECT_EQ(entry->text(), QStringLiteral("1.5"));
    EXPECT_EQ(entry->cursorPosition(), 2);
    paste(*entry, QStringLiteral("."));  // a second point
    EXPECT_EQ(entry->text(), QStringLiteral("1.5"));
    EXPECT_EQ(entry->cursorPosition(), 2);
}

// The same plus is refused in an empty entry, where it proposes "+", and accepted in front of the
// 5, where it proposes "+5".
TEST(NumericEntryTyping, PlusGoesOnlyInFrontOfDigitsOfAnUnsignedEntry) {
    auto residual = numeric_entry(false);
    QTest::keyClicks(residual.get(), QStringLiteral("+"));
    EXPECT_EQ(residual->text(), QStringLiteral(""));
    QTest::keyClicks(residual.get(), QStringLiteral("5"));
    QTest::keyClick(residual.get(), Qt::Key_Home);
    QTest::keyClicks(residual.get(), QStringLiteral("+"));
    EXPECT_EQ(residual->text(), QStringLiteral("+5"));
    EXPECT_EQ(residual->cursorPosition(), 1);

    // The signed rule refuses "+5" even with the digit already there.
    auto pressure = numeric_entry(true);
    QTest::keyClicks(pressure.get(), QStringLiteral("5"));
    QTest::keyClick(pressure.get(), Qt::Key_Home);
    QTest::keyClicks(pressure.get(), QStringLiteral("+"));
    EXPECT_EQ(pressure->text(), QStringLiteral("5"));
}

// Judging deletions by the remaining text could trap the user in front of a character that cannot
// be removed, so they pass whatever is left.
TEST(NumericEntryDeletion, DeletionsPassEvenWhenTheRestIsNoNumber) {
    auto residual = numeric_entry(false);
    QTest::keyClicks(residual.get(), QStringLiteral("7"));
    QTest::keyClick(residual.get(), Qt::Key_Home);
    QTest::keyClicks(residual.get(), QStringLiteral("+"));
    QTest::keyClick(residual.get(), Qt::Key_End);
    QTest::keyClick(residual.get(), Qt::Key_Backspace);
    EXPECT_EQ(residual->text(), QStringLiteral("+"));  // the rule would not let this be typed

    // Mode "all" treats deletions the same way: removing the point from ".5" leaves "5".
    auto length = numeric_entry(false, QStringLiteral("all"));
    QTest::keyClicks(length.get(), QStringLiteral(".5"));
    QTest::keyClick(length.get(), Qt::Key_Home);
    QTest::keyClick(length.get(), Qt::Key_Delete);
    EXPECT_EQ(length->text(), QStringLiteral("5"));

    // Deleting a full selection must work with both keys, as it is the usual way to empty a field
    // before typing a new value.
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        auto pressure = numeric_entry(true);
        QTest::keyClicks(pressure.get(), QStringLiteral("-12.5"));
        QTest::keyClick(pressure.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(pressure.get(), key);
        EXPECT_EQ(pressure->text(), QStringLiteral(""));
    }
}

// For an insertion the change is the inserted text, for a deletion the removed text; the proposed
// text is always the whole content after the edit.
TEST(EntryValidatorCalls, CarryProposedTextChangeActionAndReason) {
    ValidatedEntry entry;
    std::vector<Call> calls;
    bool verdict = true;
    entry.set_validator(recorder(calls, verdict));
    entry.set_validate_mode(QStringLiteral("key"));

    // The validator is already installed, so this write by the program is judged too and gives the
    // first expected call.
    entry.tk_insert(0, QStringLiteral("125"));
    // Selects the "2" of "125". Typing over it first proposes "15" with change "2", then "1x5"
    // with change "x".
    entry.setSelection(1, 1);
    QTest::keyClicks(&entry,
                     QStringLiteral("x"));  // over a selection: a deletion, then an insertion
    QTest::keyClick(&entry, Qt::Key_Backspace);
    QTest::keyClick(&entry, Qt::Key_Home);  // moves only: not judged
    paste(entry, QStringLiteral("9"));
    const std::vector<Call> expected = {
        {QStringLiteral("125"), QStringLiteral("125"), QStringLiteral("1"), QStringLiteral("key")},
        {QStringLiteral("15"), QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("key")},
        {QStringLiteral("1x5"), QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("key")},
        {QStringLiteral("15"), QStringLiteral("x"), QStringLiteral("0"), QStringLiteral("key")},
        {QStringLiteral("915"), QStringLiteral("9"), QStringLiteral("1"), QStringLiteral("key")},
    };
    EXPECT_EQ(calls, expected);
}

// Typing over a selection is two separately judged steps. Removing "2." from "12.5" passes and
// leaves "15"; inserting the x would make "1x5" and is refused, but the first step is not taken
// back.
TEST(EntryValidatorCalls, ARefusedInsertionOverASelectionKeepsTheDeletion) {
    auto entry = numeric_entry(true);
    entry->tk_insert(0, QStringLiteral("12.5"));
    entry->setSelection(1, 2);  // "2."
    QTest::keyClicks(entry.get(), QStringLiteral("x"));
    EXPECT_EQ(entry->text(), QStringLiteral("15"));
    EXPECT_EQ(entry->cursorPosition(), 1);
}

// Every way of editing goes through the validator: refused, nothing moves; accepted, the edit
// is the one Qt users expect.
TEST(EntryEditPaths, EachPathIsJudgedAndARefusalLeavesEverythingAsItWas) {
    // One way of editing, run on the text "12 345". Here accepted is the text expected when the
    // validator says yes; the refused outcome is the same for all rows and needs no field.
    struct Path {
        const char* name;
        int selection_start;
        int selection_length;  // 0: just the cursor at selection_start
        std::function<void(ValidatedEntry&)> edit;
        const char* accepted;
    };
    // Captures by value, because the returned closure is stored in the table and runs long after
    // the parameters of this helper are gone.
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [k, m](ValidatedEntry& e) { QTest::keyClick(&e, k, m); };
    };
    // Sets the clipboard right before the edit rather than once up front, since the cut rows in
    // the same table overwrite it.
    const auto with_clip = [](std::function<void(ValidatedEntry&)> f) {
        return [f](ValidatedEntry& e) {
            QGuiApplication::clipboard()->setText(QStringLiteral("9"));
            f(e);
        };
    };
    const auto menu = [](const char* name) {
        return [name](ValidatedEntry& e) { trigger_menu_action(e, name); };
    };
    // Selection 3, 2 covers "34", so replacing it with 9 gives "12 95" and deleting it gives "12
    // 5". The tk_ rows carry the same selection to show that those calls go by their own
    // positions: tk_insert(1, "9") gives "192 345", and tk_delete(0, 1) removes just the first
    // character, the end being exclusive.
    const Path paths[] = {
        {"type over selection", 3, 2,
         [](ValidatedEntry& e) { QTest::keyClicks(&e, QStringLiteral("9")); }, "12 95"},
        {"type at cursor", 2, 0,
         [](ValidatedEntry& e) { QTest::keyClicks(&e, QStringLiteral("9")); }, "129 345"},
        {"Backspace", 3, 0, key(Qt::Key_Backspace), "12345"},
        {"Backspace over selection", 3, 2, key(Qt::Key_Backspace), "12 5"},
        {"Delete", 0, 0, key(Qt::Key_Delete), "2 345"},
        {"Delete over selection", 3, 2, key(Qt::Key_Delete), "12 5"},
        {"Ctrl+Backspace", 6, 0, key(Qt::Key_Backspace, Qt::ControlModifier), "12 "},
        {"Ctrl+Delete", 0, 0, key(Qt::Key_Delete, Qt::ControlModifier), "345"},
        {"Ctrl+X", 3, 2, key(Qt::Key_X, Qt::ControlModifier), "12 5"},
        {"Shift+Delete", 3, 2, key(Qt::Key_Delete, Qt::ShiftModifier), "12 5"},
        {"Ctrl+V", 3, 2, with_clip(key(Qt::Key_V, Qt::ControlModifier)), "12 95"},
        {"Shift+Insert", 3, 2, with_clip(key(Qt::Key_Insert, Qt::ShiftModifier)), "12 95"},
        {"menu cut", 3, 2, menu("cut"), "12 5"},
        {"menu paste", 3, 2, with_clip(menu("paste")), "12 95"},
        {"menu delete", 3, 2, menu("delete"), "12 5"},
        {"input method commit", 3, 2,
         [](ValidatedEntry& e) { commit_input(e, QStringLiteral(""), QStringLiteral("9")); },
         "12 95"},
        {"tk_insert", 3, 2, [](ValidatedEntry& e) { e.tk_insert(1, QStringLiteral("9")); },
         "192 345"},
        {"tk_delete", 3, 2, [](ValidatedEntry& e) { e.tk_delete(0, 1); }, "2 345"},
        {"tk_clear", 3, 2, [](ValidatedEntry& e) { e.tk_clear(); }, ""},
    };
    for (const Path& path : paths) {
        for (bool verdict : {false, true}) {
            SCOPED_TRACE(std::string(path.name) + (verdict ? ", accepted" : ", refused"));
            ValidatedEntry entry;
            // The text is filled in before the recorder is attached; otherwise the refusing run
            // would start with an empty entry and the log would already hold a call.
            entry.tk_insert(0, QStringLiteral("12 345"));
            std::vector<Call> calls;
            entry.set_validator(recorder(calls, verdict));
            entry.set_validate_mode(QStringLiteral("key"));
            // setCursorPosition would drop a selection, so a row uses one or the other.
            if (path.selection_length > 0)
                entry.setSelection(path.selection_start, path.selection_length);
            else
                entry.setCursorPosition(path.selection_start);
            // Read after the selection is made, because setSelection moves the cursor as well:
            // with 3, 2 it ends up at 5.
            const int cursor = entry.cursorPosition();

            path.edit(entry);

            // Without this check, a path that did nothing at all would pass the refused run, and
            // one that bypassed the validator would pass the accepted run.
            EXPECT_FALSE(calls.empty());
            if (verdict) {
                EXPECT_EQ(entry.text(), QString::fromUtf8(path.accepted));
            } else {
                EXPECT_EQ(entry.text(), QStringLiteral("12 345"));
                EXPECT_EQ(entry.cursorPosition(), cursor);
                // QLineEdit reports -1 as the selection start when nothing is selected.
                EXPECT_EQ(entry.selectionStart(),
                          path.selection_length > 0 ? path.selection_start : -1);
                EXPECT_EQ(entry.selectionLength(), path.selection_length);
            }
        }
    }
}

// Copying comes apart from deleting: the validator has a say in the deletion only. The clipboard
// is first set to "old", so finding "12" there proves that the cut wrote it.
TEST(EntryEditPaths, CutPutsTheTextOnTheClipboardEvenWhenTheDeletionIsRefused) {
    ValidatedEntry entry;
    entry.tk_insert(0, QStringLiteral("12.5"));
    entry.set_validator([](auto&&...) { return false; });
    entry.set_validate_mode(QStringLiteral("key"));
    entry.setSelection(0, 2);
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    QTest::keyClick(&entry, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("12"));
    EXPECT_EQ(entry.text(), QStringLiteral("12.5"));
}

// An undo or redo step is judged as the insertion or deletion it amounts to. Here the history ends
// with a Backspace that turned "12" into "2", so undoing it inserts "1" and redoing it deletes "1"
// again.
TEST(EntryEditPaths, UndoAndRedoStepThroughTheUsersEditsJudgedByTheRule) {
    auto entry = numeric_entry(true);
    QTest::keyClicks(entry.get(), "12");
    QTest::keyClick(entry.get(), Qt::Key_Left);
    QTest::keyClick(entry.get(), Qt::Key_Backspace);
    ASSERT_EQ(entry->text(), "2");
    QStringList changed;
    QObject::connect(entry.get(), &QLineEdit::textChanged, [&](const QString& t) { changed << t; });
    QTest::keyClick(entry.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(entry->text(), "12");
    QTest::keyClick(entry.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(entry->text(), "2");
    QTest::keyClick(entry.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(entry.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(entry->text(), "2");
    // One textChanged per step: undo, redo by Ctrl+Shift+Z, undo, redo by Ctrl+Y. An extra entry
    // would mean that an intermediate or rolled-back text had become visible to listeners.
    EXPECT_EQ(changed, (QStringList{"12", "2", "12", "2"}));

    // A step the rule now refuses is not taken, and stays in the history.
    entry->set_validator([](const QString&, const QString& change, const QString& action,
                            const QString&) { return action == "0" || change != "1"; });
    // Drops the four earlier signals so that the emptiness check below covers the refused step
    // alone.
    changed.clear();
    QTest::keyClick(entry.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(entry->text(), "2");
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_TRUE(entry->isUndoAvailable());
    // With the numeric rule back, the same undo goes through, which shows that the refusal did not
    // use up the step.
    entry->set_validator(only_negative_numbers);
    QTest::keyClick(entry.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(entry->text(), "12");

    // Built after the undo, when there is a step to redo.
    std::unique_ptr<QMenu> menu(entry->create_context_menu());
    QAction* redo = menu->findChild<QAction*>("redo");
    ASSERT_NE(redo, nullptr);
    redo->trigger();
    EXPECT_EQ(entry->text(), "2");
}

// Writes through tk_clear and tk_insert must not be undoable by the user: after them the typed
// "12" cannot be brought back with Ctrl+Z.
TEST(EntryEditPaths, TheProgramsEditStartsTheHistoryAfresh) {
    auto entry = numeric_entry(true);
    QTest::keyClicks(entry.get(), "12");
    entry->tk_clear();
    entry->tk_insert(0, "7");
    EXPECT_FALSE(entry->isUndoAvailable());
    // Nothing of the entry's to undo: the key is not taken (it is the window's).
    QKeyEvent override_key(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier);
    // Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it claims the
    // key for the entry; leaving it unaccepted lets a shortcut of the window have it.
    QCoreApplication::sendEvent(entry.get(), &override_key);
    EXPECT_FALSE(override_key.isAccepted());
    QTest::keyClick(entry.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(entry->text(), "7");
    // One typed character gives the entry a step of its own to undo, so from here on it claims the
    // key again.
    QTest::keyClicks(entry.get(), "5");
    QKeyEvent again(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::sendEvent(entry.get(), &again);
    EXPECT_TRUE(again.isAccepted());
}

// Composing text is not part of text() and is not judged; the commit string is judged as one
// insertion. Thus "x" would make "12x" and is refused, while ".5" makes "12.5".
TEST(EntryEditPaths, InputMethodCommitsAreJudgedAndPreeditIsNot) {
    auto entry = numeric_entry(true);
    commit_input(*entry, QStringLiteral("1"),
                 QStringLiteral(""));  // composing: not in the text yet
    EXPECT_EQ(entry->text(), QStringLiteral(""));
    commit_input(*entry, QStringLiteral(""), QStringLiteral("12"));
    EXPECT_EQ(entry->text(), QStringLiteral("12"));
    EXPECT_EQ(entry->cursorPosition(), 2);
    commit_input(*entry, QStringLiteral(""), QStringLiteral("x"));
    EXPECT_EQ(entry->text(), QStringLiteral("12"));
    commit_input(*entry, QStringLiteral(""), QStringLiteral(".5"));
    EXPECT_EQ(entry->text(), QStringLiteral("12.5"));
}

TEST(EntryEditPaths, DropsAreInsertionsAtTheDropPoint) {
    auto entry = numeric_entry(true);
    // A fixed size gives a known height for the drop point; the assertion below confirms that the
    // point maps to position 0, in front of the 5.
    entry->resize(200, 30);
    entry->tk_insert(0, QStringLiteral("5"));
    const QPointF left_edge(1, entry->height() / 2.0);
    ASSERT_EQ(entry->cursorPositionAt(left_edge.toPoint()), 0);
    // The x proposes "x5" and is refused, so the minus still meets "5" and makes "-5". The order
    // matters: the refused drop comes first to show that it leaves no trace.
    for (const char* dropped : {"x", "-"}) {
        QMimeData mime;
        mime.setText(QString::fromUtf8(dropped));
        // Qt hands the drop to the widget that took the drag's entry.
        QDragEnterEvent enter(left_edge.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(entry.get(), &enter);
        // The drag is taken for both texts; the rule is applied at the drop, whose accepted flag
        // then carries the verdict back to the drag source.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(left_edge, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(entry.get(), &drop);
        EXPECT_EQ(drop.isAccepted(), QString::fromUtf8(dropped) == QStringLiteral("-")) << dropped;
    }
    EXPECT_EQ(entry->text(), QStringLiteral("-5"));
}

// The validator here refuses everything, so text that gets in under "none" shows that it was not
// asked. Switching to "key" leaves the existing text alone and blocks the next character.
TEST(EntryModes, NoneOrNoValidatorAcceptsEverything) {
    ValidatedEntry entry;
    entry.set_validator([](auto&&...) { return false; });
    entry.set_validate_mode(QStringLiteral("none"));
    QTest::keyClicks(&entry, QStringLiteral("e90x2, gv"));
    EXPECT_EQ(entry.text(), QStringLiteral("e90x2, gv"));
    entry.set_validate_mode(QStringLiteral("key"));  // applies from the next edit on
    QTest::keyClicks(&entry, QStringLiteral("1"));
    EXPECT_EQ(entry.text(), QStringLiteral("e90x2, gv"));

    // A judging mode without a validator must accept free text, pasted text with a leading blank
    // included.
    for (const char* mode : {"key", "all"}) {
        ValidatedEntry fittings;
        fittings.set_validate_mode(QString::fromUtf8(mode));
        QTest::keyClicks(&fittings, QStringLiteral("e90x2, gv"));
        paste(fittings, QStringLiteral(" 1e-05"));
        EXPECT_EQ(fittings.text(), QStringLiteral("e90x2, gv 1e-05")) << mode;
    }
}

// Mode names are matched exactly, including case. The throw must happen before the stored mode
// changes, which the last check confirms.
TEST(EntryModes, UnknownModeIsRefusedAndTheOldOneKept) {
    ValidatedEntry entry;
    entry.set_validate_mode(QStringLiteral("all"));
    for (const char* bad : {"", "Key", "focus", "keys"})
        EXPECT_THROW(entry.set_validate_mode(QString::fromUtf8(bad)), std::invalid_argument) << bad;
    EXPECT_EQ(entry.validate_mode(), QStringLiteral("all"));
}

// Provides two entries in one active window so that focus can move between them. The layout makes
// the window their parent, so the raw pointers are not deleted here.
class FocusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(entry = new ValidatedEntry);
        layout->addWidget(other = new ValidatedEntry);
        window.show();
        window.activateWindow();
        // Qt delivers focus changes to the widgets only while their window is active. If
        // activation fails, the assertion in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Starting with the focus elsewhere makes the later entry->setFocus() a real change; on a
        // widget that already has the focus it would send no event.
        other->setFocus();
    }

    QWidget window;
    ValidatedEntry* entry = nullptr;
    ValidatedEntry* other = nullptr;
};

// On a focus change the validator gets the current text, an empty change and action "-1". Its
// answer has no effect: the recorder says no, yet the focus moves and the text stays.
TEST_F(FocusTest, FocusChangesAreReportedInModeAllAndNeverRefuse) {
    std::vector<Call> calls;
    const bool verdict = false;
    entry->tk_insert(0, QStringLiteral("+"));  // a text the rule refuses
    entry->set_validator(recorder(calls, verdict));
    entry->set_validate_mode(QStringLiteral("all"));
    entry->setFocus();
    other->setFocus();
    const std::vector<Call> expected = {
        {QStringLiteral("+"), QStringLiteral(""), QStringLiteral("-1"), QStringLiteral("focusin")},
        {QStringLiteral("+"), QStringLiteral(""), QStringLiteral("-1"),
         QStringLiteral("focusout")}};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(entry->text(), QStringLiteral("+"));

    // The same round trip in mode "key" must not reach the validator at all.
    entry->set_validate_mode(QStringLiteral("key"));
    calls.clear();
    entry->setFocus();
    other->setFocus();
    EXPECT_TRUE(calls.empty());
}

TEST_F(FocusTest, FocusInAndOutOfNumericEntriesKeepsAnyText) {
    for (const char* text : {"", ".", "-", "+", "12.5"}) {
        // From the second round on the rule and mode "all" are already in place, and an ordinary
        // insertion of "-" or "+" would be refused. This write skips validation.
        _set_entry_safe(*entry, QString::fromUtf8(text));
        entry->set_validator(only_numbers);
        entry->set_validate_mode(QStringLiteral("all"));
        entry->setFocus();
        other->setFocus();
        EXPECT_EQ(entry->text(), QString::fromUtf8(text));
    }
}

// Measured: an application-wide Return shortcut fires while a ValidatedEntry has the focus;
// the entry does not claim the key, and it never reaches the entry.
TEST(EntryKeys, ReturnReachesAnApplicationWideShortcut) {
    QMainWindow window;
    auto* entry = new ValidatedEntry;
    window.setCentralWidget(entry);
    // Declared after the window, so it is destroyed first and the window, its parent, does not try
    // to delete an object on the stack.
    QShortcut shortcut(QKeySequence(Qt::Key_Return), &window);
    shortcut.setContext(Qt::ApplicationShortcut);
    int fired = 0;
    QObject::connect(&shortcut, &QShortcut::activated, [&fired] { ++fired; });
    QSignalSpy return_pressed(entry, &QLineEdit::returnPressed);
    window.show();
    window.activateWindow();
    // The shortcut is matched against the active window, so the key must not be sent before
    // activation is done.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    entry->setFocus();
    entry->tk_insert(0, QStringLiteral("12"));

    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_EQ(fired, 1);
    // Zero here proves that the shortcut consumed the key; with fired alone, the entry might have
    // handled Return as well.
    EXPECT_EQ(return_pressed.count(), 0);
    EXPECT_EQ(entry->text(), QStringLiteral("12"));
}

// The signal comes for refused and cursor keys too, and a listener reading text() already sees the
// result of that key. Three keys, 5, x and Left, therefore give "5" three times.
TEST(EntryKeys, KeyReleasedFollowsEveryKeyAfterItsEdit) {
    auto entry = numeric_entry(true);
    std::vector<QString> seen;
    QObject::connect(entry.get(), &ValidatedEntry::key_released,
                     [&] { seen.push_back(entry->text()); });
    QTest::keyClicks(entry.get(), QStringLiteral("5x"));  // accepted, refused
    QTest::keyClick(entry.get(), Qt::Key_Left);
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("5"), QStringLiteral("5"),
                                          QStringLiteral("5")}));
    EXPECT_EQ(entry->cursorPosition(), 0);
}

// Disabling blocks the program's writes as well as the user's. The tk_ calls report this by
// returning false rather than throwing, so a caller has to check the result.
TEST(EntryState, DisabledEntryRefusesEveryEditUntilEnabled) {
    auto entry = numeric_entry(true);
    entry->tk_insert(0, QStringLiteral("0.0015"));
    entry->setEnabled(false);
    QTest::keyClicks(entry.get(), QStringLiteral("7"));
    QTest::keyClick(entry.get(), Qt::Key_Backspace);
    EXPECT_FALSE(entry->tk_insert(0, QStringLiteral("1")));
    EXPECT_FALSE(entry->tk_delete(0, 1));
    EXPECT_FALSE(entry->tk_clear());
    trigger_menu_action(*entry, "paste");
    EXPECT_EQ(entry->text(), QStringLiteral("0.0015"));

    entry->setEnabled(true);
    EXPECT_TRUE(entry->tk_clear());
    EXPECT_TRUE(entry->tk_insert(0, QStringLiteral("0.045")));
    EXPECT_EQ(entry->text(), QStringLiteral("0.045"));
}

// A child of a disabled parent is itself disabled in Qt's eyes, but here the write must succeed.
// What blocks the tk_ calls is the entry's own setEnabled(false), not a state inherited from the
// frame.
TEST(EntryState, ADisabledParentDoesNotStopTheProgramsWrites) {
    QWidget frame;
    auto* entry = new ValidatedEntry(&frame);
    frame.setEnabled(false);
    EXPECT_TRUE(entry->tk_insert(0, QStringLiteral("20")));
    EXPECT_EQ(entry->text(), QStringLiteral("20"));
}

// Replacing a value takes a clear and then an insert, judged separately. If the insert is refused,
// the old "7" is already gone and the entry stays empty.
TEST(EntryProgramWrites, AreJudgedLikeTypedText) {
    struct Case {
        bool is_signed;
        const char* value;
        bool accepted;
    };
    // Values in exponent form are refused by both rules because of the e, so a caller must format
    // very small or large numbers without it.
    const Case cases[] = {
        {true, "101.325", true}, {true, "20", true},     {true, "-2.5", true},
        {true, "0.0", true},     {true, "1e-05", false}, {true, "1e+16", false},
        {false, "0.0", true},    {false, "-0.5", false}, {false, "1e-05", false},
    };
    for (const Case& c : cases) {
        auto entry = numeric_entry(c.is_signed);
        entry->tk_insert(0, QStringLiteral("7"));
        EXPECT_TRUE(entry->tk_clear());
        EXPECT_EQ(entry->tk_insert(0, QString::fromUtf8(c.value)), c.accepted) << c.value;
        EXPECT_EQ(entry->text(), c.accepted ? QString::fromUtf8(c.value) : QString()) << c.value;
    }
}

TEST(EntryProgramWrites, InsertKeepsTheCursorOnItsCharacter) {
    ValidatedEntry entry;
    entry.tk_insert(0, QStringLiteral("15"));
    entry.setCursorPosition(1);
    entry.tk_insert(0, QStringLiteral("-"));  // before the cursor: it moves along
    EXPECT_EQ(entry.cursorPosition(), 2);
    entry.tk_insert(3, QStringLiteral("0"));  // after it: it stays
    EXPECT_EQ(entry.text(), QStringLiteral("-150"));
    EXPECT_EQ(entry.cursorPosition(), 2);
    // Removing the minus in front of the cursor pulls it back by one, so it stays between the 1
    // and the 5.
    entry.tk_delete(0, 1);
    EXPECT_EQ(entry.cursorPosition(), 1);
}

// The recorder would refuse any edit, so the new text together with an empty log shows that the
// validator was not consulted. The second write replaces the first instead of adding to it.
TEST(SetEntrySafe, WritesWithoutValidationAndRestoresTheMode) {
    std::vector<Call> calls;
    const bool verdict = false;
    ValidatedEntry entry;
    entry.tk_insert(0, QStringLiteral("3"));
    entry.set_validator(recorder(calls, verdict));
    entry.set_validate_mode(QStringLiteral("all"));
    _set_entry_safe(entry, QStringLiteral("-2.500"));
    EXPECT_EQ(entry.text(), QStringLiteral("-2.500"));
    _set_entry_safe(entry, QStringLiteral("1e-05"));
    EXPECT_EQ(entry.text(), QStringLiteral("1e-05"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(entry.validate_mode(), QStringLiteral("all"));

    // With the mode at its initial "none", that value must come back, not one of the judging
    // modes.
    ValidatedEntry plain;
    _set_entry_safe(plain, QStringLiteral("e90x2"));
    EXPECT_EQ(plain.text(), QStringLiteral("e90x2"));
    EXPECT_EQ(plain.validate_mode(), QStringLiteral("none"));
}

// A disabled entry makes the inner write fail without an exception. The mode must be put back on
// this path too, or the entry would silently stop validating once it is enabled again.
TEST(SetEntrySafe, AFailedWriteStillRestoresTheMode) {
    for (const char* mode : {"key", "all"}) {
        auto entry = numeric_entry(true, QString::fromUtf8(mode));
        entry->tk_insert(0, QStringLiteral("3"));
        entry->setEnabled(false);
        EXPECT_NO_THROW(_set_entry_safe(*entry, QStringLiteral("4")));
        EXPECT_EQ(entry->text(), QStringLiteral("3"));
        EXPECT_EQ(entry->validate_mode(), QString::fromUtf8(mode));
    }
}

}  // namespace
}  // namespace vantrel
