/*
 * Saves, loads, closes and opens projects through the real window, while scripted dialogs answer
 * in place of a user. A test queues the answers first, in the order the action will ask for them,
 * then calls the action and inspects the recorded dialog calls, the window and the document. Files
 * live in a temporary directory of the fixture and are read back as bytes or parsed, so what is on
 * disk is checked apart from what the window shows. Several tests start a new project between
 * saving and loading, so that state left in the window cannot pass for loaded data.
 */
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

#include "core/error.h"
#include "core/file_io.h"
#include "project/project_file.h"
#include "project/project_state.h"
#include "tests/app/app_fixture.h"

namespace vantrel {
namespace {

class ProjectFilesTest : public AppTest {
  protected:
    // The window is built by the base class first. A fatal failure here makes GoogleTest skip the
    // test body, so no test runs without a directory to write to.
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Cleared first, because inserting at 0 alone would put the new name in front of the old one.
    void name_project(const QString& name) {
        entry("project_name")->tk_clear();
        entry("project_name")->tk_insert(0, name);
    }
    // Saves through the dialog into `file`.
    void save_as(const QString& file) {
        // Queued before the call, since the save asks for its file name while it runs.
        dialogs->queue_save(file);
        app->save_json_to_file();
    }
    void load(const QString& file) {
        dialogs->queue_open(file);
        app->load_json_from_file();
    }
    // Puts a file on disk without the window or its dialogs, for contents the window itself would
    // not write.
    void write(const QString& file, const std::string& text) {
        save_file_atomic(file.toStdString(), text);
    }
    // Deletes the directory with all its files when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(ProjectFilesTest, SaveNeedsADrawing) {
    type_into(entry("ent_L"), "10");  // a filled form is no drawing
    app->save_json_to_file();
    // One call means the information box came at once and no file name was asked for.
    ASSERT_EQ(dialogs->calls().size(), 1u);
    EXPECT_EQ(dialogs->last().kind, QStringLiteral("info"));
    EXPECT_EQ(dialogs->last().title, QStringLiteral("Nothing to save"));
    EXPECT_EQ(dialogs->last().text, QStringLiteral("No Drawing to Save."));
    EXPECT_EQ(app->windowTitle(), QStringLiteral("Vantrel"));

