#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vantrel::dxf {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Geometry as stored in the file: OCS where DXF keeps it in OCS (LWPOLYLINE, 2-D POLYLINE, ARC,
// CIRCLE, INSERT), WCS otherwise. The entity's extrusion direction says which OCS.
struct DxfLine {
    Vec3 start, end;
};

struct DxfLwVertex {
    double x = 0.0, y = 0.0, bulge = 0.0;
};

struct DxfLwPolyline {
    std::vector<DxfLwVertex> vertices;
    bool closed = false;
    double elevation = 0.0;
};

struct DxfPolyVertex {
    Vec3 location;
    double bulge = 0.0;
};

struct DxfPolyline {
    // Meshes (polyface, polygon) keep no vertices: their vertices are no path.
    enum class Kind { Polyline2d, Polyline3d, Mesh };
    Kind kind = Kind::Polyline2d;
    std::vector<DxfPolyVertex> vertices;  // spline-frame control vertices left out
    bool closed = false;
    double elevation = 0.0;  // 2-D only
};

struct DxfArc {
    Vec3 center;
    double radius = 0.0;
    double start_angle = 0.0, end_angle = 360.0;  // degrees, counter-clockwise in the OCS
};

struct DxfCircle {
    Vec3 center;
    double radius = 0.0;
};

struct DxfEllipse {
    Vec3 center, major_axis{1.0, 0.0, 0.0};  // major axis end relative to the centre
    double ratio = 1.0;
    double start_param = 0.0, end_param = 6.283185307179586;
};

struct DxfSpline {
    std::int64_t degree = 3;
    bool closed = false;
    std::vector<double> knots, weights;
    std::vector<Vec3> control_points, fit_points;
};

struct DxfInsert {
    std::string block;
    Vec3 insert;
    Vec3 scale{1.0, 1.0, 1.0};
    double rotation = 0.0;  // degrees
    std::int64_t columns = 1, rows = 1;
    double column_spacing = 0.0, row_spacing = 0.0;
};

// std::monostate: a type that is read past.
using DxfGeometry = std::variant<std::monostate, DxfLine, DxfLwPolyline, DxfPolyline, DxfArc,
                                 DxfCircle, DxfEllipse, DxfSpline, DxfInsert>;

struct DxfEntity {
    std::string type;  // the DXF type name: "LINE", "LWPOLYLINE", ...
    std::string layer = "0";
    Vec3 extrusion{0.0, 0.0, 1.0};
    DxfGeometry geometry;
    std::size_t line = 0;  // line of the entity's "0" group
};

struct DxfBlock {
    std::string name;
    Vec3 base;
    std::vector<DxfEntity> entities;
};

// Entities in file order, held in the runs they were read in: a big ENTITIES section is read
// on several threads, and joining their runs into one array cost as much as reading them.
// References into a run stay valid as runs are added; an iterator runs over every run in turn.
class DxfEntities {
  public:
    using Run = std::vector<DxfEntity>;

    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = DxfEntity;
        using difference_type = std::ptrdiff_t;
        using pointer = const DxfEntity*;
        using reference = const DxfEntity&;

        const_iterator() = default;
        reference operator*() const { return *at_; }
        pointer operator->() const { return at_; }
        const_iterator& operator++() {
            if (++at_ == end_) settle(run_ + 1);
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

      private:
        friend class DxfEntities;
        explicit const_iterator(const std::deque<Run>* runs) : runs_(runs) { settle(0); }
        // On to the first entity of run `run` or a later one; the end past the last.
        void settle(std::size_t run) {
            for (; run < runs_->size(); ++run)
                if (!(*runs_)[run].empty()) {
                    run_ = run;
                    at_ = (*runs_)[run].data();
                    end_ = at_ + (*runs_)[run].size();
                    return;
                }
            at_ = end_ = nullptr;
        }
        const std::deque<Run>* runs_ = nullptr;
        std::size_t run_ = 0;
        const DxfEntity* at_ = nullptr;
        const DxfEntity* end_ = nullptr;
    };

    std::size_t size() const { return runs_.empty() ? 0 : starts_.back() + runs_.back().size(); }
    bool empty() const { return size() == 0; }
    const DxfEntity& operator[](std::size_t k) const;
    const DxfEntity& at(std::size_t k) const;  // std::out_of_range past the end
    const_iterator begin() const { return const_iterator(&runs_); }
    const_iterator end() const { return const_iterator(); }

    // The last run, to append to: a new one when there is none.
    Run& last_run();
    void add_run(Run run);
    void push_back(DxfEntity e) { last_run().push_back(std::move(e)); }
    const std::deque<Run>& runs() const { return runs_; }

  private:
    std::deque<Run> runs_;
    std::vector<std::size_t> starts_;  // the index of each run's first entity
};

// Only entities that can give line geometry are kept: a few bytes of TEXT or POINT records in a
// file would otherwise cost hundreds of bytes each in memory.
struct DxfDocument {
    std::string version;   // $ACADVER; empty when the header does not say
    std::string codepage;  // $DWGCODEPAGE
    // ENTITIES outside paper space, and the *Model_Space block's entities, in file order.
    DxfEntities modelspace;
    // Model-space entities of the types read past, by type name.
    std::map<std::string, std::size_t> other_types;
    // Paper-space layout blocks are not read; references inside blocks are not kept, since
    // expansion is one level deep.
    std::vector<DxfBlock> blocks;

    // Block names compare without regard to ASCII case; the first definition of a name wins.
    const DxfBlock* find_block(std::string_view name) const;
    void index_blocks();

  private:
    std::unordered_map<std::string, std::size_t> block_index_;
};

// Reads an ASCII DXF (R12 and older up to AC1032, LF or CRLF). Fails with a vantrel::Error that
// names the line for anything that is not a readable DXF file.
// From this size on, the ENTITIES section is read on several threads.
inline constexpr std::size_t kDxfParallelBytes = std::size_t{4} << 20;

// Threads that read a large file and convert its entities, at most: on 15 cores, 16 read the
// 64 MB sample in half the time 8 took.
inline constexpr unsigned kDxfMaxThreads = 16;

// An ENTITIES section of `parallel_bytes` or more is read on `threads` threads (0: up to
// kDxfMaxThreads, as the machine has), with the same result and the same messages as one.
DxfDocument read_dxf(std::string_view bytes, unsigned threads = 0,
                     std::size_t parallel_bytes = kDxfParallelBytes);

// The whole file, then read_dxf.
DxfDocument read_dxf_file(const std::string& path);

// read_dxf_file with the file mapped rather than copied, for a process that may end when
// another program shortens the file while it is read (the mapping's pages then fault).
DxfDocument read_dxf_file_mapped(const std::string& path);

}  // namespace vantrel::dxf
