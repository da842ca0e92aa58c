/*
 * Lets code that reports or asks through Dialogs run with nobody at the screen: messages are
 * dropped, and questions return at once without waiting for input. The class keeps no state, so an
 * answer never depends on earlier calls.
 */
#pragma once

#include "ui/dialogs.h"

namespace vantrel {

// Answers every question with its cancelling answer: the benchmarks open no dialog.
class SilentDialogs : public Dialogs {
  public:
    void info(QWidget*, const QString&, const QString&) override {}
    void warning(QWidget*, const QString&, const QString&) override {}
    void error(QWidget*, const QString&, const QString&) override {}
    // With two answers to choose from, no stands for cancelling; the three-way question has a
    // Cancel of its own.
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return false; }
    Answer ask_yes_no_cancel(QWidget*, const QString&, const QString&) override {
        return Answer::Cancel;
    }
    std::optional<QString> open_file(QWidget*, const QString&,
                                     const std::vector<FileFilter>&) override {
        return std::nullopt;
    }
    std::optional<QString> save_file(QWidget*, const QString&, const std::vector<FileFilter>&,
                                     const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> ask_string(QWidget*, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QColor> ask_color(QWidget*, const QString&, const QColor&) override {
        return std::nullopt;
    }
};

}  // namespace vantrel