    app->_on_editor_save(Record{{"items", Record::array()}});  // an empty drawing is a drawing
    save_as(path(QStringLiteral("empty.nwk")));
    EXPECT_EQ(dialogs->last().title, QStringLiteral("Saved"));
}

TEST_F(ProjectFilesTest, SaveDialogNameTitleAndFile) {
    give_drawing({1, 2});
    store(1, 2, QStringLiteral("10"), QStringLiteral("50"), QStringLiteral("2"),
          QStringLiteral("0"), QStringLiteral("3.5"), QStringLiteral("e90x2, gv"));
    // Drops the calls made so far, so that the first save_file call below is the one under test.
    dialogs->clear();
    name_project(QStringLiteral("Pump house"));
    save_as(path(QStringLiteral("pump")));  // the dialog adds the extension
    // Looked up by kind, because the last call by now is the "Saved" box that followed it.
    const DialogCall ask = dialogs->calls_of(QStringLiteral("save_file")).at(0);
    EXPECT_EQ(ask.title, QStringLiteral("Save File"));
    ASSERT_EQ(ask.filters.size(), 1u);
    EXPECT_EQ(ask.filters[0].label, QStringLiteral("Vantrel files"));
    EXPECT_EQ(ask.filters[0].patterns, QStringList{QStringLiteral("*.nwk")});
    EXPECT_EQ(ask.default_extension, QStringLiteral(".nwk"));
    EXPECT_EQ(ask.initial_name, QStringLiteral("Vantrel Pump house.nwk"));
    EXPECT_EQ(dialogs->last().title, QStringLiteral("Saved"));
    EXPECT_EQ(dialogs->last().text, QStringLiteral("Project Saved."));
    EXPECT_EQ(app->windowTitle(), QStringLiteral("Vantrel - Pump house"));

    const LoadedProject p =
        read_project_text(read_file_bytes(path(QStringLiteral("pump.nwk")).toStdString()));
    EXPECT_EQ(p.project_name, "Pump house");
    // The fittings are kept as typed, with blank and comma, not rebuilt from the parsed list.
    EXPECT_EQ(p.segments[0]["fit_short_raw"], "e90x2, gv");
    // The fifth value given to store, "3.5", belongs to the second node of the segment.
    EXPECT_EQ(*p.node_elevations.find(2), 3.5);
    // Comparing the dumped text checks the order of the members as well as their values. The form
    // was not touched, so these are its starting values.
    EXPECT_EQ(p.fluid_settings.dump(),
              R"({"fluid":"Water","P_kPa":101.325,"T_C":20.0,"P_res_bar":0.0,"material":"PVC"})");

    // Cancelled dialog: nothing happens; empty name: a blank in the initial name, title kept.
    name_project(QStringLiteral(""));
    dialogs->clear();
    // No value stands for a cancelled dialog. The single call counted below shows that neither a
    // "Saved" nor an error box followed.
    dialogs->queue_save(std::nullopt);
    app->save_json_to_file();
    EXPECT_EQ(dialogs->calls().size(), 1u);
    EXPECT_EQ(dialogs->last().initial_name, QStringLiteral("Vantrel .nwk"));
    EXPECT_EQ(app->windowTitle(), QStringLiteral("Vantrel - Pump house"));
}

TEST_F(ProjectFilesTest, FailedSaveReportsAndKeepsTheOldFile) {
    give_drawing({1, 2});
    write(path(QStringLiteral("keep.nwk")), "old contents");
    name_project(QStringLiteral("Depot"));
    // The folder does not exist and saving does not create it, so the write must fail.
    save_as(path(QStringLiteral("missing/folder/x.nwk")));
    EXPECT_EQ(dialogs->last().kind, QStringLiteral("error"));
    EXPECT_EQ(dialogs->last().title, QStringLiteral("Error"));
    EXPECT_EQ(app->windowTitle(),
              QStringLiteral("Vantrel - Depot"));  // set after the error box too
    EXPECT_EQ(read_file_bytes(path(QStringLiteral("keep.nwk")).toStdString()), "old contents");
}

// Equal bytes demand that number formats, member order and unknown members all survive a save, a
// load and a second save. The data is spread wide so that a loss anywhere shows.
TEST_F(ProjectFilesTest, RoundTripOfARealProjectGivesTheSameBytes) {
    give_drawing({1, 2, 3, 4, 5, 6});
    choose(choice("cb_material"), "Custom…");
    type_into(entry("ent_eps_header"), "0.2");
    // i takes each node five times in turn and j walks through the five others. For k = 7, i = 2
    // and j = (2 + 2) % 6 + 1 = 5; for k = 25, i = 6 and j = 6 % 6 + 1 = 1. j would equal i only
    // if k % 5 were 5, so no segment joins a node to itself.
    for (int k = 0; k < 30; ++k) {  // every ordered pair of six nodes: 30 segments
        const int i = k / 5 + 1;
        const int j = (i + k % 5) % 6 + 1;
        // Lengths, diameters, flows and elevations all differ from one k to the next, and each
        // third segment has no fittings, so empty texts make the round trip too.
        store(i, j, QString::number(5 + k), QString::number(25 + k), QString::number(0.5 + 0.1 * k),
              QStringLiteral(""), QString::number(0.25 * k),
              k % 3 ? QStringLiteral("e90x2") : QStringLiteral(""));
    }
    ASSERT_EQ(rows(), 30);
    // Works on a copy and hands it back through change. The added member is one the window does
    // not know, and it has to reach the file and come back.
    Record marked = app->document().state().segments;
    for (Record& s : marked)
        s["note"] = "foreign";
    app->document().change(QStringLiteral(""), {.segments = std::move(marked)});
    name_project(QStringLiteral("Plant"));
    save_as(path(QStringLiteral("a.nwk")));
    const std::string first = read_file_bytes(path(QStringLiteral("a.nwk")).toStdString());
    // Answers the question new_project asks before it discards the work.
    dialogs->queue_yes_no(true);
    app->new_project();
    // The table must be empty here; otherwise the 30 rows after the load could be the old ones.
    EXPECT_EQ(rows(), 0);
    load(path("a.nwk"));
    EXPECT_EQ(dialogs->last().title, "Loaded");
    EXPECT_EQ(dialogs->last().text, "Project Loaded");
    EXPECT_EQ(entry("ent_eps_header")->text(), "0.2");
    // The entry must come back editable as well as filled, because the saved material is the
    // custom one.
    EXPECT_TRUE(entry("ent_eps_header")->isEnabled());
    EXPECT_EQ(rows(), 30);
    save_as(path(QStringLiteral("b.nwk")));
    EXPECT_EQ(read_file_bytes(path(QStringLiteral("b.nwk")).toStdString()), first);
}

// Members the window does not edit are still the file's after a load and a save.
TEST_F(ProjectFilesTest, RouteSourceAndFittingsMethodSurviveTheWindow) {
    Record file = Record::parse(read_file_bytes(VANTREL_TEST_DATA "/worked_example.nwk"));
    // Saving is refused without a drawing, and an empty one is enough.
    file["drawing_state"] = Record{{"items", Record::array()}};
    file["route_source"] = 1;
    file["fittings_method"] = "Resistance coefficient (Crane)";
    save_file_atomic(path(QStringLiteral("in.nwk")).toStdString(), file.dump(2));
    load(path(QStringLiteral("in.nwk")));
    save_as(path(QStringLiteral("out.nwk")));
    const Record saved =
        Record::parse(read_file_bytes(path(QStringLiteral("out.nwk")).toStdString()));
    EXPECT_EQ(saved["route_source"], 1);
    EXPECT_EQ(saved["fittings_method"], "Resistance coefficient (Crane)");
}

// The same state is compared after each refusal, so a load that changes something before it finds
// the error fails here.
TEST_F(ProjectFilesTest, RefusedFileChangesNothing) {
    give_drawing({1, 2});
    store(1, 2, QStringLiteral("10"), QStringLiteral("50"), QStringLiteral("2"));
    name_project(QStringLiteral("Keep me"));
    const Record before = app->document().state().segments;
    // Three depths of error: no JSON at all, valid JSON that is not an object, and an object with
    // a member of the wrong type.
    for (const char* bad : {"not json", "[1, 2]", "{\"segments\": 5}"}) {
        write(path(QStringLiteral("bad.nwk")), bad);
        dialogs->clear();
        load(path("bad.nwk"));
        EXPECT_EQ(dialogs->last().title, "Error") << bad;
        EXPECT_EQ(entry("project_name")->text(), "Keep me");
        EXPECT_EQ(app->document().state().segments, before);
        EXPECT_EQ(rows(), 1);
    }
    dialogs->clear();
    dialogs->queue_open(std::nullopt);  // cancelled: silence
    app->load_json_from_file();
    EXPECT_EQ(dialogs->calls().size(), 1u);
    // Opening also offers all files, while the save dialog has the project filter alone.
    EXPECT_EQ(dialogs->last().filters.size(), 2u);
    EXPECT_EQ(dialogs->last().filters[1].label, QStringLiteral("All files"));
}

// A file above the size the window reads in pieces: refused with the message the whole text
// gives, changing nothing; once mended, loaded as the whole text reads.
TEST_F(ProjectFilesTest, ABigFileReadInPiecesLoadsOrIsRefusedWhole) {
    std::string good = R"({"project_name": "Big", "drawing_state": {"items": [)";
    // The last tag holds an escaped quote and two opening brackets inside a string. A reader that
    // looks for the ends of items by counting brackets or quotes without following strings would
    // cut in the wrong place.
    const std::string item = R"(
      {
        "type": "line",
        "coords": [1.5, 2, 3.25, 4],
        "fill": "#111",
        "tags": ["imported", "edge \"[{"]
      })";
    // As many items as fit in 17 MiB; the text around them is a few bytes more.
    const size_t n = (size_t{17} << 20) / item.size();
    for (size_t k = 0; k < n; ++k)
        good += item + (k + 1 < n ? "," : "");
    good += "\n  ]},\n  \"segments\": []\n}\n";
    std::string bad = good;
    // The byte 0xff occurs nowhere in UTF-8. It sits in the last item, so nearly the whole file
    // has been read when the error turns up, and what was read by then must be thrown away.
    bad.insert(bad.rfind("\"edge"), "\xff");  // the last item's text is not UTF-8
    write(path(QStringLiteral("bad.nwk")), bad);
    write(path(QStringLiteral("good.nwk")), good);

