#include "ui/validated_entry.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSignalBlocker>

#include "core/num_patterns.h"
#include "core/numtext.h"

namespace vantrel {

namespace {

const QLatin1String kKey("key");
const QLatin1String kInsert("1");
const QLatin1String kDelete("0");
const QLatin1String kFocus("-1");

bool numeric_rule(const QRegularExpression& pattern, const QString& new_value,
                  const QString& action_type, const QString& vtype) {
    if (vtype != kKey) return true;
    if (action_type == kDelete) return true;
    if (new_value.isEmpty()) return true;
    return pattern.match(new_value).hasMatch();
}

// The keys QLineEdit treats as text to insert (its own rule: printable, no Ctrl chords, but
// AltGr and format characters pass).
bool is_text_input(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty()) return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format) return true;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse) return true;
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

// Keys that only move the cursor, select or copy: QLineEdit handles them as it likes.
bool is_navigation(QKeyEvent* event) {
    static constexpr QKeySequence::StandardKey keys[] = {
        QKeySequence::MoveToStartOfLine,  QKeySequence::MoveToStartOfBlock,
        QKeySequence::MoveToEndOfLine,    QKeySequence::MoveToEndOfBlock,
        QKeySequence::SelectStartOfLine,  QKeySequence::SelectStartOfBlock,
        QKeySequence::SelectEndOfLine,    QKeySequence::SelectEndOfBlock,
        QKeySequence::MoveToNextChar,     QKeySequence::SelectNextChar,
        QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar,
        QKeySequence::MoveToNextWord,     QKeySequence::MoveToPreviousWord,
        QKeySequence::SelectNextWord,     QKeySequence::SelectPreviousWord,
    };
    return std::any_of(std::begin(keys), std::end(keys),
                       [event](QKeySequence::StandardKey k) { return event->matches(k); });
}

// Undo (Ctrl+Z) or redo (Ctrl+Shift+Z, Ctrl+Y, as the window's Redo).
bool is_history_key(const QKeyEvent& key, bool* back) {
    if (key.matches(QKeySequence::Undo)) {
        *back = true;
        return true;
    }
    *back = false;
    return key.matches(QKeySequence::Redo) ||
           key.keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y);
}

QString with_shortcut(const QString& label, QKeySequence::StandardKey key) {
    const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
    return keys.isEmpty() ? label : label + QLatin1Char('\t') + keys;
}

}  // namespace

bool only_negative_numbers(const QString& new_value, const QString& /*change*/,
                           const QString& action_type, const QString& vtype) {
    return numeric_rule(NUM_RE, new_value, action_type, vtype);
}

bool only_numbers(const QString& new_value, const QString& /*change*/, const QString& action_type,
                  const QString& vtype) {
    return numeric_rule(NUM_POS, new_value, action_type, vtype);
}

ValidatedEntry::ValidatedEntry(QWidget* parent) : QLineEdit(parent) {}

void ValidatedEntry::set_validate_mode(const QString& mode) {
    if (mode == QLatin1String("none"))
        mode_ = Mode::None;
    else if (mode == QLatin1String("key"))
        mode_ = Mode::Key;
    else if (mode == QLatin1String("all"))
        mode_ = Mode::All;
    else
        throw std::invalid_argument("unknown validate mode \"" + mode.toStdString() +
                                    "\" (use \"none\", \"key\" or \"all\")");
}

QString ValidatedEntry::validate_mode() const {
    switch (mode_) {
        case Mode::Key:
            return QStringLiteral("key");
        case Mode::All:
            return QStringLiteral("all");
        case Mode::None:
            break;
    }
    return QStringLiteral("none");
}

void ValidatedEntry::set_validator(EntryValidator validator) {
    validator_ = std::move(validator);
}

bool ValidatedEntry::editable() const {
    // The entry's own state: a disabled parent frame does not stop the program's writes.
    return !testAttribute(Qt::WA_ForceDisabled) && !isReadOnly();
}

bool ValidatedEntry::allows(const QString& proposed, const QString& change, const QString& action,
                            const QString& reason) {
    if (mode_ == Mode::None || !validator_) return true;
    // A copy, so that a validator that replaces itself does not destroy what is running.
    const EntryValidator judge = validator_;
    validating_ = true;
    bool ok = false;
    try {
        ok = judge(proposed, change, action, reason);
    } catch (...) {
        // Nothing may unwind through Qt's event dispatch; a failing validator refuses.
        ok = false;
    }
    validating_ = false;
    return ok;
}

