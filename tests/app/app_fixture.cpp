/*
 * Builds a main window around scripted dialogs and drives it with the key presses, mouse clicks
 * and combo box signals a user would cause. SetUp has to run first, because the other helpers use
 * the window it creates. give_drawing hands over the nodes whose ids store then picks as start and
 * end, and row and rows read the outcome back from the table's model.
 */
#include "tests/app/app_fixture.h"

#include <QPushButton>
#include <QTableView>

namespace vantrel {

void AppTest::SetUp() {
    dialogs = std::make_shared<ScriptedDialogs>();
    app = std::make_unique<MainApp>(dialogs);
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    QCoreApplication::processEvents();  // the idle-time computation
}

void AppTest::TearDown() {
    dialogs->expect_all_answered();
    // Destroying the window here lets a derived TearDown take away afterwards what the window
    // relied on, such as an environment variable.
    app.reset();
}

void AppTest::give_drawing(std::initializer_list<int> ids) {
    Record items = Record::array();
    double x = 100;
    for (int id : ids) {
        const std::string tag = "node_" + std::to_string(id);
        items.push_back({{"type", "oval"},
                         {"coords", {x - 12, 100 - 12, x + 12, 100 + 12}},
                         {"fill", "#1e90ff"},
                         {"outline", ""},
                         {"width", 1.0},
                         {"tags", {"node", tag}}});
        items.push_back({{"type", "text"},
                         {"coords", {x, 100}},
                         {"text", std::to_string(id)},
                         {"tags", {"node", tag}}});
        x += 100;
    }
    app->_on_editor_save(Record{{"items", items}});
}

void AppTest::choose(ChoiceBox* box, const QString& text) {
    const int at = box->findText(text);
    // A failed ASSERT leaves this helper alone; the calling test goes on.
    ASSERT_GE(at, 0) << text.toStdString();
    box->setCurrentIndex(at);
    // Qt emits activated for a user's choice but not for setCurrentIndex, so the signal is sent by
    // hand.
    Q_EMIT box->activated(at);
}

void AppTest::type_into(ValidatedEntry* entry, const QString& text) {
    entry->setFocus();
    QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(entry, Qt::Key_Delete);
    QTest::keyClicks(entry, text);
}

void AppTest::store(int i, int j, const QString& L, const QString& D, const QString& Q,
                    const QString& zi, const QString& zj, const QString& fittings) {
    choose(app->cb_start, QString::number(i));
    choose(app->cb_end, QString::number(j));
    // An empty elevation is not typed, so that entry keeps its text; the fittings entry is cleared
    // even for an empty argument.
    if (!zi.isEmpty()) type_into(app->ent_zi, zi);
    if (!zj.isEmpty()) type_into(app->ent_zj, zj);
    type_into(app->ent_L, L);
    type_into(app->ent_Dmm, D);
    type_into(app->ent_QLs, Q);
    type_into(app->ent_fit_short, fittings);
    QTest::mouseClick(app->findChild<QPushButton*>(QStringLiteral("btn_add_update")),
                      Qt::LeftButton);
}

std::vector<QString> AppTest::row(int r) const {
    std::vector<QString> cells;
    const QAbstractItemModel* m = app->tree->model();
    for (int c = 0; c < m->columnCount(); ++c)
        cells.push_back(m->index(r, c).data().toString());
    return cells;
}

int AppTest::rows() const {
    return app->tree->model()->rowCount();
}

}  // namespace vantrel
