/*
 * Turns the text of a DXF file into a DxfDocument. Tokenizer yields groups (a code with its
 * value), Reader walks the sections, EntityBuilder collects one entity's groups until the next "0"
 * group, and EntitySink decides where the finished entity goes and joins vertices to their
 * polyline. Reader holds one current group: a reading method starts on the first group not yet
 * handled and leaves the group that stopped it for its caller. A large ENTITIES section may be
 * read by several threads, each with its own Reader, and falls back to one pass when the stretches
 * do not fit together.
 */
#include "dxf/reader.h"

#include <algorithm>
#include <future>
#include <latch>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QString>

#include "core/error.h"
#include "core/file_io.h"
#include "dxf/text.h"
#include "dxf/tokens.h"

namespace vantrel::dxf {

namespace {

// Changes only the letters a to z; other bytes pass through, so names in any code page or in UTF-8
// are compared byte by byte outside that range.
std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Only `s` is folded, so `prefix` must already be in upper case. With "*MODEL_SPACE" both
// "*Model_Space" and "*Model_Space0" match.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && upper_ascii(s.substr(0, prefix.size())) == prefix;
}

// Vertex, Seqend and Attrib are parts of another entity and get no geometry of their own. Other
// stands for types that are read past; outside blocks they are counted by name.
enum class Kind {
    Line,
    LwPolyline,
    Polyline,
    Vertex,
    Seqend,
    Arc,
    Circle,
    Ellipse,
    Spline,
    Insert,
    Attrib,
    Other
};

// The match is exact and case-sensitive: "LINE" gives Kind::Line, while "line" gives Kind::Other.
Kind kind_of(std::string_view type) {
    static const std::pair<std::string_view, Kind> kinds[] = {
        {"LINE", Kind::Line},     {"LWPOLYLINE", Kind::LwPolyline}, {"POLYLINE", Kind::Polyline},
        {"VERTEX", Kind::Vertex}, {"SEQEND", Kind::Seqend},         {"ARC", Kind::Arc},
        {"CIRCLE", Kind::Circle}, {"ELLIPSE", Kind::Ellipse},       {"SPLINE", Kind::Spline},
        {"INSERT", Kind::Insert}, {"ATTRIB", Kind::Attrib},
    };
    for (const auto& [name, kind] : kinds)
        if (type == name) return kind;
    return Kind::Other;
}

// POLYLINE flags and VERTEX flags of the DXF reference.
constexpr std::int64_t kPolyline3d = 8, kPolygonMesh = 16, kPolyfaceMesh = 64;
// Has the same value as kPolygonMesh but is tested on a VERTEX's flags, never on a POLYLINE's.
// Built::flags holds either, so what 16 means depends on Built::kind.
constexpr std::int64_t kSplineFrameVertex = 16;

// One entity's groups as they come, turned into an entity when its next "0" group arrives.
struct Built {
    Kind kind = Kind::Other;
    DxfEntity entity;
    bool paper_space = false;
    std::int64_t flags = 0;  // POLYLINE and VERTEX
    DxfPolyVertex vertex;    // VERTEX
};

// Used in a fixed order: start, add for each group of the record, then finish. One builder serves
// a whole stream, so whatever state start does not reset has to be cleared by finish.
class EntityBuilder {
  public:
    // Picks the geometry alternative that add later fetches with std::get, which throws on a
    // mismatch; a new kind with geometry needs its case in both switches. Kinds without a case
    // keep the default geometry, which EntitySink recognises as std::monostate. The layer is not
    // reset here but in finish.
    void start(std::string_view type, std::size_t line) {
        b_ = Built{};
        b_.kind = kind_of(type);
        b_.entity.type = std::string(type);
        b_.entity.line = line;
        switch (b_.kind) {
            case Kind::Line:
                b_.entity.geometry = DxfLine{};
                break;
            case Kind::LwPolyline:
                b_.entity.geometry = DxfLwPolyline{};
                break;
            case Kind::Polyline:
                b_.entity.geometry = DxfPolyline{};
                break;
            case Kind::Arc:
                b_.entity.geometry = DxfArc{};
                break;
            case Kind::Circle:
                b_.entity.geometry = DxfCircle{};
                break;
            case Kind::Ellipse:
                b_.entity.geometry = DxfEllipse{};
                break;
            case Kind::Spline:
                b_.entity.geometry = DxfSpline{};
                break;
            case Kind::Insert:
                b_.entity.geometry = DxfInsert{};
                break;
            default:
                break;
        }
        group_depth_ = 0;
        done_ = false;
    }