    give_drawing({1, 2});
    name_project(QStringLiteral("Keep me"));
    // Kept to show that the refused load left the drawing alone.
    const CompactDrawing before = app->document().state().drawing_state;
    dialogs->clear();
    load(path(QStringLiteral("bad.nwk")));
    std::string expected;
    try {
        FittingTables tables = FittingTables::builtin();
        // Reads the same text in one go to obtain the message the window has to show, so the test
        // does not fix its wording.
        read_project_state(bad, FluidTexts{}, tables);
    } catch (const Error& e) {
        expected = e.what();
    }
    // Stops if the whole text was accepted after all, because then there is no message to compare
    // with.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(dialogs->last().title, "Error");
    EXPECT_EQ(dialogs->last().text.toStdString(), expected);
    EXPECT_TRUE(app->document().state().drawing_state.same_data(before));
    EXPECT_EQ(entry("project_name")->text(), "Keep me");

    load(path(QStringLiteral("good.nwk")));
    FittingTables tables = FittingTables::builtin();
    // The reading in one go serves as the reference for the one in pieces.
    const ProjectState whole = read_project_state(good, FluidTexts{}, tables);
    EXPECT_EQ(entry("project_name")->text(), "Big");
    ASSERT_EQ(app->document().state().drawing_state.size(), n);
    EXPECT_TRUE(app->document().state().drawing_state == whole.drawing_state);
}

TEST_F(ProjectFilesTest, LoadConversionsIntoTheWindow) {
    give_drawing({1, 2});
    // Takes the drawing's own JSON, so the file written by hand below holds nodes 1 and 2 in the
    // form the program uses.
    const std::string items = app->document().state().drawing_state.to_record().dump();
    write(path(QStringLiteral("p.nwk")), R"({"project_name": "", "drawing_state": )" + items +
                                             R"(, "node_elevations": {"1": 2.0, "x": 1.0},
        "table_nps": {"2": {"e90": 10.0}},
        "codebook": {"gv": "Schieber"},
        "fluid_settings": {"fluid": "Air", "P_kPa": 250, "T_C": 1e-05, "P_res_bar": -1,
                           "material": "Custom…"}})");
    app->setWindowTitle("Vantrel - Before");
    load(path("p.nwk"));
    EXPECT_EQ(dialogs->last().title, "Loaded");
    EXPECT_EQ(app->windowTitle(), "Vantrel - Before");  // empty name keeps the title
    EXPECT_EQ(choice("cb_fluid")->text(), "Air");
    EXPECT_EQ(entry("ent_P_kPa")->text(), "250");
    EXPECT_EQ(entry("ent_T_C")->text(), "0.00001");  // plain decimals the entry accepts
    // The negative value is not shown; the entry is left empty.
    EXPECT_EQ(entry("ent_P_res_bar")->text(), "");
    EXPECT_EQ(entry("ent_eps_header")->text(), "0.0015");  // kept: no epsmm_custom
    EXPECT_TRUE(entry("ent_eps_header")->isEnabled());
    // One bad key loses every elevation; the drawing's nodes come back at 0.0.
    EXPECT_EQ(*app->document().state().node_elevations.find(1), 0.0);
    EXPECT_EQ(choice("cb_start")->count(), 2);

