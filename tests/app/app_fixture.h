#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include <QLabel>
#include <QTableView>
#include <QTest>

#include "app/choice_box.h"
#include "app/main_app.h"
#include "tests/support/scripted_dialogs.h"
#include "ui/tk_canvas.h"
#include "ui/validated_entry.h"

namespace vantrel {

// A main window driven as a user would, with every dialog answered by the script.
class AppTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A drawing with node circles at the given ids (centres 100 px apart).
    void give_drawing(std::initializer_list<int> ids);
    // Picks an entry of a combo box's list as the user does.
    static void choose(ChoiceBox* box, const QString& text);
    // Replaces an entry's text by typing: select all, delete, type.
    static void type_into(ValidatedEntry* entry, const QString& text);
    // Fills the form and stores the segment with the button.
    void store(int i, int j, const QString& L, const QString& D, const QString& Q,
               const QString& zi = QStringLiteral(""), const QString& zj = QStringLiteral(""),
               const QString& fittings = QStringLiteral(""));
    std::vector<QString> row(int r) const;
    int rows() const;

    // The window's widgets, found by their object names as a user's script would find them;
    // a missing one fails the test.
    template <class W = QWidget>
    W* named(const QString& name) const {
        W* widget = app->findChild<W*>(name);
        if (!widget) throw std::runtime_error("no widget named " + name.toStdString());
        return widget;
    }
    ValidatedEntry* entry(const QString& name) const { return named<ValidatedEntry>(name); }
    ChoiceBox* choice(const QString& name) const { return named<ChoiceBox>(name); }
    QLabel* label(const QString& name) const { return named<QLabel>(name); }
    QTableView* table() const { return named<QTableView>("tree"); }
    TkCanvas* canvas() const { return named<TkCanvas>("preview"); }

    std::shared_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<MainApp> app;
};

}  // namespace vantrel