    void add(const Group& g) {
        // A code of 1000 or more drops that group alone, while done_ drops all that remains of the
        // record, up to the next start.
        if (done_ || g.code >= 1000) return;  // embedded object data, extended data
        // Groups inside the braces reuse ordinary codes and would otherwise overwrite the entity's
        // own values. The depth follows nesting: "{A", "{B", "}", "}" gives 1, 2, 1, 0. A "}"
        // without an opening leaves it at 0.
        if (g.code == 102) {                  // application groups: "{NAME" ... "}"
            const std::string_view t = trim(g.text);
            if (!t.empty() && t[0] == '{') ++group_depth_;
            if (t == "}" && group_depth_ > 0) --group_depth_;
            return;
        }
        if (group_depth_ > 0) return;
        // These codes mean the same for every kind and return at once, so the per-kind handlers
        // below never see them.
        switch (g.code) {
            case 101:
                done_ = true;
                return;
            case 8:
                layer_ = trim(g.text);
                return;
            case 67:
                b_.paper_space = g.integer != 0;
                return;
            case 210:
                b_.entity.extrusion.x = g.real;
                return;
            case 220:
                b_.entity.extrusion.y = g.real;
                return;
            case 230:
                b_.entity.extrusion.z = g.real;
                return;
            default:
                break;
        }
        switch (b_.kind) {
            case Kind::Line:
                add_line(g, std::get<DxfLine>(b_.entity.geometry));
                break;
            case Kind::LwPolyline:
                add_lw(g, std::get<DxfLwPolyline>(b_.entity.geometry));
                break;
            case Kind::Polyline:
                add_polyline(g, std::get<DxfPolyline>(b_.entity.geometry));
                break;
            case Kind::Vertex:
                add_vertex(g);
                break;
            case Kind::Arc:
                add_arc(g, std::get<DxfArc>(b_.entity.geometry));
                break;
            case Kind::Circle:
                add_circle(g, std::get<DxfCircle>(b_.entity.geometry));
                break;
            case Kind::Ellipse:
                add_ellipse(g, std::get<DxfEllipse>(b_.entity.geometry));
                break;
            case Kind::Spline:
                add_spline(g, std::get<DxfSpline>(b_.entity.geometry));
                break;
            case Kind::Insert:
                add_insert(g, std::get<DxfInsert>(b_.entity.geometry));
                break;
            default:
                break;
        }
    }

    // The polyline flags are interpreted here because group 70 may stand anywhere in the record.
    // Mesh bits win over the 3D bit: 72 (64 + 8) gives Mesh, while 9 (8 + 1) gives a closed
    // Polyline3d. Without these bits the kind keeps its default. The builder must be started again
    // before its next use, since b_ is moved out.
    Built finish(const TextDecoder& decode) {
        if (!layer_.empty()) b_.entity.layer = decode(layer_);
        layer_ = {};
        if (auto* p = std::get_if<DxfPolyline>(&b_.entity.geometry)) {
            if (b_.flags & (kPolygonMesh | kPolyfaceMesh))
                p->kind = DxfPolyline::Kind::Mesh;
            else if (b_.flags & kPolyline3d)
                p->kind = DxfPolyline::Kind::Polyline3d;
            p->closed = b_.flags & 1;
        }
        return std::move(b_);
    }

  private:
    // Callers derive axis_code from the group code as code / 10 - 1 in integer division: 10 or 11
    // gives 0 (x), 21 gives 1 (y), 30 gives 2 (z). Anything but 0 and 1 lands in z, so the code
    // has to be checked first.
    static void set(Vec3& v, int axis_code, double value) {
        (axis_code == 0 ? v.x : axis_code == 1 ? v.y : v.z) = value;
    }

    static void add_line(const Group& g, DxfLine& e) {
        if (g.code == 10 || g.code == 20 || g.code == 30) set(e.start, g.code / 10 - 1, g.real);
        if (g.code == 11 || g.code == 21 || g.code == 31) set(e.end, g.code / 10 - 1, g.real);
    }

