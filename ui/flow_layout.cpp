/*
 * Lays out items left to right at their size hints and starts a new line when the next one would
 * not fit. One pass, arrange, both measures and places, so the height reported for a width agrees
 * with the lines setGeometry then makes. The layout owns the items in items_ until takeAt hands
 * them out.
 */
#include "ui/flow_layout.h"

#include <algorithm>

#include <QWidget>

namespace vantrel {

FlowLayout::FlowLayout(QWidget* parent, int horizontal_spacing, int vertical_spacing)
    : QLayout(parent), h_spacing_(horizontal_spacing), v_spacing_(vertical_spacing) {}

FlowLayout::~FlowLayout() {
    // Ends when takeAt returns null for the emptied list; deleting a widget's item leaves the
    // widget itself alone.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int FlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // All on one line.
    int width = 0, height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        // Spacing goes only between items: widths 30 and 40 with spacing 6 give 76.
        if (width > 0) width += h_spacing_;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), line_height = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize size = item->sizeHint();
        // QRect::right() is left + width - 1, hence the + 1: in a width of 100, an item of 48 at x
        // = 52 still fits. The first test keeps an item wider than the area from leaving an empty
        // line above it.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += line_height + v_spacing_;
            line_height = 0;
        }
        if (place) item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + h_spacing_;
        line_height = std::max(line_height, size.height());
    }
    const QMargins m = contentsMargins();
    // y already includes the top margin, so only the bottom one is added.
    return y + line_height - rect.y() + m.bottom();
}

}  // namespace vantrel
