#include "project/label_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <queue>
#include <unordered_set>
#include <utility>

namespace vantrel {

namespace {

bool too_close(const QRectF& a, const QRectF& b, double gap) {
    return a.left() < b.right() + gap && b.left() < a.right() + gap && a.top() < b.bottom() + gap &&
           b.top() < a.bottom() + gap;
}

// The placed labels by the cells of a grid over the bounds that they cover, so that a label
// meets only its neighbours: a view with a thousand labels stays quick to lay out.
class PlacedLabels {
  public:
    PlacedLabels(const QRectF& bounds, double gap)
        : origin_(bounds.topLeft()),
          gap_(gap),
          columns_(cells_along(bounds.width())),
          rows_(cells_along(bounds.height())),
          cells_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_)) {}

    void add(const QRectF& r) {
        const auto index = static_cast<std::uint32_t>(rects_.size());
        rects_.push_back(r);
        stamps_.push_back(0);
        for_cells(r, [&](std::vector<std::uint32_t>& cell) { cell.push_back(index); });
    }

    // The placed labels nearer to `r` than the gap, at most `limit` of them.
    const std::vector<QRectF>& in_the_way(const QRectF& r, std::size_t limit) {
        found_.clear();
        ++stamp_;
        for_cells(r, [&](const std::vector<std::uint32_t>& cell) {
            for (const std::uint32_t k : cell) {
                if (found_.size() >= limit) return;
                if (stamps_[k] == stamp_) continue;
                stamps_[k] = stamp_;
                if (too_close(r, rects_[k], gap_)) found_.push_back(rects_[k]);
            }
        });
        return found_;
    }

  private:
    static constexpr double kCell = 32.0;

    static int cells_along(double length) {
        return static_cast<int>(std::clamp(std::ceil(length / kCell), 1.0, 4096.0));
    }

    template <class F>
    void for_cells(const QRectF& r, F&& f) {
        // Labels only lie inside the bounds, apart from one larger than them, which covers
        // the cells at its edge.
        const auto cell = [](double v, int count) {
            return static_cast<int>(std::clamp(std::floor(v / kCell), 0.0, count - 1.0));
        };
        const int x0 = cell(r.left() - gap_ - origin_.x(), columns_);
        const int x1 = cell(r.right() + gap_ - origin_.x(), columns_);
        const int y0 = cell(r.top() - gap_ - origin_.y(), rows_);
        const int y1 = cell(r.bottom() + gap_ - origin_.y(), rows_);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                f(cells_[static_cast<std::size_t>(y) * columns_ + x]);
    }

    QPointF origin_;
    double gap_;
    int columns_, rows_;
    std::vector<std::vector<std::uint32_t>> cells_;
    std::vector<QRectF> rects_;
    std::vector<unsigned> stamps_;
    unsigned stamp_ = 0;
    std::vector<QRectF> found_;
};

// The nearest free place for a label that starts at `start`: a search outward through the places
// that touch what stands in the way, nearest first, with a bound on the places tried, taken
// from `budget`; none is tried when the budget is spent.
std::optional<QRectF> free_place(const QRectF& start, const QRectF& bounds, double gap,
                                 PlacedLabels& placed, int& budget) {
    if (placed.in_the_way(start, 1).empty()) return start;
    if (budget <= 0) return std::nullopt;
    struct Candidate {
        double cost;
        QPointF offset;
        bool operator>(const Candidate& o) const { return cost > o.cost; }
    };
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> frontier;
    // Offsets tried, by their eighths of a pixel.
    const auto key = [](const QPointF& o) {
        const auto eighths = [](double v) {
            return static_cast<std::int64_t>(std::llround(std::clamp(v, -1e12, 1e12) * 8));
        };
        return (eighths(o.y()) << 32) ^ (eighths(o.x()) & 0xffffffff);
    };
    std::unordered_set<std::int64_t> seen{key(QPointF(0, 0))};
    frontier.push({0.0, QPointF(0, 0)});
    // In a crowd a place meets many labels; the few first lead on far enough.
    constexpr std::size_t kMaxBlocking = 4;
    const int max_tries = std::min(budget, 32);
    for (int tries = 0; tries < max_tries && !frontier.empty(); ++tries) {
        --budget;
        const Candidate c = frontier.top();
        frontier.pop();
        const QRectF r = start.translated(c.offset);
        const std::vector<QRectF>& blocking = placed.in_the_way(r, kMaxBlocking);
        if (blocking.empty()) return r;
        for (const QRectF& p : blocking) {
            QRectF moves[4] = {r, r, r, r};
            moves[0].moveBottom(p.top() - gap);
            moves[1].moveTop(p.bottom() + gap);
            moves[2].moveRight(p.left() - gap);
            moves[3].moveLeft(p.right() + gap);
            for (QRectF m : moves) {
                m = keep_inside(m, bounds);
                const QPointF offset = m.topLeft() - start.topLeft();
                if (!seen.insert(key(offset)).second) continue;
                frontier.push({std::hypot(offset.x(), offset.y()), offset});
            }
        }
    }
    return std::nullopt;
}