    // Group 10 opens a vertex, and 20 and 42 then fill in the latest one, so the order of groups
    // matters. The sequence 10=1, 20=2, 42=0.5, 10=3, 20=4 gives (1, 2) with bulge 0.5 and (3, 4)
    // with bulge 0. A 20 or 42 before the first 10 is ignored.
    static void add_lw(const Group& g, DxfLwPolyline& e) {
        switch (g.code) {
            case 10:
                e.vertices.push_back({g.real, 0.0, 0.0});
                break;
            case 20:
                if (!e.vertices.empty()) e.vertices.back().y = g.real;
                break;
            case 42:
                if (!e.vertices.empty()) e.vertices.back().bulge = g.real;
                break;
            case 38:
                e.elevation = g.real;
                break;
            case 70:
                e.closed = g.integer & 1;
                break;
            default:
                break;
        }
    }

    // Only the z of the record's own point is used, as the elevation that EntitySink gives to 2D
    // vertices. The flags stay raw until finish.
    void add_polyline(const Group& g, DxfPolyline& e) {
        if (g.code == 30) e.elevation = g.real;
        if (g.code == 70) b_.flags = g.integer;
    }

    // Fills Built::vertex rather than the entity's geometry: a VERTEX never becomes an entity, and
    // EntitySink copies this into the polyline it is holding.
    void add_vertex(const Group& g) {
        switch (g.code) {
            case 10:
                b_.vertex.location.x = g.real;
                break;
            case 20:
                b_.vertex.location.y = g.real;
                break;
            case 30:
                b_.vertex.location.z = g.real;
                break;
            case 42:
                b_.vertex.bulge = g.real;
                break;
            case 70:
                b_.flags = g.integer;
                break;
            default:
                break;
        }
    }

    // Angles are stored just as they stand in the file, with no conversion or ordering of start
    // and end.
    static void add_arc(const Group& g, DxfArc& e) {
        if (g.code == 10 || g.code == 20 || g.code == 30) set(e.center, g.code / 10 - 1, g.real);
        if (g.code == 40) e.radius = g.real;
        if (g.code == 50) e.start_angle = g.real;
        if (g.code == 51) e.end_angle = g.real;
    }

    static void add_circle(const Group& g, DxfCircle& e) {
        if (g.code == 10 || g.code == 20 || g.code == 30) set(e.center, g.code / 10 - 1, g.real);
        if (g.code == 40) e.radius = g.real;
    }

    // Codes shared with other kinds mean something else here: 41 and 42 are the parameter range,
    // whereas add_insert takes them as scale factors and add_lw takes 42 as a bulge.
    static void add_ellipse(const Group& g, DxfEllipse& e) {
        if (g.code == 10 || g.code == 20 || g.code == 30) set(e.center, g.code / 10 - 1, g.real);
        if (g.code == 11 || g.code == 21 || g.code == 31)
            set(e.major_axis, g.code / 10 - 1, g.real);
        if (g.code == 40) e.ratio = g.real;
        if (g.code == 41) e.start_param = g.real;
        if (g.code == 42) e.end_param = g.real;
    }

    // The lists grow independently as their groups come, so their lengths need not agree with each
    // other or with the degree. As in add_lw, the x group (10 or 11) opens a point, and y and z go
    // to the latest one.
    static void add_spline(const Group& g, DxfSpline& e) {
        switch (g.code) {
            case 70:
                e.closed = g.integer & 1;
                break;
            case 71:
                e.degree = g.integer;
                break;
            case 40:
                e.knots.push_back(g.real);
                break;
            case 41:
                e.weights.push_back(g.real);
                break;
            case 10:
                e.control_points.push_back({g.real, 0.0, 0.0});
                break;
            case 20:
            case 30:
                if (!e.control_points.empty())
                    set(e.control_points.back(), g.code / 10 - 1, g.real);
                break;
            case 11:
                e.fit_points.push_back({g.real, 0.0, 0.0});
                break;
            case 21:
            case 31:
                if (!e.fit_points.empty()) set(e.fit_points.back(), g.code / 10 - 1, g.real);
                break;
            default:
                break;
        }
    }

    // The block name is kept as raw bytes, not decoded like the layer. Names of BLOCK records are
    // kept raw too, so find_block compares like with like; decoding one side only would break the
    // lookup of names outside ASCII.
    static void add_insert(const Group& g, DxfInsert& e) {
        switch (g.code) {
            case 2:
                e.block = std::string(trim(g.text));
                break;
            case 10:
            case 20:
            case 30:
                set(e.insert, g.code / 10 - 1, g.real);
                break;
            case 41:
                e.scale.x = g.real;
                break;
            case 42:
                e.scale.y = g.real;
                break;
            case 43:
                e.scale.z = g.real;
                break;
            case 50:
                e.rotation = g.real;
                break;
            case 70:
                e.columns = g.integer;
                break;
            case 71:
                e.rows = g.integer;
                break;
            case 44:
                e.column_spacing = g.real;
                break;
            case 45:
                e.row_spacing = g.real;
                break;
            default:
                break;
        }
    }

