#include "dxf/project_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "core/file_io.h"
#include "core/numtext.h"

namespace vantrel::dxf {

void append_plain_text(double value, std::string& out) {
    // Well inside the range where plain_text writes fixed notation, the shortest fixed form
    // has the same digits; outside it, and at its edges, ask plain_text itself.
    const double magnitude = std::abs(value);
    if (!(magnitude >= 1e-3 && magnitude <= 1e15)) {
        out += plain_text(value);
        return;
    }
    char buf[48];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    const std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
    out += text;
    if (text.find('.') == std::string_view::npos) out += ".0";
}

namespace {

// Receives the text piece by piece; `flush` says a chunk may go out.
class TextSink {
  public:
    virtual ~TextSink() = default;
    std::string buffer;
    virtual void flush() {}
};

// The items array as the project writer lays it out inside "drawing_state" (depth 2).
void write_items(const std::vector<DxfPiece>& pieces, const CanvasMap& map, TextSink& sink) {
    constexpr std::string_view kOpen =
        "      {\n        \"type\": \"line\",\n        \"coords\": [\n";
    constexpr std::string_view kClose =
        "\n        ],\n"
        "        \"fill\": \"#111\",\n"
        "        \"width\": 2,\n"
        "        \"capstyle\": \"round\",\n"
        "        \"tags\": [\n"
        "          \"imported\",\n"
        "          \"edge\"\n"
        "        ]\n"
        "      }";
    constexpr std::string_view kNumber = "          ";
    std::string& out = sink.buffer;
    out += "[\n";
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Point a = map.map_pt(pieces[i].a), b = map.map_pt(pieces[i].b);
        if (i) out += ",\n";
        out += kOpen;
        const double c[4] = {a.x, a.y, b.x, b.y};
        for (int k = 0; k < 4; ++k) {
            if (k) out += ",\n";
            out += kNumber;
            append_plain_text(c[k], out);
        }
        out += kClose;
        if ((i & 1023) == 1023) sink.flush();
    }
    out += "\n    ]";
}

// The rest of the project by the project writer itself, around an empty list to fill in.
void write_project(const std::vector<DxfPiece>& pieces, std::pair<int, int> canvas_size,
                   ProjectModel model, const FittingTables& tables, TextSink& sink) {
    if (pieces.empty()) throw Error(kDxfNothingToImport);
    const CanvasMap map = canvas_map(pieces, canvas_size);
    model.drawing_state = Record::object();
    model.drawing_state["items"] = Record::array();
    const std::string text = write_project_text(build_project_record(model, tables));
    constexpr std::string_view kSlot = "\n  \"drawing_state\": {\n    \"items\": []\n  },\n";
    const size_t at = text.find(kSlot);
    if (at == std::string::npos) {  // the writer's layout changed: take the slow way
        model.drawing_state = dxf_drawing_state(pieces, canvas_size);
        sink.buffer += write_project_text(build_project_record(model, tables));
        return;
    }
    const size_t slot = at + kSlot.find("[]");
    sink.buffer.append(text, 0, slot);
    write_items(pieces, map, sink);
    sink.buffer.append(text, slot + 2);
}

class FileSink : public TextSink {
  public:
    explicit FileSink(AtomicFile& file) : file_(file) { buffer.reserve(kChunk + 4096); }
    void flush() override {
        if (buffer.size() < kChunk) return;
        write();
    }
    void write() {
        file_.write(buffer);
        buffer.clear();
    }

  private:
    static constexpr size_t kChunk = 4 << 20;
    AtomicFile& file_;
};

}  // namespace

std::string dxf_project_text(const std::vector<DxfPiece>& pieces, std::pair<int, int> canvas_size,
                             ProjectModel model, const FittingTables& tables) {
    TextSink sink;
    write_project(pieces, canvas_size, std::move(model), tables, sink);
    return std::move(sink.buffer);
}

void save_dxf_project(const std::string& path, const std::vector<DxfPiece>& pieces,
                      std::pair<int, int> canvas_size, ProjectModel model,
                      const FittingTables& tables) {
    if (pieces.empty()) throw Error(kDxfNothingToImport);
    AtomicFile file(path);
    FileSink sink(file);
    write_project(pieces, canvas_size, std::move(model), tables, sink);
    sink.write();
    file.commit();
}

}  // namespace vantrel::dxf