bool point_inside(const std::vector<double>& box, double x, double y) {
    return x >= std::min(box[0], box[2]) && x <= std::max(box[0], box[2]) &&
           y >= std::min(box[1], box[3]) && y <= std::max(box[1], box[3]);
}

constexpr double kDigitHeight = 0.7;

// Half the width and half the height a frame about `centre` needs to hold the text.
QSizeF half_needed(const QPointF& centre, bool oval, const QRectF& text, double margin) {
    const double hw = std::max(centre.x() - text.left(), text.right() - centre.x()) + margin;
    const double hh = std::max(centre.y() - text.top(), text.bottom() - centre.y()) + margin;
    if (oval) {
        // A circle about its centre as wide as the text and as high as its digits, which fill
        // about 0.7 of the line's height.
        const QPointF off = text.center() - centre;
        const double r = std::max(text.width(), kDigitHeight * text.height()) / 2 + margin +
                         std::hypot(off.x(), off.y());
        return {r, r};
    }
    return {hw, hh};
}

}  // namespace

QRectF keep_inside(const QRectF& r, const QRectF& bounds) {
    const auto axis = [](double start, double size, double lo, double hi) {
        if (size >= hi - lo) return lo;
        return std::clamp(start, lo, hi - size);
    };
    return QRectF(axis(r.left(), r.width(), bounds.left(), bounds.right()),
                  axis(r.top(), r.height(), bounds.top(), bounds.bottom()), r.width(), r.height());
}

std::vector<QRectF> place_labels(const std::vector<QRectF>& wanted, const QRectF& bounds,
                                 double gap) {
    std::vector<QRectF> out;
    out.reserve(wanted.size());
    PlacedLabels placed(bounds, gap);
    // The places tried over all labels are bounded: in a view too full for its labels the later
    // ones only take their own place when it is free, and a thousand labels stay quick.
    int budget = 4096;
    for (const QRectF& w : wanted) {
        const QRectF start = keep_inside(w, bounds);
        // A label that finds no room keeps its place and is not in the way of later ones: they
        // could not avoid it anyway.
        const std::optional<QRectF> at = free_place(start, bounds, gap, placed, budget);
        if (at) placed.add(*at);
        out.push_back(at.value_or(start));
    }
    return out;
}

std::vector<FramedText> framed_texts(const std::vector<DrawingItem>& items) {
    std::vector<FramedText> out;
    std::map<std::int64_t, std::size_t> circle_of;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const DrawingItem& item = items[k];
        if (item.kind == DrawingKind::oval) {
            if (const auto id = node_id_of_tags(item.tags, true)) circle_of[*id] = k;
        } else if (item.kind == DrawingKind::text && !item.text.empty()) {
            if (const auto id = node_id_of_tags(item.tags, true)) {
                if (const auto it = circle_of.find(*id); it != circle_of.end())
                    out.push_back({k, it->second});
            } else if (k > 0 && items[k - 1].kind == DrawingKind::rectangle &&
                       point_inside(items[k - 1].coords, item.coords[0], item.coords[1])) {
                out.push_back({k, k - 1});
            }
        }
    }
    return out;
}

bool frame_holds(const QRectF& box, bool oval, const QRectF& text, double margin) {
    const QRectF b = box.normalized();
    const QSizeF half = half_needed(b.center(), oval, text, margin);
    return b.width() / 2 >= half.width() - 1e-9 && b.height() / 2 >= half.height() - 1e-9;
}

QRectF frame_holding(const QRectF& box, bool oval, const QRectF& text, double margin) {
    const QRectF b = box.normalized();
    const QSizeF half = half_needed(b.center(), oval, text, margin);
    const double hw = std::max(b.width() / 2, half.width());
    const double hh = std::max(b.height() / 2, half.height());
    return QRectF(b.center().x() - hw, b.center().y() - hh, 2 * hw, 2 * hh);
}

}  // namespace vantrel