    Built b_;
    // A view of the latest group 8 value, decoded once in finish. The bytes behind it must stay in
    // place until then.
    std::string_view layer_;
    int group_depth_ = 0;
    bool done_ = false;
};

// The part of an ENTITIES section one thread reads.
struct EntityChunk {
    std::vector<DxfEntity> entities;
    // Counted per stretch, so the reading threads share no map; the totals are added up once all
    // have ended.
    std::map<std::string, std::size_t> other_types;
    bool stopped_at_end = false;                 // at the stretch's end rather than the section's
    std::size_t stop_offset = 0, stop_line = 0;  // the "0" group it stopped at
};

// The next line start at or after `from` that begins an entity other than the parts of one
// (VERTEX, SEQEND, ATTRIB): a "0" line followed by a type name. A "0" line before a name
// can only be a group code, since a group code must follow every value. npos when there is
// none within a few MB.
std::size_t entity_start_after(std::string_view data, std::size_t from) {
    // `from` is an arbitrary byte position and may fall in the middle of a line, so the scan
    // begins at the next line start.
    std::size_t p = data.find('\n', from);
    if (p == std::string_view::npos) return p;
    ++p;
    const std::size_t limit = std::min(data.size(), p + (std::size_t{4} << 20));
    // For a last line without a newline, `next` becomes data.size() + 1. That is why the caller
    // compares it with data.size() before reading another line from there: substr throws when it
    // starts past the end.
    const auto line_at = [&](std::size_t at, std::size_t& next) {
        std::size_t eol = data.find('\n', at);
        if (eol == std::string_view::npos) eol = data.size();
        next = eol + 1;
        std::string_view line = data.substr(at, eol - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return trim(line);
    };
    while (p < limit) {
        std::size_t next = 0;
        const std::string_view line = line_at(p, next);
        if (line == "0" && next < data.size()) {
            std::size_t after = 0;
            const std::string_view type = line_at(next, after);
            // A "0" that is a value is followed by a group code, which is no capital letter. For a
            // layer named 0 the lines run "8", "0", "0", "LINE": the first "0" is rejected because
            // "0" follows it, the second is accepted.
            if (!type.empty() && type[0] >= 'A' && type[0] <= 'Z') {
                const Kind kind = kind_of(type);
                if (type == "ENDSEC" || type == "EOF" || type == "SECTION")
                    return std::string_view::npos;
                // A stretch starting at a VERTEX or SEQEND would have no polyline to attach it to,
                // so the scan goes on to the next whole entity.
                if (kind != Kind::Vertex && kind != Kind::Seqend && kind != Kind::Attrib) return p;
            }
        }
        // Moves by one line rather than by a pair, since it is not known whether this line was a
        // code or a value.
        p = next;
    }
    return std::string_view::npos;
}

// Gathers the entities of one section or block: VERTEX and SEQEND go into their POLYLINE,
// ATTRIB records (they belong to an INSERT) are dropped, paper space is dropped when asked.
class EntitySink {
  public:
    // out null: nothing is kept. others: where the types read past are counted (model space).
    EntitySink(std::vector<DxfEntity>* out, bool drop_paper_space, bool in_block,
               std::map<std::string, std::size_t>* others)
        : out_(out), drop_paper_(drop_paper_space), in_block_(in_block), others_(others) {}

    // A POLYLINE is held back until its vertices have arrived, and then stored by flush. Every
    // other entity flushes first, which keeps the output in file order. An ATTRIB does not flush,
    // and a VERTEX with no polyline pending is dropped.
    void push(Built b) {
        switch (b.kind) {
            case Kind::Vertex:
                if (pending_) add_vertex(b);
                return;
            case Kind::Seqend:
                flush();
                return;
            case Kind::Attrib:
                return;
            default:
                break;
        }
        flush();
        const bool keep = out_ && !(drop_paper_ && b.paper_space);
        if (b.kind == Kind::Polyline) {
            pending_ = std::move(b.entity);
            keep_pending_ = keep;
        } else if (std::holds_alternative<std::monostate>(b.entity.geometry)) {
            // Types are counted only if the entity would have been kept, so those in paper space
            // do not show up when paper space is dropped.
            if (keep && others_) ++(*others_)[b.entity.type];
        } else if (keep && !(in_block_ && b.kind == Kind::Insert)) {
            out_->push_back(std::move(b.entity));
        }
    }

    // A POLYLINE whose SEQEND is missing ends where the next entity or the section begins.
    void flush() {
        // keep_pending_ is set only when out_ is not null, so the pointer needs no test of its own
        // here.
        if (pending_ && keep_pending_) out_->push_back(std::move(*pending_));
        pending_.reset();
    }

  private:
    // Needs a pending polyline, which push checks. In a 2D polyline the vertex's own z gives way
    // to the elevation: elevation 5 and vertex z 0 store 5. In a 3D one the bulge is cleared. A
    // mesh is still stored as an entity, but without vertices.
    void add_vertex(const Built& v) {
        auto& p = std::get<DxfPolyline>(pending_->geometry);
        if (!keep_pending_ || p.kind == DxfPolyline::Kind::Mesh) return;
        if (v.flags & kSplineFrameVertex) return;
        DxfPolyVertex vx = v.vertex;
        if (p.kind == DxfPolyline::Kind::Polyline2d) {
            vx.location.z = p.elevation;
        } else {
            vx.bulge = 0.0;
        }
        p.vertices.push_back(vx);
    }

    std::vector<DxfEntity>* out_;
    bool drop_paper_, in_block_;
    std::map<std::string, std::size_t>* others_;
    std::optional<DxfEntity> pending_;
    bool keep_pending_ = false;
};

// An object serves for one run() or one read_chunk(): the result is moved out and the tokenizer is
// used up. run() reads a whole file, while the second constructor starts in the middle of an
// ENTITIES section.
class Reader {
  public:
    Reader(std::string_view data, std::size_t threads, std::size_t parallel_bytes)
        : tok_(data), threads_(threads), parallel_bytes_(parallel_bytes) {}

    DxfDocument run() {
        if (!advance()) fail(1, "the file is empty");
        while (true) {
            if (g_.code != 0)
                fail(g_.line, "expected a section, found group code " + std::to_string(g_.code));
            const std::string_view name = trim(g_.text);
            if (name == "EOF") break;
            if (name != "SECTION") fail(g_.line, "expected SECTION or EOF, found " + quoted(name));
            require_advance();
            if (g_.code != 2) fail(g_.line, "a SECTION without its name");
            const std::string section(trim(g_.text));
            require_advance();
            if (section == "HEADER")
                read_header();
            else if (section == "BLOCKS")
                read_blocks();
            else if (section == "ENTITIES")
                read_entities_section();
            else
                skip_section();
            // When EOF stands in place of ENDSEC it stays the current group, so the top of the
            // loop sees it and ends. Advancing past it would be reported as a truncated file.
            if (at_end_of_section()) require_advance();  // past ENDSEC
        }
        // Done after the last section, since BLOCKS may come anywhere in the file. The index holds
        // positions, not pointers, so it stays valid when the document is moved out.
        doc_.index_blocks();
        return std::move(doc_);
    }

  private:
    // Comments (999) may stand anywhere.
    bool advance() {
        while (tok_.next(g_))
            if (g_.code != 999) return true;
        return false;
    }

    void require_advance() {
        if (!advance()) fail(tok_.lines_read(), "the file ends before its EOF group (truncated?)");
    }

    bool at_zero(std::string_view name) const { return g_.code == 0 && trim(g_.text) == name; }

    // ENDSEC ends a section; an EOF in its place is taken as the end of the section too.
    bool at_end_of_section() const { return at_zero("ENDSEC"); }
    // The section loops test this on each round, so a missing ENDSEC is reported at the next
    // SECTION instead of that section being read as part of this one.
    bool at_section_boundary() const {
        if (g_.code != 0) return false;
        const std::string_view t = trim(g_.text);
        if (t == "SECTION") fail(g_.line, "a SECTION begins before the previous one has ended");
        return t == "ENDSEC" || t == "EOF";
    }

    void skip_section() {
        while (!at_section_boundary())
            require_advance();
    }

    void read_header() {
        std::string_view variable;
        while (!at_section_boundary()) {
            // Group 9 names a variable and the groups after it carry its value, so the name is
            // remembered until the next 9.
            if (g_.code == 9) variable = trim(g_.text);
            if (variable == "$ACADVER" && g_.code == 1) doc_.version = std::string(trim(g_.text));
            if (variable == "$DWGCODEPAGE" && g_.code == 3)
                doc_.codepage = std::string(trim(g_.text));
            require_advance();
        }
        // Entities read before this point have their layers decoded by the default decoder, so the
        // result relies on HEADER standing ahead of BLOCKS and ENTITIES.
        decoder_ = TextDecoder(doc_.version, doc_.codepage);
    }

    // Entities until a "0" group that is no entity of this stream (ENDSEC, EOF, ENDBLK, ...),
    // or until the first "0" group at or after byte `end`. True when it stopped at `end`.
    bool read_entities(EntitySink& sink, bool in_blocks, std::size_t end = std::string_view::npos) {
        bool at_end = false;
        while (!at_section_boundary()) {
            // Tested only on a "0" group, so an entity that begins before `end` is read whole even
            // if it runs past it. With `end` 5000, an entity starting at 4980 is finished and the
            // next one is left to the following stretch. The section's end is tested first and
            // therefore never counts as stopping at `end`.
            if (g_.code == 0 && g_.offset >= end) {
                at_end = true;
                break;
            }
            if (g_.code != 0) {
                require_advance();  // stray groups between entities carry nothing we use
                continue;
            }
            const std::string_view type = trim(g_.text);
            // Leaves BLOCK or ENDBLK as the current group for read_blocks. In an ENTITIES section
            // the same names are treated as ordinary unknown types.
            if (in_blocks && (type == "BLOCK" || type == "ENDBLK")) break;
            builder_.start(type, g_.line);
            require_advance();
            while (g_.code != 0) {
                builder_.add(g_);
                require_advance();
            }
            sink.push(builder_.finish(decoder_));
        }
        sink.flush();
        return at_end;
    }

    void read_entities_section() {
        // On false, neither the tokenizer nor the current group has moved, so the single pass
        // below starts from the same entity.
        if (read_entities_in_parallel()) return;
        EntitySink sink(&doc_.modelspace.last_run(), true, false, &doc_.other_types);
        read_entities(sink, false);
    }

  public:
    // A stretch of an ENTITIES section from `offset`, an entity's "0" group after `lines` lines,
    // up to the first entity at or after `end`.
    Reader(std::string_view data, std::size_t offset, std::size_t lines, const TextDecoder& decoder)
        : tok_(data, offset, lines), decoder_(decoder) {}

    // The tokenizer is given all the data rather than a piece cut at `end`, because the last
    // entity of the stretch may need the bytes beyond it.
    EntityChunk read_chunk(std::size_t end) {
        EntityChunk chunk;
        require_advance();
        EntitySink sink(&chunk.entities, true, false, &chunk.other_types);
        chunk.stopped_at_end = read_entities(sink, false, end);
        chunk.stop_offset = g_.offset;
        chunk.stop_line = g_.line;
        return chunk;
    }

  private:
    // The ENTITIES section split at entity starts and read on several threads, each stretch
    // exactly as the one pass would read it: every stretch must end where the next begins, or
    // at the section's end. False (nothing changed) when the section is small, or a stretch
    // fails or does not meet the next; the one pass then reads it and gives any message.
    // The stretches' entities become runs of the model space as they are: no copy.
    bool read_entities_in_parallel() {
        const std::string_view data = tok_.data();
        const std::size_t start = g_.offset;
        const std::size_t threads = threads_;
        if (threads < 2 || data.size() - start < parallel_bytes_) return false;
        std::vector<std::size_t> splits{start};
        for (std::size_t k = 1; k < threads; ++k) {
            const std::size_t s =
                entity_start_after(data, start + (data.size() - start) * k / threads);
            if (s == std::string_view::npos) break;
            if (s > splits.back()) splits.push_back(s);
        }
        if (splits.size() < 2) return false;
        const std::size_t n = splits.size();
        // Each stretch counts its lines first, so that every one reads with the lines of those
        // before it and its entities need no renumbering after.
        std::vector<std::size_t> lines(n);
        std::latch counted(static_cast<std::ptrdiff_t>(n));
        const std::size_t lines_before = g_.line - 1;
        // Declared after splits, lines and counted on purpose. The futures come from std::async,
        // whose destructor waits for the thread, so if an exception leaves this function the
        // threads end before the locals they refer to are destroyed.
        std::vector<std::future<EntityChunk>> parts;
        for (std::size_t k = 0; k < n; ++k) {
            // The last stretch has no end of its own and can stop only at the section's end or by
            // failing.
            const std::size_t end = k + 1 < n ? splits[k + 1] : std::string_view::npos;
            const auto read = [&, k, end] {
                const std::size_t to = std::min(end, data.size());
                lines[k] = static_cast<std::size_t>(
                    std::count(data.begin() + splits[k], data.begin() + to, '\n'));
                // Each thread writes only its own element of `lines`, and none reads the others'
                // until all have arrived here. With 200 lines before the section and counts of 300
                // and 250, the third stretch starts after 750 lines.
                counted.arrive_and_wait();
                std::size_t before = lines_before;
                for (std::size_t j = 0; j < k; ++j)
                    before += lines[j];
                return Reader(data, splits[k], before, decoder_).read_chunk(end);
            };
            try {
                parts.push_back(std::async(std::launch::async, read));
            } catch (...) {
                // No thread for this stretch (or no memory): those started must not wait for
                // its count before they end.
                counted.count_down(static_cast<std::ptrdiff_t>(n - k));
                throw;
            }
        }
        // A stretch that failed counts only when it lies inside the section: those after the
        // one that reached the section's end read something else and are dropped.
        std::vector<std::optional<EntityChunk>> chunks;
        for (auto& part : parts) {
            try {
                chunks.emplace_back(part.get());
            } catch (const std::exception&) {
                chunks.emplace_back();
            }
        }
        std::size_t used = 0;
        // Follows the chain from the first stretch while each ends exactly where the next began. A
        // mismatch means that a split was not a real entity start. If, of four stretches, the
        // first two stop at their ends and the third reaches ENDSEC, `used` is 2 and the fourth is
        // dropped.
        while (used < n && chunks[used] && chunks[used]->stopped_at_end) {
            if (chunks[used]->stop_offset != splits[used + 1]) return false;
            ++used;
        }
        if (used == n || !chunks[used]) return false;
        // The document is first changed here, below every `return false`; a later failure return
        // would leave entities behind for the single pass to add again.
        for (std::size_t k = 0; k <= used; ++k) {
            if (!chunks[k]->entities.empty())
                doc_.modelspace.add_run(std::move(chunks[k]->entities));
            for (const auto& [type, count] : chunks[k]->other_types)
                doc_.other_types[type] += count;
        }
        // On from the group that ended the section.
        tok_ = Tokenizer(data, chunks[used]->stop_offset, chunks[used]->stop_line - 1);
        require_advance();
        return true;
    }

    void read_blocks() {
        while (!at_section_boundary()) {
            if (!at_zero("BLOCK")) {
                // Entities outside BLOCK/ENDBLK, or a lone ENDBLK: nothing to keep.
                EntitySink none(nullptr, false, true, nullptr);
                // read_entities stops at an ENDBLK without consuming it, so unless the record is
                // skipped first this loop would never move on.
                if (at_zero("ENDBLK")) skip_record();
                read_entities(none, true);
                continue;
            }
            DxfBlock block;
            require_advance();
            while (g_.code != 0) {
                if (g_.code == 2) block.name = std::string(trim(g_.text));
                if (g_.code == 10) block.base.x = g_.real;
                if (g_.code == 20) block.base.y = g_.real;
                if (g_.code == 30) block.base.z = g_.real;
                require_advance();
            }
            // Model space stored as a block goes to the model space itself, paper space is read
            // but not kept, and any other block keeps its own entities. The prefix test also
            // covers numbered names such as "*Paper_Space0".
            const bool model = starts_with_nocase(block.name, "*MODEL_SPACE") ||
                               starts_with_nocase(block.name, "$MODEL_SPACE");
            const bool paper = starts_with_nocase(block.name, "*PAPER_SPACE") ||
                               starts_with_nocase(block.name, "$PAPER_SPACE");
            std::vector<DxfEntity>* target = model   ? &doc_.modelspace.last_run()
                                             : paper ? nullptr
                                                     : &block.entities;
            // For model space in_block is false, so its INSERTs are kept and its unknown types
            // counted; in other blocks INSERTs are left out.
            EntitySink sink(target, false, !model, model ? &doc_.other_types : nullptr);
            read_entities(sink, true);
            if (at_zero("ENDBLK")) skip_record();
            // The sink writes through a pointer into this local block, so the block is moved only
            // after read_entities has flushed the last polyline.
            if (!model && !paper) doc_.blocks.push_back(std::move(block));
        }
    }

    // Past a "0 NAME" record and its groups.
    void skip_record() {
        require_advance();
        while (g_.code != 0)
            require_advance();
    }

    Tokenizer tok_;
    // The current group, one ahead of what has been handled. Methods that test at_zero or
    // at_section_boundary look at this without consuming it.
    Group g_;
    DxfDocument doc_;
    EntityBuilder builder_;
    TextDecoder decoder_;
    std::size_t threads_ = 1;
    std::size_t parallel_bytes_ = kDxfParallelBytes;
};

constexpr std::string_view kBinarySentinel = "AutoCAD Binary DXF";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

// Finds the last run starting at or before k. With starts 0, 100 and 250, k = 120 gives run 1,
// element 20. An empty run shares its start with the next one and is passed over, as the last of
// equal starts is taken. k must be below size(); at() checks that.
const DxfEntity& DxfEntities::operator[](std::size_t k) const {
    const auto run = std::upper_bound(starts_.begin(), starts_.end(), k) - starts_.begin() - 1;
    return runs_[static_cast<std::size_t>(run)][k - starts_[static_cast<std::size_t>(run)]];
}

const DxfEntity& DxfEntities::at(std::size_t k) const {
    if (k >= size()) throw std::out_of_range("no entity " + std::to_string(k));
    return (*this)[k];
}

// Creates an empty run when there is none, so that callers always get one to append to. Only the
// last run may grow, because the starts of later runs are fixed when they are added.
DxfEntities::Run& DxfEntities::last_run() {
    if (runs_.empty()) add_run({});
    return runs_.back();
}

// The new run starts at the size reached so far, so its start has to be recorded before the run
// itself goes in.
void DxfEntities::add_run(Run run) {
    starts_.push_back(size());
    runs_.push_back(std::move(run));
}

// Ignores the case of ASCII letters and returns null for an unknown name. It relies on
// index_blocks having run since `blocks` last changed; the pointer leads into that vector and does
// not survive its reallocation.
const DxfBlock* DxfDocument::find_block(std::string_view name) const {
    const auto it = block_index_.find(upper_ascii(name));
    return it == block_index_.end() ? nullptr : &blocks[it->second];
}

// emplace leaves an existing key alone, so of several blocks whose names differ only in case, such
// as "Door" and "DOOR", the first one is found.
void DxfDocument::index_blocks() {
    block_index_.clear();
    for (std::size_t k = 0; k < blocks.size(); ++k)
        block_index_.emplace(upper_ascii(blocks[k].name), k);
}

DxfDocument read_dxf(std::string_view bytes, unsigned threads, std::size_t parallel_bytes) {
    if (bytes.substr(0, kBinarySentinel.size()) == kBinarySentinel)
        fail(1, "binary DXF is not supported");
    // Left in place, the mark's three bytes would be part of the first group code. It holds no
    // newline, so line numbers are unaffected.
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) bytes.remove_prefix(kUtf8Bom.size());
    // hardware_concurrency may return 0 when the count is unknown, and the clamp makes that 1. A
    // count given by the caller is used as it is.
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, kDxfMaxThreads);
    return Reader(bytes, threads, parallel_bytes).run();
}

