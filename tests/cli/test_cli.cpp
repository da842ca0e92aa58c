/*
 * Runs the vantrel-cli program as a child process through cli() and checks its exit status,
 * standard output and standard error. The props and calc commands are driven with the worked
 * example or with project files written to a temporary directory, and JSON output is parsed back
 * into a Record for its numbers to be compared. The statuses form a contract: 0 for a result, 1
 * for input that cannot be used, 2 for a wrong command line. A crash gives -1 in cli(), so it
 * cannot pass for a refusal. The tests share no state but the example's path, and what they write
 * goes to a directory of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QProcess>
#include <QTemporaryDir>

#include "core/file_io.h"
#include "core/record.h"
#include "hydraulics/friction.h"
#include "project/project_file.h"
#include "tests/cli/cli_run.h"

namespace vantrel {
namespace {

// VANTREL_TEST_DATA must expand to a plain string literal, since the compiler joins it to the file
// name here. The example is read by many tests, so a test that needs another content writes a
// changed copy elsewhere.
const QString kExample = QStringLiteral(VANTREL_TEST_DATA "/worked_example.nwk");

// The three runs cover the ways to a roughness: none given (0.0015), given as a number, and looked
// up from a material's name.
TEST(Cli, PropsGivesCoolPropsValues) {
    const CliRun r =
        cli({QStringLiteral("props"), QStringLiteral("--fluid"), QStringLiteral("Water"),
             QStringLiteral("--pressure-kpa"), QStringLiteral("101.325"),
             QStringLiteral("--temperature-c"), QStringLiteral("20")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Record j = Record::parse(r.out);
    EXPECT_NEAR(j["rho"].get<double>(), 998.207, 1e-3);
    EXPECT_NEAR(j["mu"].get<double>(), 1.0016e-3, 1e-7);
    EXPECT_EQ(j["epsmm"], 0.0015);
    // The temperature -10 begins with a dash, so this run also shows that a negative number after
    // an option is read as its value and not as another option.
    const CliRun custom = cli(
        {QStringLiteral("props"), QStringLiteral("--fluid"), QStringLiteral("Air"),
         QStringLiteral("--pressure-kpa"), QStringLiteral("200"), QStringLiteral("--temperature-c"),
         QStringLiteral("-10"), QStringLiteral("--roughness-mm"), QStringLiteral("0.2")});
    ASSERT_EQ(custom.status, 0) << custom.err;
    EXPECT_EQ(Record::parse(custom.out)["epsmm"], 0.2);
    // No --roughness-mm here: the 0.26 can come from the material's name alone.
    const CliRun steel =
        cli({QStringLiteral("props"), QStringLiteral("--fluid"), QStringLiteral("Water"),
             QStringLiteral("--pressure-kpa"), QStringLiteral("101.325"),
             QStringLiteral("--temperature-c"), QStringLiteral("20"), QStringLiteral("--material"),
             QStringLiteral("Cast iron")});
    EXPECT_EQ(Record::parse(steel.out)["epsmm"], 0.26);
}

// Recomputes the first segment by hand from its inputs, so that an error in the program's chain
// from Reynolds number to grand total shows as a number.
TEST(Cli, CalcWorkedExampleAsJson) {
    const CliRun r =
        cli({QStringLiteral("calc"), kExample, QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Record j = Record::parse(r.out);
    const Record& s = j["segments"][0];
    // With 2 L/s in a 50 mm pipe v is 0.002 / (pi * 0.05^2 / 4) = 1.0186 m/s, and 998 * 1.0186 *
    // 0.05 / 0.001 gives about 50828.
    const double Re = s["Re"].get<double>();
    EXPECT_NEAR(Re, 50827.7, 0.05);
    // The second argument is the relative roughness, both lengths in metres: 0.045 mm over 50 mm
    // is 0.0009. Starting from the Re that was printed lets f be compared exactly below, which
    // holds only while the JSON carries doubles without loss.
    const double f = darcy_friction_factor(Re, 0.045e-3 / 0.05);
    EXPECT_EQ(s["f"].get<double>(), f);
    const double v = s["v"].get<double>();
    // The 13.3528 m are the 10 m of pipe and 3.3528 m of equivalent length for the fittings e90x2.
    // Leaving out the fittings would show here.
    const double h_f = f * (13.3528 / 0.05) * v * v / (2 * 9.80665);
    // The 3.0 is the rise from z_i = 0 to z_j = 3 m. Friction and rise come to about 32.6 kPa,
    // which with the 150 kPa residual pressure makes the 1.826 bar that the table test looks for.
    const double dp_total = 998.0 * 9.80665 * (h_f + 3.0);
    EXPECT_NEAR(s["DP_total"].get<double>(), dp_total, 1e-9);
    EXPECT_EQ(s["fit_short_raw"], "e90x2");
    EXPECT_EQ(s["rho"], 998.0);  // stored fluid values without --refresh-fluid
    const Record& t = j["totals"];
    EXPECT_EQ(t["P_res_bar"], 1.5);
    EXPECT_EQ(t["P_res_Pa"], 150000.0);
    EXPECT_NEAR(t["grand_total_Pa"].get<double>(), dp_total + 150000.0, 1e-9);
    EXPECT_NEAR(t["grand_total_bar"].get<double>(), (dp_total + 150000.0) / 100000.0, 1e-14);
    // The keys are gathered in the order of the output, so the comparison fails on a moved key as
    // well as on a missing or an added one.
    std::vector<std::string> keys;
    for (const auto& [k, value] : t.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"DP_fric", "DP_static", "DP_total", "h_f", "h_static",
                                              "h_total", "P_res_bar", "P_res_Pa", "grand_total_Pa",
                                              "grand_total_bar"}));
}

// The stored density is 998.0, as the test above shows, so 998.207 can appear only if the
// properties were computed anew. The roughness 0.045 differs from the 0.0015 that props gives
// without a material, so it shows that the file's material counts.
TEST(Cli, RefreshFluidUsesTheFilesSettings) {
    const CliRun r = cli({QStringLiteral("calc"), kExample, QStringLiteral("--format"),
                          QStringLiteral("json"), QStringLiteral("--refresh-fluid")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Record s = Record::parse(r.out)["segments"][0];
    EXPECT_NEAR(s["rho"].get<double>(), 998.207, 1e-3);
    EXPECT_EQ(s["epsmm"], 0.045);  // carbon steel (new)
}

// The header is compared whole, as its names and order are what a reader of the CSV relies on. The
// row is searched with its leading newline, so that it must start a line.
TEST(Cli, CsvAndTableShowTheSegmentTable) {
    const CliRun csv =
        cli({QStringLiteral("calc"), kExample, QStringLiteral("--format"), QStringLiteral("csv")});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')),
              "i,j,z_i(m),z_j(m),Δh(m),L(m),D(mm),Q(L/s),v(m/s),h_f(m),h_static(m),h_total(m),"
              "ΔP_fric(Pa),ΔP_static(Pa),ΔP_total(Pa),Fittings");
    EXPECT_NE(csv.out.find("\n1,2,0.000,3.000,3.000,10.000,50.0,2.00,1.019,"), std::string::npos)
        << csv.out;
    // Without --format the result is the table with the totals below it.
    const CliRun table = cli({QStringLiteral("calc"), kExample});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("Grand Total P: 1.826 bar"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("Σh_static: 3.000 m"), std::string::npos);
}

// The second run reads what the first one wrote. The example itself is not compared, because the
// first write may complete its records; from then on, reading, computing and writing must change
// no byte.
TEST(Cli, WriteRoundTripsByteForByte) {
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("a.nwk")),
                  second = dir.filePath(QStringLiteral("b.nwk"));
    ASSERT_EQ(cli({QStringLiteral("calc"), kExample, QStringLiteral("--format"),
                   QStringLiteral("csv"), QStringLiteral("--write"), first})
                  .status,
              0);
    ASSERT_EQ(cli({QStringLiteral("calc"), first, QStringLiteral("--format"), QStringLiteral("csv"),
                   QStringLiteral("--write"), second})
                  .status,
              0);
    const std::string a = read_file_bytes(first.toStdString());
    EXPECT_EQ(a, read_file_bytes(second.toStdString()));
    const LoadedProject p = read_project_text(a);
    EXPECT_EQ(p.project_name, "Pump house");
    EXPECT_EQ(p.segments[0]["Le_nodes"], 0.0);  // recomputed record is complete
    EXPECT_EQ(p.table_nps.size(), 14u);
}

// Covers the stages at which a project can be refused: parsing, the top level, a field's presence,
// its type, its range, the two nodes, a nested fitting, and text that is not UTF-8.
TEST(Cli, MalformedProjectsExitWithOneAndAMessage) {
    QTemporaryDir dir;
    // The members of a segment without L and without the closing brace, so that a case can leave L
    // out or append the L it wants to test.
    const std::string seg =
        R"("i": 1, "j": 2, "Dmm": 50, "QLs": 2, "rho": 998, "mu": 0.001, "epsmm": 0.045)";
    const std::pair<std::string, std::string> cases[] = {
        {"not json at all", "Not a valid project file"},
        {"[1, 2, 3]", "top level is not a JSON object"},
        {"{\"segments\": [{" + seg + "}]}", "missing field \"L\""},
        {"{\"segments\": [{" + seg + ", \"L\": \"ten\"}]}", "\"L\" is not a number"},
        {"{\"segments\": [{" + seg + ", \"L\": 0}]}",
         "Invalid inputs: L, Dmm, rho, mu must be > 0."},
        {R"({"segments": [{"i": 2, "j": 2, "L": 1, "Dmm": 50, "QLs": 2, "rho": 998, "mu": 0.001, "epsmm": 0}]})",
         "Start and End nodes must be different."},
        {"{\"segments\": [{" + seg + ", \"L\": 1, \"manual_fittings\": [{\"value\": 1}]}]}",
         "missing field \"method\""},
        {"{\"segments\": 7}", "\"segments\" is not a list"},
        {std::string("{\"project_name\": \"\xff\"}"), "Not a valid project file"},
    };
    // Numbers the files bad0.nwk, bad1.nwk and so on, so no case can read the content of another.
    int k = 0;
    for (const auto& [content, message] : cases) {
        const QString path = dir.filePath(QStringLiteral("bad%1.nwk").arg(k++));
        save_file_atomic(path.toStdString(), content);
        const CliRun r =
            cli({QStringLiteral("calc"), path, QStringLiteral("--format"), QStringLiteral("json")});
        EXPECT_EQ(r.status, 1) << content;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        // One newline means one line of message: a second message or a trace printed after it
        // would fail.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(cli({QStringLiteral("calc"), dir.filePath(QStringLiteral("absent.nwk"))}).status, 1);
}

// Segments are computed and formatted in blocks on several threads: the output keeps their
// order and joins, and a failure names the first failing segment, as one loop would.
TEST(Cli, ManySegmentsInOrderAndTheFirstFailureNamed) {
    QTemporaryDir dir;
    // Builds a chain of n segments k -> k + 1. From bad_from on the odd ones get L = 0, which is
    // refused; the others get lengths from 1 to 5 m.
    auto project = [](int n, int bad_from) {
        Record segs = Record::array();
        for (int k = 1; k <= n; ++k)
            segs.push_back(Record{{"i", k},
                                  {"j", k + 1},
                                  {"L", k >= bad_from && k % 2 ? 0.0 : 1.0 + k % 5},
                                  {"Dmm", 50.0},
                                  {"QLs", 2.0},
                                  {"rho", 998.0},
                                  {"mu", 0.001},
                                  {"epsmm", 0.045}});
        return Record{{"project_name", "Many"}, {"segments", segs}}.dump(2);
    };
    const QString good = dir.filePath(QStringLiteral("good.nwk")),
                  bad = dir.filePath(QStringLiteral("bad.nwk"));
    // 1 << 30 lies far above n, so no segment of this project is bad.
    save_file_atomic(good.toStdString(), project(3000, 1 << 30));
    // 1701 is odd and so the first bad one, but 1703, 1705 and so on up to 2999 fail too. A thread
    // working on a later block may meet its failure earlier in time, and that one must not be
    // reported.
    save_file_atomic(bad.toStdString(), project(3000, 1701));
    const CliRun json =
        cli({QStringLiteral("calc"), good, QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(json.status, 0) << json.err;
    const Record segs = Record::parse(json.out)["segments"];
    ASSERT_EQ(segs.size(), 3000u);
    // Record k holds segment k + 1, so a swapped or lost block fails at its first record. ASSERT
    // stops there and spares thousands of further messages.
    for (size_t k = 0; k < segs.size(); ++k)
        ASSERT_EQ(segs[k]["i"], k + 1);
    const CliRun csv =
        cli({QStringLiteral("calc"), good, QStringLiteral("--format"), QStringLiteral("csv")});
    ASSERT_EQ(csv.status, 0) << csv.err;
    // 3000 rows and the header, each ended by a newline; the CSV has no lines for totals.
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 3001);
    EXPECT_NE(csv.out.find("\n2999,3000,"), std::string::npos);
    // Searching back from size - 2 passes over the final newline and finds the one before the last
    // line. Equality therefore means that segment 3000 is the last row.
    EXPECT_EQ(csv.out.find("\n3000,3001,"), csv.out.rfind('\n', csv.out.size() - 2));
    for (const QString& format : {QStringLiteral("json"), QStringLiteral("table")}) {
        const CliRun r = cli({QStringLiteral("calc"), bad, QStringLiteral("--format"), format});
        EXPECT_EQ(r.status, 1);
        // The whole of standard error is compared, so a second failing segment or any other line
        // would show.
        EXPECT_EQ(r.err,
                  "vantrel-cli: segment 1701 (1701 -> 1702): Invalid inputs: L, Dmm, rho, "
                  "mu must be > 0.\n");
    }
}

// Covers no command, an unknown command, a missing file, an unknown format, an unknown option,
// missing required options and an option without its value.
TEST(Cli, WrongCommandLinesExitWithTwo) {
    for (const QStringList& args :
         {QStringList{}, QStringList{QStringLiteral("frobnicate")},
          QStringList{QStringLiteral("calc")},
          QStringList{QStringLiteral("calc"), kExample, QStringLiteral("--format"),
                      QStringLiteral("xml")},
          QStringList{QStringLiteral("calc"), kExample, QStringLiteral("--bogus")},
          QStringList{QStringLiteral("props"), QStringLiteral("--fluid"), QStringLiteral("Water")},
          QStringList{QStringLiteral("calc"), kExample, QStringLiteral("--write")}}) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 2) << args.join(u' ').toStdString();
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
    // This command line is complete and only the value does not convert, so the status is 1, as
    // for bad data, and not 2.
    const CliRun bad_number =
        cli({QStringLiteral("props"), QStringLiteral("--fluid"), QStringLiteral("Water"),
             QStringLiteral("--pressure-kpa"), QStringLiteral("abc"),
             QStringLiteral("--temperature-c"), QStringLiteral("20")});
    EXPECT_EQ(bad_number.status, 1);
    EXPECT_NE(bad_number.err.find("could not convert string to float: 'abc'"), std::string::npos);
}

// A stored setting that does not read is kept, and so is every other one; the user is told.
TEST(Cli, CalcWriteKeepsStoredFluidSettings) {
    QTemporaryDir dir;
    Record project = Record::parse(read_file_bytes(kExample.toStdString()));
    // The pressure "-" is no number, while the other four settings do read.
    project["fluid_settings"] = Record::parse(
        R"({"fluid": "Ethanol", "P_kPa": "-", "T_C": 35.0, "P_res_bar": 2.5, "material": "Copper"})");
    const QString in = dir.filePath(QStringLiteral("in.nwk")),
                  out = dir.filePath(QStringLiteral("out.nwk"));
    save_file_atomic(in.toStdString(), project.dump(2));
    const CliRun r = cli({QStringLiteral("calc"), in, QStringLiteral("--format"),
                          QStringLiteral("json"), QStringLiteral("--write"), out});
    ASSERT_EQ(r.status, 0) << r.err;
    // The residual pressure still counts in the totals although the pressure beside it does not
    // read.
    EXPECT_EQ(Record::parse(r.out)["totals"]["P_res_bar"], 2.5);
    EXPECT_NE(r.err.find("\"P_kPa\" does not read"), std::string::npos) << r.err;
    // The unread setting is a notice and not a failure: one line on standard error while the
    // status stays 0.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    const Record written = Record::parse(read_file_bytes(out.toStdString()));
    // The "-" must come back as it stood, not as a default or a blank.
    EXPECT_EQ(written["fluid_settings"], project["fluid_settings"]);
}

// CoolProp starts on the fluid the file's tail names before the file is read; a tail that names
// another fluid than the project's settings (here a foreign member after them) costs time only.
TEST(Cli, CalcChecksTheFluidOfTheSettingsNotOfTheTail) {
    QTemporaryDir dir;
    const std::string example = read_file_bytes(kExample.toStdString());
    // The last brace closes the top-level object; cutting there lets another member be appended.
    const size_t end = example.rfind('}');
    // Writes the text as a project, runs calc on it and returns the JSON. Status 0 is expected for
    // the unknown fluid too, since the segments carry their own stored rho and mu.
    auto calc = [&](const std::string& name, const std::string& text) {
        const QString path = dir.filePath(QString::fromStdString(name));
        save_file_atomic(path.toStdString(), text);
        const CliRun r =
            cli({QStringLiteral("calc"), path, QStringLiteral("--format"), QStringLiteral("json")});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    const std::string water = calc("water.nwk", example);
    std::string unknown = example;
    // The 7 counts the quotes: "Water" is five letters and two quotes.
    unknown.replace(unknown.find("\"Water\""), 7, "\"NoSuchFluid\"");
    // The fluid's state shows in the checks: a guess kept by mistake would show.
    ASSERT_NE(calc("unknown.nwk", unknown).find("phase cannot be told"), std::string::npos);
    // The leading comma continues the object cut before its last brace. The nested fluid_settings
    // then stands nearest the end of the file, though it is no setting of the project.
    const std::string tail = ",\n  \"notes\": {\"fluid_settings\": {\"fluid\": \"NoSuchFluid\"}}\n";
    EXPECT_EQ(calc("decoy.nwk", example.substr(0, end) + tail + "}\n"), water);
}

// The table's columns are padded to their widest cell in characters, not bytes: the rows are
// written in place, so a miscounted multi-byte cell would shift every row after it.
TEST(Cli, TableColumnsCountCharacters) {
    // "Ä1" has 2 characters in 3 bytes and "ünö" has 3 in 5, so padding by bytes would misplace
    // the columns after them. The length 1234567 and the negative flow make number columns wider
    // than their headings.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ids.nwk"));
    save_file_atomic(path.toStdString(), R"({"segments": [
        {"i": "Ä1", "j": "ünö", "L": 10.0, "Dmm": 50.0, "QLs": 2.0, "rho": 998.2, "mu": 0.001,
         "epsmm": 0.045, "fit_short_raw": "e90×2, gv"},
        {"i": 2, "j": 3, "L": 1234567.0, "Dmm": 50.0, "QLs": -2.0, "rho": 998.2, "mu": 0.001,
         "epsmm": 0.045}], "fluid_settings": {"fluid": "Water"}})");
    const CliRun r = cli({QStringLiteral("calc"), path});
    ASSERT_EQ(r.status, 0) << r.err;
    // Takes the text up to the first blank line, which is the segment table. The last column is
    // not padded: the header ends at "Fittings", and the row without fittings ends in the bare
    // separator. The negative flow turns the sign of the friction loss but not of v. Both rows
    // lose 0.02506 m per metre, so the first row's 0.251 m is that of its 10 m of pipe alone.
    EXPECT_EQ(r.out.substr(0, r.out.find("\n\n")),
              " i    j  z_i(m)  z_j(m)  Δh(m)         L(m)  D(mm)  Q(L/s)  v(m/s)      h_f(m)  "
              "h_static(m)  h_total(m)   ΔP_fric(Pa)  ΔP_static(Pa)  ΔP_total(Pa)  Fittings\n"
              "Ä1  ünö   0.000   0.000  0.000       10.000   50.0    2.00   1.019       0.251  "
              "      0.000       0.251        2453.2            0.0        2453.2  e90×2, gv\n"
              " 2    3   0.000   0.000  0.000  1234567.000   50.0   -2.00   1.019  -30939.753  "
              "      0.000  -30939.753  -302869181.0            0.0  -302869181.0  ");
}

// The prefix asks CoolProp for another backend than its own. Its failure must leave standard
// output empty, so that a program reading the JSON never gets half a result.
TEST(Cli, FailuresAreOneLineInTheUsersWords) {
    const CliRun refprop =
        cli({QStringLiteral("props"), QStringLiteral("--fluid"), QStringLiteral("REFPROP::Water"),
             QStringLiteral("--pressure-kpa"), QStringLiteral("101.325"),
             QStringLiteral("--temperature-c"), QStringLiteral("20")});
    EXPECT_EQ(refprop.status, 1);
    EXPECT_EQ(refprop.out, "");
    EXPECT_EQ(std::count(refprop.err.begin(), refprop.err.end(), '\n'), 1) << refprop.err;
    EXPECT_NE(refprop.err.find("REFPROP backend is not available"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
