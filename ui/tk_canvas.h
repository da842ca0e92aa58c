#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QGraphicsView>
#include <QHash>
#include <QRectF>
#include <QString>
#include <QStringList>

class QGraphicsScene;

#include "core/tk_style.h"

namespace vantrel {

class CanvasItem;

// What a colour or font text says (core/tk_style.h), as Qt's colour and font; what the font
// text leaves unsaid is the application font's.
QColor to_qcolor(const TkColor& colour);
QFont to_qfont(const TkFont& font);

// Item ids start at 1 and are never reused within one canvas; 0 is no item.
using ItemId = int;

// Creation and configuration options. Unset fields keep the canvas defaults (lines: fill
// "black", width 1.0, capstyle "butt"; ovals and rectangles: fill "", outline "black",
// width 1.0; texts: text "", fill "black", font "TkDefaultFont", justify "left"). An option
// that does not belong to the item's kind is refused.
struct ItemOptions {
    std::optional<QString> fill{};
    std::optional<QString> outline{};
    std::optional<double> width{};
    std::optional<QString> capstyle{};  // "butt", "round", "projecting"
    std::optional<QString> text{};
    std::optional<QString> font{};     // "TkDefaultFont 12 bold", "{DejaVu Sans} 10 bold italic"
    std::optional<QString> justify{};  // "left", "center", "right"
    std::optional<QStringList> tags{};
};

// A Tk-like item canvas over QGraphicsScene: lines, ovals, rectangles and texts with integer
// ids, tags, a stacking order and options read back as texts exactly as they were given.
// Scene coordinates are canvas pixels: the view never scales or scrolls, (0, 0) is the top left
// inside the optional highlight border. Left-button press, drag and release are reported in
// whole canvas pixels.
//
// Malformed input (an unknown colour, font, capstyle or justify, a wrong coordinate count, a
// non-finite number) throws vantrel::Error and leaves the canvas as it was.
class TkCanvas : public QGraphicsView {
    Q_OBJECT

  public:
    // The requested size excludes the highlight border. The canvas starts fixed at that size;
    // set_growing(true) lets a layout stretch it.
    TkCanvas(int width, int height, const QString& background = QStringLiteral("white"),
             QWidget* parent = nullptr);
    ~TkCanvas() override;

    ItemId create_line(double x1, double y1, double x2, double y2, const ItemOptions& opts = {});
    ItemId create_oval(double x1, double y1, double x2, double y2, const ItemOptions& opts = {});
    ItemId create_rectangle(double x1, double y1, double x2, double y2,
                            const ItemOptions& opts = {});
    ItemId create_text(double x, double y, const ItemOptions& opts = {});
    // Many lines of one look as one item of kind "lines" (x1, y1, x2, y2 per line): drawn,
    // stacked, tagged and deleted as one, with a line's options. Its coords() are empty; its
    // picture is kept between paints. Lines beyond the painter's range are left out.
    ItemId create_lines(const std::vector<double>& coords, const ItemOptions& opts = {});
    // By kind name ("line", "oval", "rectangle", "text"); 4 coordinates, 2 for texts.
    ItemId create(const QString& kind, const std::vector<double>& coords,
                  const ItemOptions& opts = {});

    // Empty for an unknown id.
    std::vector<double> coords(ItemId id) const;
    void set_coords(ItemId id, const std::vector<double>& coords);
    // "line", "oval", "rectangle", "text"; empty for an unknown id.
    QString type(ItemId id) const;
    // "fill", "outline", "width", "capstyle", "text", "font", "justify" as texts; width in its
    // plain real form ("2.0"). An option the kind lacks, or an unknown id, throws.
    QString itemcget(ItemId id, const QString& option) const;
    void itemconfigure(ItemId id, const ItemOptions& opts);
    QStringList gettags(ItemId id) const;
    void addtag(ItemId id, const QString& tag);
    bool exists(ItemId id) const;

    // Items in stacking order, lowest first. A text of decimal digits is an item id, "all" is
    // every item, anything else a tag.
    std::vector<ItemId> find_all() const;
    std::vector<ItemId> find_withtag(const QString& tag_or_id) const;
    int item_count() const { return static_cast<int>(items_.size()); }

    void delete_item(ItemId id);
    void delete_withtag(const QString& tag_or_id);
    void delete_all();

    // The painted extent rounded outward to whole pixels (text boxes, stroke widths included);
    // for a tag the union over its items. None when nothing matches.
    std::optional<QRectF> bbox(ItemId id) const;
    std::optional<QRectF> bbox(const QString& tag_or_id) const;

    // Moves the item just above `above`, or to the top when `above` is 0 (or empty); the tag
    // form moves every match, keeping their order, above the topmost match of `above`. An
    // `above` that matches nothing moves nothing.
    void tag_raise(ItemId id, ItemId above = 0);
    void tag_raise(const QString& tag_or_id, const QString& above = QString());

    // View settings.
    QString background() const { return background_; }
    void set_background(const QString& color);
    // A border of `thickness` pixels around the canvas area; 0 or an empty colour: none.
    void set_highlight(const QString& color, int thickness);
    void set_crosshair(bool on);
    void set_growing(bool on);
    int requested_width() const { return req_w_; }
    int requested_height() const { return req_h_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  Q_SIGNALS:
    void pressed(int x, int y);
    void dragged(int x, int y);
    void released(int x, int y);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int, int) override {}

  private:
    CanvasItem* item(ItemId id) const;
    CanvasItem* checked(ItemId id) const;
    ItemId add(CanvasItem* item, const ItemOptions& opts);
    void apply(CanvasItem* item, const ItemOptions& opts) const;
    std::vector<CanvasItem*> matches(const QString& tag_or_id) const;
    void restack(CanvasItem* item, double z);
    const QColor* color_of(const QString& text) const;
    QFont font_of(const QString& text) const;
    void update_frame();
    void flush_polish();

    QGraphicsScene* scene_;
    QHash<ItemId, CanvasItem*> items_;
    std::map<double, CanvasItem*> stack_;  // z value -> item, lowest first
    ItemId next_id_ = 1;
    int req_w_, req_h_;
    QString background_;
    QString highlight_color_;
    int highlight_ = 0;
    bool growing_ = false;
    bool unpolished_ = false;  // items added since the scene last polished
    mutable QHash<QString, std::optional<QColor>> colors_;  // parsed colour texts
    mutable QHash<QString, QFont> fonts_;                   // parsed font texts
};

}  // namespace vantrel