bool ValidatedEntry::tk_delete(int first, int last) {
    if (!editable() || validating_) return false;
    const QString old = text();
    const int size = static_cast<int>(old.size());
    first = std::clamp(first, 0, size);
    last = std::clamp(last, 0, size);
    if (first >= last) return true;
    const int count = last - first;
    QString proposed = old;
    proposed.remove(first, count);
    if (!allows(proposed, old.mid(first, count), kDelete, kKey) || text() != old) return false;

    const int cursor = cursorPosition();
    setSelection(first, count);
    QLineEdit::del();
    // Tk keeps the cursor on the character it stood before.
    setCursorPosition(cursor >= last ? cursor - count : std::min(cursor, first));
    ++applied_edits_;
    if (user_edits_ == 0) forget_history();
    return true;
}

bool ValidatedEntry::tk_clear() {
    return tk_delete(0, static_cast<int>(text().size()));
}

bool ValidatedEntry::tk_insert(int index, const QString& s) {
    if (!editable() || validating_) return false;
    if (s.isEmpty()) return true;
    const QString old = text();
    // QLineEdit would cut the text short, which is not the text that was judged.
    if (old.size() + s.size() > maxLength()) return false;
    index = std::clamp(index, 0, static_cast<int>(old.size()));
    QString proposed = old;
    proposed.insert(index, s);
    if (!allows(proposed, s, kInsert, kKey) || text() != old) return false;

    const int cursor = cursorPosition();
    setCursorPosition(index);
    QLineEdit::insert(s);
    setCursorPosition(cursor >= index ? cursor + static_cast<int>(s.size()) : cursor);
    ++applied_edits_;
    if (user_edits_ == 0) forget_history();
    return true;
}

void ValidatedEntry::forget_history() {
    if (!isUndoAvailable() && !isRedoAvailable()) return;
    // QLineEdit's setText starts the history afresh; the text and the caret stay.
    const Caret where = caret();
    const QSignalBlocker quiet(this);
    QLineEdit::setText(text());
    set_caret(where);
}

bool ValidatedEntry::delete_selection() {
    if (!hasSelectedText()) return false;
    return tk_delete(selectionStart(), selectionEnd());
}

void ValidatedEntry::cut_selection() {
    if (!hasSelectedText() || !editable()) return;
    copy();
    delete_selection();
}

void ValidatedEntry::paste_from(QClipboard::Mode mode) {
    if (!editable()) return;
    const QString clip = QGuiApplication::clipboard()->text(mode);
    delete_selection();
    tk_insert(cursorPosition(), clip);
}

void ValidatedEntry::type_text(const QString& s) {
    delete_selection();
    tk_insert(cursorPosition(), s);
}

void ValidatedEntry::backspace_validated() {
    if (delete_selection() || hasSelectedText()) return;
    const int cursor = cursorPosition();
    if (cursor == 0) return;
    const QString t = text();
    int first = cursor - 1;
    if (first > 0 && t.at(first).isLowSurrogate() && t.at(first - 1).isHighSurrogate()) --first;
    tk_delete(first, cursor);
}

void ValidatedEntry::delete_forward_validated() {
    if (delete_selection() || hasSelectedText()) return;
    const int cursor = cursorPosition();
    const QString t = text();
    if (cursor >= t.size()) return;
    int last = cursor + 1;
    if (t.at(cursor).isHighSurrogate() && last < t.size() && t.at(last).isLowSurrogate()) ++last;
    tk_delete(cursor, last);
}

void ValidatedEntry::delete_word(bool backward) {
    if (delete_selection() || hasSelectedText()) return;
    // Let QLineEdit find the word boundary, quietly, then put the cursor back.
    int first = -1;
    int last = -1;
    {
        const QSignalBlocker quiet(this);
        const Caret before = caret();
        if (backward)
            cursorWordBackward(true);
        else
            cursorWordForward(true);
        if (hasSelectedText()) {
            first = selectionStart();
            last = selectionEnd();
        }
        set_caret(before);
    }
    if (first >= 0) tk_delete(first, last);
}

void ValidatedEntry::kill_range(int first, int last) {
    const QString killed = text().mid(first, last - first);
    if (killed.isEmpty()) return;
    if (echoMode() == QLineEdit::Normal) QGuiApplication::clipboard()->setText(killed);
    tk_delete(first, last);
}

ValidatedEntry::Caret ValidatedEntry::caret() const {
    return {cursorPosition(), selectionStart(), selectionLength()};
}

void ValidatedEntry::set_caret(const Caret& c) {
    if (c.selection_length <= 0)
        setCursorPosition(c.cursor);
    else if (c.cursor == c.selection_start)
        setSelection(c.selection_start + c.selection_length, -c.selection_length);
    else
        setSelection(c.selection_start, c.selection_length);
}

