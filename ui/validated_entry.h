#pragma once

#include <functional>

#include <QClipboard>
#include <QLineEdit>
#include <QString>

class QMenu;

namespace vantrel {

// Judges one edit before it is made: the text the entry would hold, the text inserted or
// deleted, the action code ("1" insertion, "0" deletion, "-1" focus change) and the reason
// ("key" for every edit, "focusin"/"focusout"). False refuses the edit.
using EntryValidator = std::function<bool(const QString& proposed, const QString& change,
                                          const QString& action, const QString& reason)>;

// The two numeric rules. Only edits by key are judged, deletions always pass, the empty text
// passes, anything else must match the whole pattern: NUM_RE (signed) or NUM_POS (unsigned).
bool only_negative_numbers(const QString& new_value, const QString& change,
                           const QString& action_type, const QString& vtype);
bool only_numbers(const QString& new_value, const QString& change, const QString& action_type,
                  const QString& vtype);

// A line edit whose every edit, by the user or by the program, passes its validator first.
// A refused edit leaves text, cursor and selection as they were and says nothing.
//
// Typing over a selection is a deletion followed by an insertion, each judged on its own, so a
// refused insertion leaves the deletion done. Undo and redo (Ctrl+Z; Ctrl+Shift+Z, Ctrl+Y; the
// context menu) step through the user's edits, each step judged as the one insertion or
// deletion it amounts to and refused as a whole. A program's edit starts the history afresh,
// as QLineEdit::setText does. With nothing to undo or redo the keys are left to the window.
//
// The program writes only through tk_delete / tk_clear / tk_insert. QLineEdit's own
// non-virtual setters (setText, insert, clear, del, backspace, cut, paste, undo, redo) cannot be
// hidden by a subclass and are not validated: the program does not call them.
class ValidatedEntry : public QLineEdit {
    Q_OBJECT

  public:
    explicit ValidatedEntry(QWidget* parent = nullptr);

    // "none" (never validate), "key" (every edit), "all" (every edit and focus changes).
    // Any other text throws std::invalid_argument and leaves the mode as it was.
    void set_validate_mode(const QString& mode);
    QString validate_mode() const;

    // May be empty: then every edit is accepted, whatever the mode.
    void set_validator(EntryValidator validator);
    const EntryValidator& validator() const { return validator_; }

    // Tk-like edits, judged with reason "key". Indices are clamped to the text, so a large
    // index means the end. `last` is exclusive. They return whether the edit was made; an
    // entry that is disabled (its own state, as setEnabled(false) sets it) or read-only
    // refuses all of them, as does any entry while its validator is running, and an insertion
    // beyond maxLength() is refused whole. Accepted edits emit textChanged and textEdited.
    bool tk_delete(int first, int last);
    bool tk_clear();
    bool tk_insert(int index, const QString& text);

    // The validated forms of the editing commands that the keys and the context menu use.
    // Paste deletes the selection first, then inserts at the cursor.
    void paste_from(QClipboard::Mode mode = QClipboard::Clipboard);
    void cut_selection();
    bool delete_selection();

    // The entry's own context menu (every edit validated); the caller owns it. Actions are
    // named "undo", "redo", "cut", "copy", "paste", "delete", "select-all".
    QMenu* create_context_menu();

  Q_SIGNALS:
    // Every key release in the entry, after that key's edit was made or refused.
    void key_released();

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    enum class Mode { None, Key, All };

    // Cursor and selection, restored exactly after a probe.
    struct Caret {
        int cursor = 0;
        int selection_start = -1;
        int selection_length = 0;
    };

    bool editable() const;
    bool allows(const QString& proposed, const QString& change, const QString& action,
                const QString& reason);
    void validate_focus(const QString& reason);
    bool handle_editing_key(QKeyEvent* event);
    void type_text(const QString& text);
    void backspace_validated();
    void delete_forward_validated();
    void delete_word(bool backward);
    void kill_range(int first, int last);
    Caret caret() const;
    void set_caret(const Caret& caret);
    // One step back (undo) or forward (redo) through QLineEdit's history, validated.
    void history_step(bool back);
    void forget_history();

    // Edits made while one is alive are the user's: they go into the history.
    struct UserEdit {
        explicit UserEdit(ValidatedEntry& e) : entry(e) { ++entry.user_edits_; }
        ~UserEdit() { --entry.user_edits_; }
        UserEdit(const UserEdit&) = delete;
        UserEdit& operator=(const UserEdit&) = delete;
        ValidatedEntry& entry;
    };

    Mode mode_ = Mode::None;
    EntryValidator validator_;
    bool validating_ = false;
    bool composing_ = false;      // QLineEdit holds an input method's preedit text
    unsigned applied_edits_ = 0;  // counts the edits made through the validator
    int user_edits_ = 0;          // UserEdit scopes open
};

// Writes `value` with validation suspended: reads the mode, sets "none", clears and inserts,
// and restores the mode read in every case. Failures (a disabled entry, an exception) are
// swallowed; the entry stays as far as the write got.
void _set_entry_safe(ValidatedEntry& entry, const QString& value);

}  // namespace vantrel