    // The merged row serves segments stored later, even after New Project.
    dialogs->clear();
    // Replaces the 0.00001 left by the loaded file before the segment is stored.
    type_into(entry("ent_T_C"), "20");
    dialogs->queue_yes_no(true);
    app->new_project();
    give_drawing({1, 2});
    store(1, 2, QStringLiteral("10"), QStringLiteral("50"), QStringLiteral("2"), QStringLiteral(""),
          QStringLiteral(""), QStringLiteral("e90, gv"));
    ASSERT_EQ(rows(), 1);
    // The diameter 50 selects the row "2" from the file, whose e90 of 10 feet is 10 x 0.3048 =
    // 3.048 metres. The built-in row would not prove that the loaded value is in use.
    EXPECT_DOUBLE_EQ(
        app->document().state().segments[0]["manual_fittings"][0]["value"].get<double>(), 3.048);
    // The file's codebook supplies the name for gv, and the fittings keep the order in which they
    // were typed.
    EXPECT_EQ(app->document().state().segments[0]["manual_fittings"][1]["type"], "Schieber");
}

TEST_F(ProjectFilesTest, ClosePromptYesSavesThenCloses) {
    give_drawing({1, 2});
    // The close asks two things in turn: whether to save, then where. Both answers have to be
    // queued in that order.
    dialogs->queue_answer(Dialogs::Answer::Yes);
    dialogs->queue_save(std::nullopt);  // cancelled: the work is not saved, so stay open
    // close returns false when the window refuses to close, so the same window can be asked again
    // below.
    EXPECT_FALSE(app->close());
    dialogs->queue_answer(Dialogs::Answer::Yes);
    dialogs->queue_save(path(QStringLiteral("closing.nwk")));
    EXPECT_TRUE(app->close());
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("closing.nwk"))));
}