DxfDocument read_dxf_file(const std::string& path) {
    return read_dxf(read_file_bytes(path_from_arg(path)));
}

DxfDocument read_dxf_file_mapped(const std::string& path) {
#ifndef _WIN32
    // Mapped, the bytes come straight from the page cache: copying 60 MB into a fresh buffer
    // costs more than tokenizing it on several threads. The document keeps no view into them.
    const std::filesystem::path name = path_from_arg(path);
    int fd;
    do {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        struct stat st {};
        void* bytes = MAP_FAILED;
        size_t size = 0;
        // mmap refuses a length of 0, and a pipe or device has no usable size, so these leave
        // `bytes` at MAP_FAILED and fall through to the plain reader.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            size = static_cast<size_t>(st.st_size);
            // The mapping stays valid after its descriptor is closed, so the descriptor can be
            // closed right away whether or not mmap succeeded.
            bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        }
        ::close(fd);
        if (bytes != MAP_FAILED) {
            // Unmaps on every way out, including an exception from read_dxf over a malformed file,
            // and only after the document to return has been built.
            struct Unmap {
                void* at;
                size_t size;
                ~Unmap() { ::munmap(at, size); }
            } unmap{bytes, size};
            return read_dxf(std::string_view(static_cast<const char*>(bytes), size));
        }
    }
#endif
    // A pipe, a device, an empty file, or one that cannot be mapped; or the reason it cannot be
    // opened, in the words the other readers use.
    return read_dxf_file(path);
}

}  // namespace vantrel::dxf