bool ValidatedEntry::event(QEvent* event) {
    // The undo keys undo the entry's own typing; when it has none to take back or do again,
    // they are left to the window's shortcuts, which undo the project's last change.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool back = false;
        if (is_history_key(*key, &back)) {
            if (editable() && (back ? isUndoAvailable() : isRedoAvailable())) {
                key->accept();
                return true;
            }
            return false;
        }
    }
    return QLineEdit::event(event);
}

void ValidatedEntry::history_step(bool back) {
    if (!editable() || validating_ || !(back ? isUndoAvailable() : isRedoAvailable())) return;
    const QString before = text();
    const Caret where = caret();
    {
        const QSignalBlocker quiet(this);
        if (back)
            QLineEdit::undo();
        else
            QLineEdit::redo();
    }
    const QString after = text();
    if (after == before) return;
    // Judged as the one edit it amounts to: the middle part that differs, inserted or deleted.
    qsizetype head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    const bool deletion = after.size() < before.size();
    const QString change = deletion ? before.mid(head, before.size() - head - tail)
                                    : after.mid(head, after.size() - head - tail);
    if (!allows(after, change, deletion ? kDelete : kInsert, kKey)) {
        const QSignalBlocker quiet(this);
        if (back)
            QLineEdit::redo();
        else
            QLineEdit::undo();
        set_caret(where);
        return;
    }
    ++applied_edits_;
    Q_EMIT textEdited(after);
    Q_EMIT textChanged(after);
}

// The same tests in the same order as QLineEdit's own key handling, so that every key keeps
// its usual meaning; only the edits go through the validator.
bool ValidatedEntry::handle_editing_key(QKeyEvent* e) {
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return false;
    bool back = false;
    if (is_history_key(*e, &back)) {
        history_step(back);
        return true;
    }
    if (e->matches(QKeySequence::SelectAll) || e->matches(QKeySequence::Copy)) return false;
    if (e->matches(QKeySequence::Paste)) {
        // X11 pastes the primary selection on Ctrl+Shift+Insert.
        const bool primary = QGuiApplication::clipboard()->supportsSelection() &&
                             e->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                             key == Qt::Key_Insert;
        paste_from(primary ? QClipboard::Selection : QClipboard::Clipboard);
        return true;
    }
    if (e->matches(QKeySequence::Cut)) {
        cut_selection();
        return true;
    }
    if (e->matches(QKeySequence::DeleteEndOfLine)) {
        kill_range(cursorPosition(), static_cast<int>(text().size()));
        return true;
    }
    if (is_navigation(e)) return false;
    if (e->matches(QKeySequence::Delete)) {
        delete_forward_validated();
        return true;
    }
    if (e->matches(QKeySequence::DeleteEndOfWord)) {
        delete_word(false);
        return true;
    }
    if (e->matches(QKeySequence::DeleteStartOfWord)) {
        delete_word(true);
        return true;
    }
    if (e->matches(QKeySequence::DeleteCompleteLine)) {
        kill_range(0, static_cast<int>(text().size()));
        return true;
    }
    if (key == Qt::Key_Backspace) {
        if (e->modifiers() & Qt::ControlModifier)
            delete_word(true);
        else
            backspace_validated();
        return true;
    }
    if (key == Qt::Key_Direction_L || key == Qt::Key_Direction_R) return false;
    if (is_text_input(e)) {
        type_text(e->text());
        return true;
    }
    return false;
}

void ValidatedEntry::keyPressEvent(QKeyEvent* event) {
    const UserEdit by_user(*this);
    if (editable() && handle_editing_key(event)) {
        event->accept();
        return;
    }
    // Movement, selection, copy, Return: QLineEdit's own handling. Should it change the text
    // on a key not known above, the change is taken back rather than let past the validator
    // (edits that slots make through the validator meanwhile, say on returnPressed, stay).
    const QString before = text();
    const Caret where = caret();
    const unsigned edits = applied_edits_;
    QLineEdit::keyPressEvent(event);
    if (text() != before && applied_edits_ == edits) {
        setText(before);
        set_caret(where);
    }
}

void ValidatedEntry::keyReleaseEvent(QKeyEvent* event) {
    QLineEdit::keyReleaseEvent(event);
    Q_EMIT key_released();
}