TEST_F(ProjectFilesTest, CommandLineOpen) {
    // A file that does not exist is passed over without a message, and so is an empty argument
    // list.
    app->open_from_command_line({path_from_qstring(path("absent.nwk")), "ignored"});
    app->open_from_command_line({});
    EXPECT_TRUE(dialogs->calls().empty());
    give_drawing({1, 2});
    store(1, 2, QStringLiteral("10"), QStringLiteral("50"), QStringLiteral("2"));
    name_project(QStringLiteral("From disk"));
    save_as(path(QStringLiteral("cli.nwk")));
    dialogs->queue_yes_no(true);
    app->new_project();
    dialogs->clear();
    // Nothing is queued for an open dialog: the path goes straight to the load, which still
    // reports "Loaded".
    app->open_from_command_line({path_from_qstring(path("cli.nwk"))});
    EXPECT_EQ(dialogs->last().title, "Loaded");
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(entry("project_name")->text(), "From disk");
}

// The name comes from the command line as bytes: Qt's form of a Latin-1 name would lose them.
TEST_F(ProjectFilesTest, CommandLineOpenKeepsANameThatIsNotUtf8) {
    give_drawing({1, 2});
    store(1, 2, "10", "50", "2");
    name_project("Latin");
    save_as(path("plain.nwk"));
    // 0xe9 is é in Latin-1, but followed by a full stop it is not valid UTF-8. The path is built
    // from bytes, since a QString could not hold the name.
    const std::filesystem::path latin = path_from_qstring(dir.path()) / "caf\xe9.nwk";
    // The project is saved under a plain name and then copied, because the save dialog's answer is
    // a QString.
    save_file_atomic(latin, read_file_bytes(path_from_qstring(path("plain.nwk"))));
    dialogs->queue_yes_no(true);
    app->new_project();
    dialogs->clear();
    app->open_from_command_line({latin});
    EXPECT_EQ(dialogs->last().title, "Loaded");
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(entry("project_name")->text(), "Latin");
    // Removed by its byte name, as Qt's clean-up of the directory goes by QString names.
    std::filesystem::remove(latin);
}

}  // namespace
}  // namespace vantrel
