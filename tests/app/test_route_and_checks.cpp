// The route analysis, the checks and their settings as the main window shows them.
#include <QIcon>
#include <QPainter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <fmt/format.h>

#include "app/plot_view.h"
#include "app/route_view.h"
#include "app/segment_table_model.h"
#include "core/file_io.h"
#include "core/numtext.h"
#include "hydraulics/pipe_catalogue.h"
#include "tests/app/app_fixture.h"
#include "tests/cli/cli_run.h"
#include "ui/tk_canvas.h"

namespace vantrel {
namespace {

// VANTREL_TEST_DATA has to expand to a string literal, because it is joined to the file name while
// compiling.
const QString kBranched = QStringLiteral(VANTREL_TEST_DATA "/branched_route.nwk");

// Tests here drive the real window and then compare what it shows with its document state or with
// a run of the command line on the same file. The helpers read the segment table through its
// model, so they see the data a view would draw.
class RouteWindowTest : public AppTest {
  protected:
    // Success is recognised by the title of the last dialog. The ASSERT leaves this helper and not
    // the test that called it, so after a failed load the test still runs on, with the failure
    // recorded.
    void load(const QString& path) {
        app->load_json_from_file(path_from_qstring(path));
        ASSERT_EQ(dialogs->last().title, "Loaded") << dialogs->last().text.toStdString();
    }
    // The route view does its curve work when it is visible, so the tab is brought to the front
    // and the pending events are handled before a test reads the view.
    void show_route() {
        app->findChild<QTabWidget*>("side_tabs")->setCurrentWidget(named<RouteView>("route_view"));
        QCoreApplication::processEvents();
    }
    QString cell(int row, int column) const {
        return table()->model()->index(row, column).data().toString();
    }
    // Returns the bare QVariant so that a test can tell a role with no data (isValid() is false)
    // from one that holds an empty value.
    QVariant first_cell(int row, int role) const {
        return table()->model()->index(row, 0).data(role);
    }
    // The branched fixture with one more member, written into the temporary folder.
    QString branched_with(const std::string& key, const Record& value) {
        // The fixture file itself stays untouched: a parsed copy gets the member, replacing one of
        // the same name. The target is the same variant.nwk on every call, so a variant must be
        // loaded or computed before the next one is written.
        Record file = Record::parse(read_file_bytes(kBranched.toStdString()));
        file[key] = value;
        const QString path = dir.filePath("variant.nwk");
        save_file_atomic(path.toStdString(), file.dump(2));
        return path;
    }
    // Deleted with its contents when the test object goes, so files saved here cannot leak into
    // another test.
    QTemporaryDir dir;
};

TEST_F(RouteWindowTest, WarningMarkAndTooltipFollowTheSegment) {
    give_drawing({1, 2});
    struct Case {
        const char* flow;
        const char* message;  // part of the tooltip; none: no mark
    };
    // 20 mm of water: 2 L/s runs at 6.37 m/s, 0.1 L/s at 0.32 m/s, 0.5 L/s at 1.59 m/s.
    for (const Case& c :
         {Case{"2", "v = 6.37 m/s is above 3.0 m/s for a liquid"},
          Case{"0.1", "v = 0.32 m/s is below 0.5 m/s for a liquid"}, Case{"0.5", nullptr}}) {
        SCOPED_TRACE(c.flow);
        // The velocity is flow over bore area: 20 mm gives 0.00031416 m², and 0.002 m³/s over that
        // is 6.37 m/s. Storing the same pair again replaces the segment, which is why there is
        // still one row on the second and third pass.
        store(1, 2, "10", "20", c.flow);
        ASSERT_EQ(rows(), 1);
        if (c.message) {
            EXPECT_FALSE(first_cell(0, Qt::DecorationRole).value<QIcon>().isNull());
            // Only the start is compared, which leaves room for further text after the velocity
            // message.
            EXPECT_TRUE(first_cell(0, Qt::ToolTipRole).toString().startsWith(c.message))
                << first_cell(0, Qt::ToolTipRole).toString().toStdString();
            EXPECT_EQ(label("lbl_warnings")->text(), "1 warning");
            // The prefix stops at "velocity_" so that it fits both the too fast and the too slow
            // case.
            EXPECT_TRUE(
                label("lbl_warnings")->toolTip().startsWith("segment 1 (1 -> 2) velocity_"));
        } else {
            // An unmarked segment must give no data at all for these roles; an empty icon or an
            // empty tooltip text would still be a valid QVariant.
            EXPECT_FALSE(first_cell(0, Qt::DecorationRole).isValid());
            EXPECT_FALSE(first_cell(0, Qt::ToolTipRole).isValid());
            EXPECT_EQ(label("lbl_warnings")->text(), "");
        }
        EXPECT_EQ(cell(0, 0), "1");  // the mark is beside the text, not in place of it
        // Only the first cell carries the mark.
        EXPECT_FALSE(table()->model()->index(0, 1).data(Qt::DecorationRole).isValid());
    }
    // Two fast segments: two marks, each on its own row, and the count.
    give_drawing({1, 2, 3});
    store(2, 3, "10", "20", "2");
    // The segment 1 to 2 from the loop above, left at 0.5 L/s, is replaced in its place. Row 0 is
    // therefore 1 to 2 and row 1 is 2 to 3, and the label has to change to its plural form.
    store(1, 2, "10", "20", "2");
    EXPECT_EQ(label("lbl_warnings")->text(), "2 warnings");
    EXPECT_FALSE(first_cell(1, Qt::DecorationRole).value<QIcon>().isNull());
}

TEST_F(RouteWindowTest, RouteLabelNamesTheRequiredPressureOrWhyNot) {
    give_drawing({1, 2, 3});
    EXPECT_EQ(label("lbl_route")->text(), "");  // no segments, nothing to say
    // The last two values are the elevations of the start and end node. Node 2 is the end here and
    // the start in the next store, so both give it 3.
    store(1, 2, "10", "50", "2", "0", "3");
    store(2, 3, "20", "50", "2", "3", "5");
    // A series route: the source must give the grand total.
    const QString grand = label("lbl_grand_total_p")->text().section(' ', 3, 3);
    // The fourth word of a label such as "Grand Total P: 0.000 bar (0.00 kPa)" is the number,
    // since section() counts fields from 0. Taking it from the label compares the two texts at the
    // same rounding.
    EXPECT_EQ(label("lbl_route")->text(),
              "Required at source: " + grand + " bar (critical path to node 3)");
    struct Case {
        int i, j;
        const char* why;
    };
    // On top of 1 to 2 to 3, the segment 3 to 1 closes a loop, and 1 to 3 gives node 3 a second
    // feed. For the loop just the common prefix is checked; for the second feed the message must
    // name the node.
    for (const Case& c : {Case{3, 1, "Route not analysed: "}, Case{1, 3, "node 3 has two"}}) {
        SCOPED_TRACE(c.why);
        give_drawing({1, 2, 3});
        store(c.i, c.j, "5", "50", "1");
        EXPECT_TRUE(label("lbl_route")->text().startsWith("Route not analysed: "))
            << label("lbl_route")->text().toStdString();
        EXPECT_TRUE(label("lbl_route")->text().contains(c.why))
            << label("lbl_route")->text().toStdString();
        // The totals stay as they are.
        EXPECT_TRUE(label("lbl_grand_total_p")->text().startsWith("Grand Total P: "));
        // One undo step takes back just the segment added in this pass, so the series route is
        // analysed again and the next case starts from the same two segments.
        app->document().undo_stack().undo();
        EXPECT_TRUE(label("lbl_route")->text().startsWith("Required at source: "));
    }
}

TEST_F(RouteWindowTest, RouteViewTableAndPlotsEqualTheCommandLine) {
    load(kBranched);
    RouteView* view = named<RouteView>("route_view");
    // Hidden, the view computes no system curve at the refreshes.
    EXPECT_EQ(view->curve_computations(), 0);
    // This edit refreshes the window while the route tab is still hidden, and the counter must
    // stay at 0. Showing the tab then makes up for the skipped work with a single computation.
    type_into(entry("ent_P_res_bar"), "1.5");
    EXPECT_EQ(view->curve_computations(), 0);
    show_route();
    EXPECT_EQ(view->curve_computations(), 1);

    // A change in the fluid frame wrote CoolProp's values into the segments, as --refresh-fluid
    // does; the command line reads the file's residual pressure, 1.0 bar.
    const CliRun r = cli({"calc", kBranched, "--format", "json", "--refresh-fluid"});
    ASSERT_EQ(r.status, 0) << r.err;
    type_into(entry("ent_P_res_bar"), "1.0");
    // The view is visible now, so the change of residual pressure has to reach it before its table
    // and analysis are read.
    QCoreApplication::processEvents();
    const Record route = Record::parse(r.out)["route"];
    // The row count is asserted before the loop because the same index is used for the table and
    // for the JSON nodes.
    ASSERT_EQ(view->route_table->rowCount(), static_cast<int>(route["nodes"].size()));
    for (int k = 0; k < view->route_table->rowCount(); ++k) {
        const Record& n = route["nodes"][static_cast<size_t>(k)];
        SCOPED_TRACE(k);
        // The columns are node id, pressure drop along the path in Pa with one decimal, pressure
        // in bar and excess in bar with three. A null excess in the JSON is shown as a dash.
        EXPECT_EQ(view->route_table->item(k, 0)->text(), QString::number(n["id"].get<int>()));
        EXPECT_EQ(view->route_table->item(k, 1)->text(),
                  QString::number(n["path_DP_Pa"].get<double>(), 'f', 1));
        EXPECT_EQ(view->route_table->item(k, 2)->text(),
                  QString::number(n["pressure_bar"].get<double>(), 'f', 3));
        EXPECT_EQ(view->route_table->item(k, 3)->text(),
                  n["excess_bar"].is_null()
                      ? QString("—")
                      : QString::number(n["excess_bar"].get<double>(), 'f', 3));
    }
    // The doubles are compared for exact equality, with no tolerance. That holds as long as the
    // window and the command line compute from identical inputs through the same steps, so a
    // reordered sum on one side can fail here.
    EXPECT_EQ(view->analysis().required_source_Pa.value(),
              route["required_source_Pa"].get<double>());
    ASSERT_EQ(view->analysis().system_curve.size(), route["system_curve"].size());
    for (size_t k = 0; k < view->analysis().system_curve.size(); ++k)
        EXPECT_EQ(view->analysis().system_curve[k].required_source_Pa,
                  route["system_curve"][k]["required_source_Pa"].get<double>());
    EXPECT_EQ(label("lbl_route")->text(),
              QString::fromStdString(fmt::format(
                  "Required at source: {:.3f} bar (critical path to node {})",
                  route["required_source_bar"].get<double>(), route["critical_node"].get<int>())));

    // Both plots are drawn; the mouse over the design point reads it out.
    ASSERT_TRUE(view->plot_profile->plot().has_value());
    ASSERT_TRUE(view->plot_system->plot().has_value());
    EXPECT_GE(view->plot_profile->plot()->series.front().points.size(), 3u);
    PlotView* system = view->plot_system;
    // grab() renders the widget at once, so the painting code runs here without waiting for a
    // paint event.
    const QImage shot = system->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // A position outside the plot gives an empty read-out.
    EXPECT_EQ(view->plot_system->hover(QPointF(-100, -100)), "");
    // Where the view puts the point of factor 1.0: the read-out names it.
    const QPointF design = system->screen_point({1.0, route["required_source_bar"].get<double>()});
    // This is a round trip: screen_point() turns factor and pressure into a pixel position, and
    // hover() has to find the same point again from that position.
    const QString text = system->hover(design);
    EXPECT_TRUE(text.contains("Flow factor: 1.000")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(fmt::format(
        "Required source pressure: {:.3f} bar", route["required_source_bar"].get<double>()))))
        << text.toStdString();
}

TEST_F(RouteWindowTest, RouteViewSaysWhyALoopIsNotAnalysed) {
    load(kBranched);
    show_route();
    // Node 5 back to 1: a loop.
    Record segments = app->document().state().segments;
    // Copying an existing segment brings along its computed fields, so only the two node ids need
    // to be set for a complete record.
    Record back = segments[3];
    back["i"] = 5;
    back["j"] = 1;
    segments.push_back(back);
    app->document().change("", {.segments = segments});
    QCoreApplication::processEvents();
    RouteView* view = named<RouteView>("route_view");
    EXPECT_FALSE(view->analysis().is_tree);
    // A refused analysis must leave nothing behind from the tree shown a moment ago: no rows, no
    // profile plot, and a reason in place of the summary.
    EXPECT_EQ(view->route_table->rowCount(), 0);
    EXPECT_FALSE(view->plot_profile->plot().has_value());
    EXPECT_TRUE(view->lbl_route_summary->text().startsWith("The route is not analysed: "));
    // The main window and the route view word their prefix differently, but the reason shown here
    // has to be the one kept in the analysis.
    EXPECT_EQ(label("lbl_route")->text(),
              "Route not analysed: " + QString::fromStdString(view->analysis().problem));
}

TEST_F(RouteWindowTest, SourceNodeChoiceIsUndoableAndKeptThroughASave) {
    load(kBranched);
    ChoiceBox* source = named<RouteView>("route_view")->cb_route_source;
    EXPECT_EQ(source->text(), "automatic");
    QStringList listed;
    for (int k = 0; k < source->count(); ++k)
        listed << source->itemText(k);
    // The automatic entry comes first, followed by the node ids of the file.
    EXPECT_EQ(listed, (QStringList{"automatic", "1", "2", "3", "4", "5"}));

    const QString saved = dir.filePath("saved.nwk");
    struct Case {
        const char* choice;
        const char* member;  // in the saved file; none: absent
        const char* route;   // the start of the route label
    };
    // The order of the cases matters for the undo checks below: after "1", "2", "automatic" the
    // first undo must show 2 and the second 1. Node 2 is a legal choice that is kept and saved
    // although the route cannot be analysed from it.
    for (const Case& c :
         {Case{"1", "1", "Required at source: "}, Case{"2", "2", "Route not analysed: "},
          Case{"automatic", nullptr, "Required at source: "}}) {
        SCOPED_TRACE(c.choice);
        choose(source, c.choice);
        EXPECT_TRUE(label("lbl_route")->text().startsWith(c.route))
            << label("lbl_route")->text().toStdString();
        // The queued path answers the file dialog that the save opens, so it has to be queued
        // before each save.
        dialogs->queue_save(saved);
        ASSERT_TRUE(app->save_json_to_file());
        const std::string text = read_file_bytes(saved.toStdString());
        if (c.member) {
            // Written after the fluid settings, as a node id.
            EXPECT_NE(text.find("  },\n  \"route_source\": " + std::string(c.member) + "\n}"),
                      std::string::npos)
                << text.substr(text.size() - 200);
        } else {
            // The automatic choice is the default and leaves no member in the file.
            EXPECT_EQ(text.find("route_source"), std::string::npos);
        }
    }
    // Undo goes back through the choices; a load shows the file's.
    app->document().undo_stack().undo();
    // The saves made between the choices added no undo steps, so one undo is enough to get back to
    // node 2.
    EXPECT_EQ(source->text(), "2");
    EXPECT_EQ(app->document().state().route_source, Record(2));
    app->document().undo_stack().undo();
    EXPECT_EQ(source->text(), "1");
    dialogs->queue_save(saved);
    ASSERT_TRUE(app->save_json_to_file());
    // The fixture is loaded in between so that the box must first drop the 1 left from the undo.
    // Without that, the load of the saved file could pass while ignoring its route_source.
    load(kBranched);
    EXPECT_EQ(source->text(), "automatic");
    load(saved);
    EXPECT_EQ(source->text(), "1");
    EXPECT_EQ(app->document().state().route_source, Record(1));
}

// The window and the command line give the same records for a file in each fittings method.
TEST_F(RouteWindowTest, WindowEqualsCommandLineInEachFittingsMethod) {
    std::vector<double> totals;
    for (const char* method : {"Equivalent length by NPS", "Resistance coefficient (Crane)"}) {
        SCOPED_TRACE(method);
        // Each pass overwrites the same variant file, so the window and the command line both read
        // it before the next method is written.
        const QString path = branched_with("fittings_method", method);
        load(path);
        EXPECT_EQ(choice("cb_fittings_method")->text(), method);
        const CliRun r = cli({"calc", path, "--format", "json"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Record cli_segments = Record::parse(r.out)["segments"];
        const Record& window = app->document().state().segments;
        ASSERT_EQ(window.size(), cli_segments.size());
        for (size_t k = 0; k < window.size(); ++k) {
            SCOPED_TRACE(k);
            // The expanded fittings are compared as whole records, the lengths and losses as exact
            // doubles.
            EXPECT_EQ(window[k]["manual_fittings"], cli_segments[k]["manual_fittings"]);
            for (const char* key : {"Le_manual", "L_eq", "h_f", "DP_total"})
                EXPECT_EQ(window[k][key].get<double>(), cli_segments[k][key].get<double>()) << key;
        }
        // The first segment of the fixture must carry at least one typed fitting. Its method tells
        // how it was expanded: K for a resistance coefficient, Le for an equivalent length.
        EXPECT_EQ(window[0]["manual_fittings"][0]["method"],
                  std::string(method).starts_with("Resistance") ? "K" : "Le");
        totals.push_back(window[0]["DP_total"].get<double>());
    }
    // Guards the loop above: if both programs ignored the setting they would still agree with each
    // other, but the two totals would be equal.
    EXPECT_NE(totals[0], totals[1]);
}

TEST_F(RouteWindowTest, FittingsMethodChoiceReexpandsTypedCodesAndIsUndoable) {
    give_drawing({1, 2});
    store(1, 2, "10", "50", "2", "", "", "e90x2, gv");
    // Held by value, so it keeps the old result when the choice below recomputes the segment. It
    // is the reference for the undo further down.
    const Record le = app->document().state().segments[0];
    EXPECT_EQ(le["manual_fittings"][0]["method"], "Le");
    choose(choice("cb_fittings_method"), "Resistance coefficient (Crane)");
    const Record k = app->document().state().segments[0];
    EXPECT_EQ(k["manual_fittings"][0]["method"], "K");
    EXPECT_NE(k["DP_total"], le["DP_total"]);
    EXPECT_EQ(app->document().state().fittings_method, "Resistance coefficient (Crane)");
    // A segment stored now expands by the chosen method too.
    store(1, 2, "10", "50", "2", "", "", "e90x2, gv");
    // Whole records are compared: expanding the codes again after a choice and storing the segment
    // afresh must lead to the same result.
    EXPECT_EQ(app->document().state().segments[0], k);

    // Saved and computed by the command line: the same records.
    const QString saved = dir.filePath("crane.nwk");
    dialogs->queue_save(saved);
    ASSERT_TRUE(app->save_json_to_file());
    EXPECT_NE(read_file_bytes(saved.toStdString())
                  .find("\"fittings_method\": \"Resistance coefficient (Crane)\""),
              std::string::npos);
    const CliRun r = cli({"calc", saved, "--format", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Record::parse(r.out)["segments"][0]["DP_total"].get<double>(),
              k["DP_total"].get<double>());

    app->document().undo_stack().undo();  // the second store changed nothing: the choice
    EXPECT_EQ(app->document().state().segments[0], le);
    // The default method is kept as null in the state, while the box shows its name. That is also
    // why the save below writes no member for it.
    EXPECT_TRUE(app->document().state().fittings_method.is_null());
    EXPECT_EQ(choice("cb_fittings_method")->text(), "Equivalent length by NPS");
    // The default is not written.
    dialogs->queue_save(saved);
    ASSERT_TRUE(app->save_json_to_file());
    EXPECT_EQ(read_file_bytes(saved.toStdString()).find("fittings_method"), std::string::npos);
}

TEST_F(RouteWindowTest, LegendShowsLengthRatiosInTheCraneMode) {
    app->_show_fittings_legend();
    QWidget* legend = app->findChild<QWidget*>("legend_window");
    ASSERT_TRUE(legend);
    EXPECT_FALSE(legend->findChild<QLabel*>("legend_codes")->text().contains("L/D"));
    legend->close();
    QCoreApplication::processEvents();
    choose(choice("cb_fittings_method"), "Resistance coefficient (Crane)");
    app->_show_fittings_legend();
    // The closed first legend may still be a child of the window at this point, so the newest one
    // is taken from the end of the list instead of the first match.
    legend = app->findChildren<QWidget*>("legend_window").last();
    const QString codes = legend->findChild<QLabel*>("legend_codes")->text();
    EXPECT_TRUE(codes.contains("e90 : Elbow 90° (standard)  L/D = 30")) << codes.toStdString();
    EXPECT_TRUE(codes.contains("gv : ")) << codes.toStdString();
    EXPECT_TRUE(codes.contains("cp : ")) << codes.toStdString();
    legend->close();
}

TEST_F(RouteWindowTest, PipeSizeChoiceWritesOnlyTheDiameter) {
    give_drawing({1, 2});
    type_into(entry("ent_L"), "12");
    type_into(entry("ent_Dmm"), "65");
    // Taken after the two entries are typed, so that the comparison at the end covers the pipe
    // size choices alone.
    const auto steps = app->document().undo_stack().count();
    struct Case {
        const char* nps;
        const char* schedule;
        const char* refusal;  // the warning; none: the inner diameter is written
        // Steel unless a case says otherwise; it selects the catalogue table that the expected
        // diameter is read from.
        PipeKind kind = PipeKind::steel;
    };
    for (const Case& c : {Case{"2", "40", nullptr}, Case{"1 1/4", "XS", nullptr},
                          Case{"1", "PVC 80", nullptr, PipeKind::pvc},
                          Case{"1/8", "160", "NPS 1/8 has no schedule 160"}}) {
        SCOPED_TRACE(std::string(c.nps) + " " + c.schedule);
        choose(choice("cb_pipe_nps"), c.nps);  // written with the schedule shown
        const QString before = entry("ent_Dmm")->text();
        // Choosing the NPS has already tried the combination with the schedule left from the
        // previous case. Clearing here makes the dialogs counted below belong to the schedule
        // choice.
        dialogs->clear();
        choose(choice("cb_pipe_schedule"), c.schedule);
        if (c.refusal) {
            EXPECT_EQ(entry("ent_Dmm")->text(), before);
            ASSERT_EQ(dialogs->calls().size(), 1u);
            EXPECT_EQ(dialogs->last().title, "Pipe size");
            EXPECT_EQ(dialogs->last().text, c.refusal);
        } else {
            // The list shows "PVC 80", but the catalogue takes the plain "80" together with the
            // pipe kind.
            const QString schedule = QString(c.schedule).remove("PVC ");
            EXPECT_EQ(entry("ent_Dmm")->text().toStdString(),
                      decimal_text(pipe_dimensions(c.nps, schedule.toStdString(), c.kind).id_mm));
            EXPECT_TRUE(dialogs->calls().empty());
        }
    }
    // ASME B36.10M: 60.3 mm less twice 3.91 mm.
    choose(choice("cb_pipe_schedule"), "40");
    // Here the size is chosen last, so this choice is what writes the diameter, with schedule 40
    // already in place.
    choose(choice("cb_pipe_nps"), "2");
    EXPECT_EQ(entry("ent_Dmm")->text(), "52.48");
    EXPECT_EQ(entry("ent_L")->text(), "12");
    EXPECT_EQ(app->document().undo_stack().count(), steps);  // the project is untouched
    EXPECT_EQ(rows(), 0);
}

TEST_F(RouteWindowTest, PreviewMarksTheCriticalPathLabels) {
    give_drawing({1, 2, 3, 4});
    store(1, 2, "10", "50", "2");
    // Both branches carry 1 L/s through 40 mm with no elevations given, so the length decides: 40
    // m against 5 m.
    store(2, 3, "40", "40", "1");  // the longer, narrower branch is the critical one
    store(2, 4, "5", "40", "1");
    QStringList marked, plain;
    for (ItemId id : canvas()->find_all()) {
        // Text items are told apart by fill: #c0392b for segment labels on the critical path, #222
        // for the other segment labels. Texts in further colours are left out of both lists.
        if (canvas()->type(id) != "text") continue;
        const QString fill = canvas()->itemcget(id, "fill");
        if (fill == "#c0392b") marked << canvas()->itemcget(id, "text");
        if (fill == "#222") plain << canvas()->itemcget(id, "text");
    }
    EXPECT_EQ(marked, (QStringList{"L=10.00 m | Q=2.00 L/s | D=50 mm",
                                   "L=40.00 m | Q=1.00 L/s | D=40 mm"}));
    EXPECT_EQ(plain, QStringList{"L=5.00 m | Q=1.00 L/s | D=40 mm"});
    // Choosing node 2 as the source leaves node 1's segment out: no tree, nothing marked.
    choose(named<RouteView>("route_view")->cb_route_source, "2");
    // No filter on the item type here, so a line or shape left in the marking colour fails as
    // well.
    for (ItemId id : canvas()->find_all())
        EXPECT_NE(canvas()->itemcget(id, "fill"), "#c0392b");
}

TEST_F(RouteWindowTest, PropertiesLabelNamesThePhase) {
    struct Case {
        const char* P_kPa;
        const char* T_C;
        const char* phase;
    };
    // For water, 20 °C at 101.325 kPa is below boiling; 80 °C at 5 kPa is far above it, as the
    // vapour pressure there is about 47 kPa; 30 MPa and 400 °C both exceed the critical point at
    // about 22.06 MPa and 374 °C.
    for (const Case& c : {Case{"101.325", "20", "liquid"}, Case{"5", "80", "gas"},
                          Case{"30000", "400", "supercritical"}}) {
        SCOPED_TRACE(c.phase);
        type_into(entry("ent_P_kPa"), c.P_kPa);
        // The label is read after both entries are set, because the state in between mixes the new
        // pressure with the old temperature.
        type_into(entry("ent_T_C"), c.T_C);
        EXPECT_TRUE(label("lbl_props")->text().endsWith(QString(",  phase: ") + c.phase))
            << label("lbl_props")->text().toStdString();
    }
}

}  // namespace
}  // namespace vantrel