void ValidatedEntry::inputMethodEvent(QInputMethodEvent* event) {
    const UserEdit by_user(*this);
    if (!editable()) {
        event->ignore();
        return;
    }
    const QString commit = event->commitString();
    const QString preedit = event->preeditString();
    const bool commits = !commit.isEmpty() || event->replacementLength() > 0;
    // QLineEdit drops the selection when input starts or ends; here that deletion is judged.
    // Should it be refused while QLineEdit is about to drop it anyway, only the selection goes.
    const bool qt_drops_selection = composing_ || !preedit.isEmpty();
    if (hasSelectedText() && (commits || qt_drops_selection)) {
        if (!delete_selection() && qt_drops_selection) setCursorPosition(cursorPosition());
    }
    if (commits) {
        if (composing_) {
            // End the composition without committing it, so that moving the cursor below
            // cannot make the input method commit the preedit text a second time.
            QInputMethodEvent end_composition;
            QLineEdit::inputMethodEvent(&end_composition);
            composing_ = false;
        }
        const int at = std::clamp(cursorPosition() + event->replacementStart(), 0,
                                  static_cast<int>(text().size()));
        bool ok = true;
        if (event->replacementLength() > 0) ok = tk_delete(at, at + event->replacementLength());
        if (ok && !commit.isEmpty() && tk_insert(at, commit))
            setCursorPosition(at + static_cast<int>(commit.size()));
    }
    if (composing_ || !preedit.isEmpty() || !event->attributes().isEmpty()) {
        QInputMethodEvent composition(preedit, event->attributes());
        QLineEdit::inputMethodEvent(&composition);
    }
    composing_ = !preedit.isEmpty();
    event->accept();
}

void ValidatedEntry::validate_focus(const QString& reason) {
    // Only called for what it observes: there is no edit to refuse.
    if (mode_ == Mode::All && !validating_) allows(text(), QString(), kFocus, reason);
}

void ValidatedEntry::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    validate_focus(QStringLiteral("focusin"));
}

void ValidatedEntry::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    validate_focus(QStringLiteral("focusout"));
}

QMenu* ValidatedEntry::create_context_menu() {
    auto* menu = new QMenu(this);
    const bool selected = hasSelectedText();
    const bool can_edit = editable();
    const bool shows_text = echoMode() == QLineEdit::Normal;
    auto add = [this, menu](const char* name, const QString& label, bool enabled, auto&& slot) {
        QAction* action = menu->addAction(label);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, slot] {
            const UserEdit by_user(*this);
            slot();
        });
    };
    add("undo", with_shortcut(QLineEdit::tr("&Undo"), QKeySequence::Undo),
        can_edit && isUndoAvailable(), [this] { history_step(true); });
    add("redo", with_shortcut(QLineEdit::tr("&Redo"), QKeySequence::Redo),
        can_edit && isRedoAvailable(), [this] { history_step(false); });
    menu->addSeparator();
    // QLineEdit's own labels, so Qt's translations apply.
    add("cut", with_shortcut(QLineEdit::tr("Cu&t"), QKeySequence::Cut),
        can_edit && selected && shows_text, [this] { cut_selection(); });
    add("copy", with_shortcut(QLineEdit::tr("&Copy"), QKeySequence::Copy), selected && shows_text,
        [this] { copy(); });
    add("paste", with_shortcut(QLineEdit::tr("&Paste"), QKeySequence::Paste),
        can_edit && !QGuiApplication::clipboard()->text().isEmpty(), [this] { paste_from(); });
    add("delete", QLineEdit::tr("Delete"), can_edit && selected, [this] { delete_selection(); });
    menu->addSeparator();
    add("select-all", with_shortcut(QLineEdit::tr("Select All"), QKeySequence::SelectAll),
        !text().isEmpty() && selectedText() != text(), [this] { selectAll(); });
    return menu;
}

void ValidatedEntry::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = create_context_menu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void ValidatedEntry::dropEvent(QDropEvent* event) {
    const UserEdit by_user(*this);
    // Dragging inside the entry is not enabled; drops from elsewhere are insertions.
    const QMimeData* mime = event->mimeData();
    if (!editable() || event->source() == this || mime == nullptr || !mime->hasText()) {
        event->ignore();
        return;
    }
    const QString s = mime->text();
    const int at = cursorPositionAt(event->position().toPoint());
    if (tk_insert(at, s)) {
        setCursorPosition(at + static_cast<int>(s.size()));
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ValidatedEntry::mouseReleaseEvent(QMouseEvent* event) {
    const UserEdit by_user(*this);
    // X11 pastes the primary selection on a middle click, at the cursor the press placed.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        if (editable()) {
            deselect();
            tk_insert(cursorPosition(), QGuiApplication::clipboard()->text(QClipboard::Selection));
        }
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void _set_entry_safe(ValidatedEntry& entry, const QString& value) {
    const QString mode = entry.validate_mode();
    try {
        if (mode != QLatin1String("none")) entry.set_validate_mode(QStringLiteral("none"));
        if (entry.tk_clear()) entry.tk_insert(0, value);
    } catch (...) {
        // The write is best effort; the mode comes back below whatever happened.
    }
    try {
        entry.set_validate_mode(mode);
    } catch (...) {
    }
}

}  // namespace vantrel
