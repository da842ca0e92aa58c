#include "dxf/project.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <thread>

#include "core/file_io.h"
#include "project/project_model.h"

namespace vantrel::dxf {

namespace {

// The model's members as the typed project the writer takes; the drawing comes separately.
Project typed_project(const ProjectModel& model) {
    Project p;
    p.project_name = model.project_name;
    for (const Record& s : model.segments)
        p.segments.push_back(segment_from_value(from_record(s)));
    p.node_elevations = model.node_elevations;
    p.fluid_settings = from_record(model.fluid_settings);
    if (!model.route_source.is_null()) p.route_source = from_record(model.route_source);
    if (!model.fittings_method.is_null()) p.fittings_method = from_record(model.fittings_method);
    return p;
}

// Room for a block's text, left uninitialised and used again for later blocks: only what is
// written is touched, and the pages are touched once. Parts differ a little in size: room for
// an eighth more keeps a slightly larger part from replacing the buffer, which would give its
// pages back and fault them in anew (54 times in a 2.5 million piece import without it).
struct Buffer {
    std::unique_ptr<char[]> bytes;
    size_t capacity = 0;
    char* room(size_t size) {
        if (capacity < size) {
            capacity = size + size / 8;
            bytes.reset();
            bytes.reset(new char[capacity]);
        }
        return bytes.get();
    }
};

// The items' text exactly as the writer lays out dxf_drawing_state: only the four numbers vary,
// so everything else is copied from texts made once for the items' depth.
class ItemText {
  public:
    explicit ItemText(size_t depth) {
        const std::string in(2 * depth, ' '), in2 = in + "  ", in4 = in2 + "  ";
        separator_ = ",\n" + in;
        head_ = "{\n" + in2 + "\"type\": \"line\",\n" + in2 + "\"coords\": [\n" + in4;
        between_ = ",\n" + in4;
        tail_ = "\n" + in2 + "],\n" + in2 + "\"fill\": \"#111\",\n" + in2 + "\"width\": 2,\n" +
                in2 + "\"capstyle\": \"round\",\n" + in2 + "\"tags\": [\n" + in4 +
                "\"imported\",\n" + in4 + "\"edge\"\n" + in2 + "]\n" + in + "}";
    }

    // Pieces [first, last) mapped and formatted, separated as array entries; the first has no
    // separator before it.
    std::string_view format(const DxfPiece* first, const DxfPiece* last, const CanvasMap& map,
                            Buffer& buffer) const {
        const size_t fixed = separator_.size() + head_.size() + 3 * between_.size() + tail_.size();
        char* const start =
            buffer.room(static_cast<size_t>(last - first) * (fixed + 4 * kPlainTextMax));
        char* out = start;
        const auto put = [&out](const std::string& t) {
            std::memcpy(out, t.data(), t.size());
            out += t.size();
        };
        for (const DxfPiece* p = first; p != last; ++p) {
            if (p != first) put(separator_);
            const Point a = map.map_pt(p->a), b = map.map_pt(p->b);
            put(head_);
            out = write_plain_text(a.x, out);
            put(between_);
            out = write_plain_text(a.y, out);
            put(between_);
            out = write_plain_text(b.x, out);
            put(between_);
            out = write_plain_text(b.y, out);
            put(tail_);
        }
        return {start, static_cast<size_t>(out - start)};
    }

  private:
    std::string separator_, head_, between_, tail_;
};

size_t formatting_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    return std::clamp<size_t>(n, 1, 8);
}

// Each part's text is made (its pieces converted, if need be, and formatted) on a thread of
// its own while earlier parts are written, a few parts ahead, so that neither the pieces nor
// the text has to be held whole. Formatting is the slower side: with four threads the writes
// waited for it; a few more than eight add only memory.
void write_drawing(const DxfPieceParts& parts, const CanvasMap& map, JsonWriter& out) {
    out.begin_object();
    out.key("items");
    out.begin_array();
    const ItemText items(out.depth());
    const size_t count = parts.parts();
    const size_t ahead = count <= 1 ? 1 : formatting_threads() + 2;
    // Part k is made in slot k % ahead, free again once part k - ahead is written.
    std::vector<Buffer> buffers(ahead);
    std::vector<std::vector<DxfPiece>> scratch(ahead);
    const auto text = [&](size_t k) {
        const auto [first, last] = parts.part(k, scratch[k % ahead]);
        return items.format(first, last, map, buffers[k % ahead]);
    };
    if (count == 1) {
        out.raw_value(text(0));
    } else if (count > 1) {
        std::deque<std::future<std::string_view>> pending;
        size_t next = 0;
        for (size_t k = 0; k < count; ++k) {
            while (next < count && pending.size() < ahead)
                pending.push_back(std::async(std::launch::async, text, next++));
            const std::string_view block = pending.front().get();
            pending.pop_front();
            out.raw_value(block);  // the writer puts the separator between parts
        }
    }
    out.end_array();
    out.end_object();
}

void write_import(JsonWriter& out, const DxfPieceParts& parts, std::pair<int, int> canvas_size,
                  const ProjectModel& model, const FittingTables& tables) {
    if (parts.size() == 0) throw Error(kDxfNothingToImport);
    const CanvasMap map = canvas_map(parts.extents(), canvas_size);
    write_project(out, typed_project(model), tables,
                  [&](JsonWriter& w) { write_drawing(parts, map, w); });
}

void save_parts(const std::string& path, const DxfPieceParts& parts,
                std::pair<int, int> canvas_size, const ProjectModel& model,
                const FittingTables& tables) {
    if (parts.size() == 0) throw Error(kDxfNothingToImport);
    AtomicFile file(path_from_arg(path), AtomicFile::Size::large);
    JsonWriter out([&](std::string_view chunk) { file.write(chunk); });
    write_import(out, parts, canvas_size, model, tables);
    file.commit();
}

}  // namespace

std::string dxf_project_text(const std::vector<DxfPiece>& pieces, std::pair<int, int> canvas_size,
                             const ProjectModel& model, const FittingTables& tables) {
    JsonWriter out;
    write_import(out, DxfPieceParts(pieces), canvas_size, model, tables);
    return std::move(out.text());
}

void save_dxf_project(const std::string& path, const std::vector<DxfPiece>& pieces,
                      std::pair<int, int> canvas_size, const ProjectModel& model,
                      const FittingTables& tables) {
    save_parts(path, DxfPieceParts(pieces), canvas_size, model, tables);
}

std::size_t save_dxf_import(const std::string& path, const DxfDocument& doc,
                            const DxfImportOptions& options, const ProjectModel& model,
                            const FittingTables& tables) {
    const DxfPieceParts parts(doc, options);
    save_parts(path, parts, options.canvas_size, model, tables);
    return parts.size();
}

}  // namespace vantrel::dxf
