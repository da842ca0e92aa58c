#include "project/project_file.h"

#include <cmath>

#include <QFile>
#include <QSaveFile>
#include <QString>

#include "hydraulics/error.h"
#include "hydraulics/numtext.h"

namespace vantrel {

namespace {

void write_value(const Record& v, int depth, std::string& out) {
    const std::string indent(static_cast<size_t>(depth + 1) * 2, ' ');
    const std::string close_indent(static_cast<size_t>(depth) * 2, ' ');
    switch (v.type()) {
        case Record::value_t::object: {
            if (v.empty()) {
                out += "{}";
                return;
            }
            out += "{\n";
            bool first = true;
            for (const auto& [key, value] : v.items()) {
                if (!first) out += ",\n";
                first = false;
                out += indent;
                out += Record(key).dump();
                out += ": ";
                write_value(value, depth + 1, out);
            }
            out += "\n" + close_indent + "}";
            return;
        }
        case Record::value_t::array: {
            if (v.empty()) {
                out += "[]";
                return;
            }
            out += "[\n";
            bool first = true;
            for (const Record& item : v) {
                if (!first) out += ",\n";
                first = false;
                out += indent;
                write_value(item, depth + 1, out);
            }
            out += "\n" + close_indent + "]";
            return;
        }
        case Record::value_t::number_float: {
            const double d = v.get<double>();
            if (!std::isfinite(d)) throw Error("Cannot write a number that is not finite.");
            out += plain_text(d);
            return;
        }
        default:
            out += v.dump();  // strings escaped, UTF-8 kept; integers, booleans, null
            return;
    }
}

std::string parse_message(const std::exception& e) {
    std::string what = e.what();
    const size_t close = what.find("] ");
    if (what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
        what = what.substr(close + 2);
    return "Not a valid project file: " + what;
}

NodeElevations convert_elevations(const Record& member) {
    NodeElevations out;
    if (!member.is_object()) return out;
    try {
        for (const auto& [key, value] : member.items())
            out.set(read_int(key), to_real(value, key));
    } catch (const Error&) {
        out.clear();  // one bad entry loses them all
    }
    return out;
}

}  // namespace

Record build_project_record(const ProjectModel& model, const FittingTables& tables) {
    Record elevations = Record::object();
    for (const auto& [node, z] : model.node_elevations.entries())
        elevations[std::to_string(node)] = z;
    Record project = Record::object();
    project["project_name"] = model.project_name;
    project["drawing_state"] = model.drawing_state;
    project["segments"] = model.segments;
    project["node_elevations"] = std::move(elevations);
    project["codebook"] = tables.codebook;
    project["table_nps"] = tables.equiv_table_ft;
    project["fluid_settings"] = model.fluid_settings;
    if (!model.route_source.is_null()) project["route_source"] = model.route_source;
    return project;
}

std::string write_project_text(const Record& project) {
    std::string out;
    write_value(project, 0, out);
    return out;
}

LoadedProject read_project_text(std::string_view text) {
    Record doc;
    try {
        doc = Record::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        throw Error(parse_message(e));
    }
    if (!doc.is_object()) throw Error("Not a project file: the top level is not a JSON object.");

    LoadedProject p;
    if (const auto it = doc.find("project_name"); it != doc.end() && !it->is_null()) {
        if (it->is_array() || it->is_object())
            throw Error("Not a project file: \"project_name\" is not a text.");
        p.project_name = value_text(*it);
        p.has_name = true;
    }
    if (const auto it = doc.find("drawing_state"); it != doc.end()) p.drawing_state = *it;
    if (const auto it = doc.find("segments"); it != doc.end() && !it->is_null()) {
        if (!it->is_array()) throw Error("Not a project file: \"segments\" is not a list.");
        for (const Record& s : *it)
            if (!s.is_object())
                throw Error("Not a project file: an entry of \"segments\" is not a record.");
        p.segments = *it;
    }
    if (const auto it = doc.find("node_elevations"); it != doc.end())
        p.node_elevations = convert_elevations(*it);
    for (auto [key, slot] :
         {std::pair{"codebook", &p.codebook}, std::pair{"table_nps", &p.table_nps},
          std::pair{"fluid_settings", &p.fluid_settings}}) {
        const auto it = doc.find(key);
        if (it != doc.end() && it->is_object()) *slot = *it;
    }
    // Kept as it is: a value that names no node is reported by the route analysis.
    if (const auto it = doc.find("route_source"); it != doc.end()) p.route_source = *it;
    return p;
}

std::string read_file_bytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw Error("Cannot open " + path + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error("Cannot read " + path + ": " + file.errorString().toStdString());
    return bytes.toStdString();
}

void save_file_atomic(const std::string& path, const std::string& bytes) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        throw Error("Cannot write " + path + ": " + file.errorString().toStdString());
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size) {
        const std::string why = file.errorString().toStdString();
        file.cancelWriting();
        throw Error("Cannot write " + path + ": " + why);
    }
    if (!file.commit())
        throw Error("Cannot write " + path + ": " + file.errorString().toStdString());
}

}  // namespace vantrel
