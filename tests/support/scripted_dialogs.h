#pragma once

#include <deque>
#include <optional>
#include <vector>

#include <QColor>
#include <QString>

#include "ui/dialogs.h"

namespace vantrel {

// One dialog the code under test asked for.
struct DialogCall {
    QString kind;  // "info", "warning", "error", "ask_yes_no", "ask_yes_no_cancel", "open_file",
                   // "save_file", "ask_string", "ask_color"
    QString title;
    QString text;  // the message, or the prompt of ask_string
    std::vector<FileFilter> filters;
    QString default_extension;
    QString initial_name;
    QColor initial_color;
    bool answered = true;  // false: a question came with no answer queued for it
};

// Dialogs for tests: records every call in order and answers questions from per-kind queues.
// A question with nothing queued gets the cancelling answer (false, Cancel, nullopt) and is
// marked unanswered, so expect_all_answered() can report it. Save answers get the default
// extension appended as the real save dialog does.
class ScriptedDialogs : public Dialogs {
  public:
    void queue_yes_no(bool answer) { yes_no_.push_back(answer); }
    void queue_answer(Answer answer) { answers_.push_back(answer); }
    void queue_open(std::optional<QString> path) { opens_.push_back(std::move(path)); }
    void queue_save(std::optional<QString> path) { saves_.push_back(std::move(path)); }
    void queue_string(std::optional<QString> text) { strings_.push_back(std::move(text)); }
    void queue_color(std::optional<QColor> color) { colors_.push_back(color); }

    const std::vector<DialogCall>& calls() const { return calls_; }
    std::vector<DialogCall> calls_of(const QString& kind) const;
    // The latest call; a test failure (and an empty call) when there was none.
    const DialogCall& last() const;
    // Forgets the calls and every queued answer.
    void clear();

    // Adds a test failure for every question that found no answer queued, and for every queued
    // answer that no question took.
    void expect_all_answered() const;

    void info(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    Answer ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<QString> open_file(QWidget* parent, const QString& title,
                                     const std::vector<FileFilter>& filters) override;
    std::optional<QString> save_file(QWidget* parent, const QString& title,
                                     const std::vector<FileFilter>& filters,
                                     const QString& default_extension,
                                     const QString& initial_name) override;
    std::optional<QString> ask_string(QWidget* parent, const QString& title,
                                      const QString& prompt) override;
    std::optional<QColor> ask_color(QWidget* parent, const QString& title,
                                    const QColor& initial) override;

  private:
    DialogCall& record(const char* kind, const QString& title, const QString& text);

    std::vector<DialogCall> calls_;
    std::deque<bool> yes_no_;
    std::deque<Answer> answers_;
    std::deque<std::optional<QString>> opens_;
    std::deque<std::optional<QString>> saves_;
    std::deque<std::optional<QString>> strings_;
    std::deque<std::optional<QColor>> colors_;
};

}  // namespace vantrel
