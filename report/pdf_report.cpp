#include "report/pdf_report.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QTextLayout>

#include <fmt/format.h>

#include "core/error.h"
#include "core/file_io.h"
#include "render/drawing_image.h"
#include "render/plot.h"
#include "render/route_plots.h"
#include "report/report_tables.h"

namespace vantrel {

namespace {

// Page geometry in points (1/72 inch), measured from the top left. The PDF writer stores A4 in
// whole points (595 x 842), so the page is laid out on that size.
constexpr double kPtPerMm = 72.0 / 25.4;
constexpr double kPageW = 595;
constexpr double kPageH = 842;
constexpr double kMarginL = 40, kMarginR = 40, kMarginT = 90, kMarginB = 60;
constexpr double kUsableW = kPageW - kMarginL - kMarginR;
// A fine resolution keeps the 0.25-point grid from rounding away or doubling.
constexpr int kDpi = 1200;
constexpr double kFuzz = 1e-6;
// Numbers too wide for their column are set smaller, down to this size, before they change form.
constexpr double kSmallestPt = 5;
// Height of the "(continued)" line over a table piece whose first row began on the page before.
constexpr double kContinuedH = 10;

const QColor kWhitesmoke(0xf5, 0xf5, 0xf5);

QFont report_font(double size_pt, bool bold = false) {
    QFont f;
    // Helvetica's metrics with Greek letters (Δ, Σ), in fonts that may be embedded.
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                   QStringLiteral("Arial"), QStringLiteral("Helvetica"),
                   QStringLiteral("Nimbus Sans")});
    f.setStyleHint(QFont::SansSerif);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setPointSizeF(size_pt);
    f.setBold(bold);
    return f;
}

// A font measured in points on the device that paints it.
class Face {
  public:
    Face(QFont font, QPaintDevice* device)
        : font_(std::move(font)), fm_(font_, device), k_(device->logicalDpiY() / 72.0) {}
    const QFont& font() const { return font_; }
    // Cell texts repeat a lot ("0.000", ids, headings): measure each once per report.
    double width(const QString& s) const {
        if (s.size() > 64) return fm_.horizontalAdvance(s) / k_;
        auto it = widths_.constFind(s);
        if (it == widths_.cend()) it = widths_.insert(s, fm_.horizontalAdvance(s) / k_);
        return *it;
    }
    double ascent() const { return fm_.ascent() / k_; }
    double descent() const { return fm_.descent() / k_; }
    QString elided(const QString& s, double width) const {
        return fm_.elidedText(s, Qt::ElideRight, width * k_);
    }

  private:
    QFont font_;
    QFontMetricsF fm_;
    double k_;
    mutable QHash<QString, double> widths_;
};

// User texts are shown as they are, on one line: control characters become blanks.
QString one_line(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    return out;
}

double page_scale(const QPaintDevice* device) {
    return device->logicalDpiY() / 72.0;
}

// The baseline of a line set in a box `leading` high, the glyphs centred in it.
double baseline_in(double line_top, double leading, const Face& face) {
    return line_top + (leading - face.ascent() - face.descent()) / 2 + face.ascent();
}

void draw_text(QPainter& p, double k, double x, double baseline, const QString& s) {
    p.drawText(QPointF(x * k, baseline * k), s);
}

// --- tables -------------------------------------------------------------------------------

// Faces of the report's font at any size, made once per report.
class Faces {
  public:
    explicit Faces(QPaintDevice* device) : device_(device) {}
    const Face& get(double size_pt, bool bold) {
        const int key = int(std::lround(size_pt * 4)) * 2 + (bold ? 1 : 0);
        auto it = faces_.find(key);
        if (it == faces_.end())
            it = faces_.emplace(key, std::make_unique<Face>(report_font(size_pt, bold), device_))
                     .first;
        return *it->second;
    }
    // The same face `steps` quarter points smaller.
    const Face& smaller(const Face& face, int steps) {
        return get(face.font().pointSizeF() - steps * 0.25, face.font().bold());
    }

  private:
    QPaintDevice* device_;
    std::map<int, std::unique_ptr<Face>> faces_;
};

struct CellStyle {
    const Face* face = nullptr;
    QColor colour = Qt::black;
    bool centred = false;  // otherwise left
    bool top = false;      // otherwise middle
    double pad_l = 6, pad_r = 6, pad_t = 3, pad_b = 3;
    double leading = 12;
    bool wrap_anywhere = false;  // otherwise between words only
};

struct TableStyle {
    std::vector<double> widths;
    std::vector<CellStyle> header, body, highlight;
    QColor header_bg, highlight_bg;
    long highlight_row = -1;     // body row drawn with `highlight`
    bool keep_together = false;  // otherwise split between rows under a repeated header
    double width() const {
        double w = 0;
        for (double c : widths)
            w += c;
        return w;
    }
};

struct Line {
    QString text;
    double width;
};

struct LaidCell {
    std::vector<Line> lines;
    const Face* face = nullptr;
    double leading = 12;
};

struct LaidRow {
    std::vector<LaidCell> cells;
    double height = 0;
    bool continued = false;  // the rest of a row begun on an earlier page
    bool split = false;      // a piece of a row taller than a page
};

std::vector<Line> wrap_between_words(const QString& text, const Face& face, double max_w) {
    const double whole = face.width(text);
    if (whole <= max_w + kFuzz) return {{text, whole}};
    std::vector<Line> lines;
    QString line;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString candidate = line.isEmpty() ? word : line + u' ' + word;
        if (line.isEmpty() || face.width(candidate) <= max_w + kFuzz) {
            line = candidate;
        } else {
            lines.push_back({line, face.width(line)});
            line = word;
        }
    }
    if (!line.isEmpty() || lines.empty()) lines.push_back({line, face.width(line)});
    return lines;
}

std::vector<Line> wrap_anywhere(const QString& text, const Face& face, double max_w,
                                QPaintDevice* device) {
    const double whole = face.width(text);
    if (whole <= max_w + kFuzz) return {{text, whole}};
    QTextLayout layout(text, face.font(), device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    std::vector<Line> lines;
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        l.setLineWidth(max_w * page_scale(device));
        QString piece = text.mid(l.textStart(), l.textLength());
        while (!piece.isEmpty() && piece.back().isSpace())
            piece.chop(1);
        lines.push_back({piece, face.width(piece)});
    }
    layout.endLayout();
    return lines;
}

// The exponent forms of a number cell's text, most digits first; none for other texts.
std::vector<QString> exponent_forms(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return {};
    std::vector<QString> forms;
    for (int digits = 3; digits >= 0; --digits)
        forms.push_back(QString::fromStdString(fmt::format("{:.{}e}", v, digits)));
    return forms;
}

// A one-line cell (a number, an id) that is wider than its column: a smaller size first, then
// the exponent form, and only then several lines, so that nothing runs into its neighbour.
LaidCell fit_one_line(const QString& text, const CellStyle& s, double inner, Faces& faces,
                      QPaintDevice* device) {
    const Face& base = *s.face;
    const int steps = int(std::floor((base.font().pointSizeF() - kSmallestPt) * 4 + kFuzz));
    auto first_fit = [&](const QString& t) -> const Face* {
        for (int k = 0; k <= steps; ++k) {
            const Face& f = k == 0 ? base : faces.smaller(base, k);
            if (f.width(t) <= inner + kFuzz) return &f;
        }
        return nullptr;
    };
    if (const Face* f = first_fit(text)) return {{{text, f->width(text)}}, f, s.leading};
    for (const QString& form : exponent_forms(text))
        if (const Face* f = first_fit(form)) return {{{form, f->width(form)}}, f, s.leading};
    return {wrap_anywhere(text, base, inner, device), &base, s.leading};
}

// Lines of every cell and the row's height; rows taller than a page are split when drawn.
LaidRow lay_row(const std::vector<QString>& texts, const std::vector<CellStyle>& styles,
                const std::vector<double>& widths, Faces& faces, QPaintDevice* device) {
    LaidRow row;
    row.cells.reserve(texts.size());
    for (size_t c = 0; c < texts.size(); ++c) {
        const CellStyle& s = styles[c];
        const double inner = widths[c] - s.pad_l - s.pad_r;
        LaidCell cell;
        if (s.wrap_anywhere) {
            cell = {wrap_anywhere(texts[c], *s.face, inner, device), s.face, s.leading};
        } else {
            cell = {wrap_between_words(texts[c], *s.face, inner), s.face, s.leading};
            if (cell.lines.size() == 1 && cell.lines[0].width > inner + kFuzz)
                cell = fit_one_line(texts[c], s, inner, faces, device);
        }
        row.height = std::max(
            row.height, static_cast<double>(cell.lines.size()) * s.leading + s.pad_t + s.pad_b);
        row.cells.push_back(std::move(cell));
    }
    return row;
}

// Takes from `row` the lines that fit in `room` and returns them as a row of their own; what
// is left stays in `row`, marked as continued. Needs room for at least one line of each cell.
LaidRow take_lines(LaidRow& row, const std::vector<CellStyle>& styles, double room) {
    LaidRow head;
    head.continued = row.continued;
    head.split = true;
    head.height = room;
    double rest_h = 0;
    for (size_t c = 0; c < row.cells.size(); ++c) {
        LaidCell& cell = row.cells[c];
        const CellStyle& s = styles[c];
        const auto fit = static_cast<size_t>(
            std::max(0.0, std::floor((room - s.pad_t - s.pad_b) / cell.leading + kFuzz)));
        const size_t n = std::min(fit, cell.lines.size());
        LaidCell part{{}, cell.face, cell.leading};
        part.lines.assign(std::make_move_iterator(cell.lines.begin()),
                          std::make_move_iterator(cell.lines.begin() + long(n)));
        cell.lines.erase(cell.lines.begin(), cell.lines.begin() + long(n));
        if (!cell.lines.empty())
            rest_h = std::max(
                rest_h, static_cast<double>(cell.lines.size()) * cell.leading + s.pad_t + s.pad_b);
        head.cells.push_back(std::move(part));
    }
    row.height = rest_h;
    row.continued = true;
    row.split = true;
    return head;
}

// A cell's text, shortened with a visible count when it is beyond what the report prints.
QString capped(const std::string& utf8, const char* what, size_t row,
               std::vector<std::string>& notes) {
    QString text = QString::fromStdString(utf8);
    if (text.size() <= REPORT_CELL_TEXT_LIMIT) return text;
    const qsizetype more = text.size() - REPORT_CELL_TEXT_LIMIT;
    text.truncate(REPORT_CELL_TEXT_LIMIT);
    text += QStringLiteral("... (%1 more characters)").arg(more);
    notes.push_back(
        fmt::format("row {} of the {} table: a text of {} characters was shortened "
                    "to {} ({} more characters not printed)",
                    row + 1, what, REPORT_CELL_TEXT_LIMIT + more, REPORT_CELL_TEXT_LIMIT, more));
    return text;
}

// --- the flowing document -------------------------------------------------------------------

class Composer {
  public:
    Composer(QPdfWriter& writer, QPainter& painter, const PageDecor& decor, Faces& faces)
        : writer_(writer), p_(painter), decor_(decor), faces_(faces), k_(page_scale(&writer)) {
        begin_page();
    }

    void title(const QString& text, const Face& face) {
        // Space before a title is dropped at the top of a page.
        const double before = 4, leading = 14, after = 4;
        room_for(leading + after + (has_content_ ? before : 0));
        if (has_content_) y_ += before;
        use(face, Qt::black);
        draw_text(p_, k_, kMarginL, baseline_in(y_, leading, face), text);
        y_ += leading + after;
        has_content_ = true;
    }

    void spacer(double h) {
        room_for(0);
        y_ = std::min(y_ + h, bottom());
    }

    // Takes effect at the next content: a break never leaves an empty page.
    void page_break() { break_pending_ = true; }

    // `what` names the table in notes about shortened texts.
    void table(const TableStyle& t, const std::vector<QString>& header,
               const std::vector<std::vector<std::string>>& rows, const char* what,
               std::vector<std::string>& notes) {
        const double x0 = kMarginL + (kUsableW - t.width()) / 2;
        const LaidRow head = lay_row(header, t.header, t.widths, faces_, &writer_);
        std::vector<QString> texts(t.widths.size());
        auto lay = [&](size_t r) {
            for (size_t c = 0; c < texts.size(); ++c)
                texts[c] = one_line(capped(rows[r][c], what, r, notes));
            const auto& styles = long(r) == t.highlight_row ? t.highlight : t.body;
            // A wrapped paragraph: runs of blanks read as one, none at its ends.
            for (size_t c = 0; c < texts.size(); ++c)
                if (styles[c].wrap_anywhere) texts[c] = texts[c].simplified();
            return lay_row(texts, styles, t.widths, faces_, &writer_);
        };

        std::vector<LaidRow> laid;
        if (t.keep_together) {
            double total = head.height;
            for (size_t r = 0; r < rows.size(); ++r) {
                laid.push_back(lay(r));
                total += laid.back().height;
            }
            room_for(total);
        } else {
            if (!rows.empty()) laid.push_back(lay(0));
            // The header never stands alone at a page's foot.
            const double first = laid.empty() ? 0 : std::min(laid[0].height, min_row(t, laid[0]));
            room_for(head.height + first);
        }
        start_chunk(t, x0, head, false);
        for (size_t r = 0; r < rows.size(); ++r) {
            LaidRow row = t.keep_together || r == 0 ? std::move(laid[r]) : lay(r);
            const bool lit = long(r) == t.highlight_row;
            const auto& styles = lit ? t.highlight : t.body;
            const QColor bg = lit ? t.highlight_bg : QColor();
            bool fresh = false;  // nothing but the header on this page yet
            while (!t.keep_together && y_ + row.height > bottom() + kFuzz) {
                const double room = bottom() - y_;
                const double page_room =
                    bottom() - kMarginT - head.height - (row.continued ? kContinuedH : 0);
                // A row that fits on a fresh page moves there whole; a taller one fills this
                // page and goes on under the next page's header.
                if (!fresh && (row.height <= page_room + kFuzz || room < min_row(t, row))) {
                    end_chunk(t, x0);
                    new_page();
                    start_chunk(t, x0, head, row.continued);
                    fresh = true;
                    continue;
                }
                if (room < min_row(t, row)) break;  // a header taller than a page: draw as is
                LaidRow part = take_lines(row, styles, room);
                draw_row(t, styles, bg, x0, part);
                end_chunk(t, x0);
                new_page();
                start_chunk(t, x0, head, true);
                fresh = false;
            }
            draw_row(t, styles, bg, x0, row);
        }
        end_chunk(t, x0);
    }

    // Text over the usable width, wrapped between words.
    void paragraph(const QString& text, const Face& face, double leading) {
        for (const Line& line : wrap_between_words(one_line(text), face, kUsableW)) {
            room_for(leading);
            use(face, Qt::black);
            draw_text(p_, k_, kMarginL, baseline_in(y_, leading, face), line.text);
            y_ += leading;
            has_content_ = true;
        }
    }

    // A plot as vector graphics, `w` by `h` points.
    void plot(const Plot& plot, double w, double h) {
        room_for(h);
        draw_plot(p_, QRectF(kMarginL * k_, y_ * k_, w * k_, h * k_), plot);
        font_ = nullptr;
        pen_known_ = false;
        y_ += h;
        has_content_ = true;
    }

    void image(const QImage& picture, double w, double h) {
        room_for(h);
        p_.drawImage(QRectF(kMarginL * k_, y_ * k_, w * k_, h * k_), picture);
        y_ += h;
        has_content_ = true;
    }

  private:
    double bottom() const { return kPageH - kMarginB; }

    // The least room a piece of the row needs: one line of its tallest cell with padding.
    static double min_row(const TableStyle& t, const LaidRow& row) {
        double h = 0;
        for (size_t c = 0; c < row.cells.size(); ++c)
            h = std::max(h, row.cells[c].leading + t.body[c].pad_t + t.body[c].pad_b);
        return h;
    }

    void begin_page() {
        p_.setRenderHint(QPainter::LosslessImageRendering);
        _onpage_header_footer(p_, decor_);
        y_ = kMarginT;
        has_content_ = false;
        font_ = nullptr;
        pen_known_ = false;
    }

    void new_page() {
        writer_.newPage();
        begin_page();
    }

    // Starts a new page when a pending break or the height asks for one and this page already
    // holds something; an element taller than a whole page goes on the page it starts.
    void room_for(double h) {
        if (has_content_ && (break_pending_ || y_ + h > bottom() + kFuzz)) new_page();
        break_pending_ = false;
    }

    void use(const Face& face, const QColor& colour) {
        if (font_ != &face) {
            p_.setFont(face.font());
            font_ = &face;
        }
        if (!pen_known_ || pen_colour_ != colour) {
            p_.setPen(QPen(colour));
            pen_colour_ = colour;
            pen_known_ = true;
        }
    }

    // A table's piece on a page: its header, after a "(continued)" mark when a row carries on
    // from the page before.
    void start_chunk(const TableStyle& t, double x0, const LaidRow& head, bool continued) {
        if (continued) {
            const Face& mark = faces_.get(7, false);
            use(mark, Qt::black);
            draw_text(p_, k_, x0, baseline_in(y_, kContinuedH - 1, mark),
                      QStringLiteral("(continued)"));
            y_ += kContinuedH;
        }
        chunk_top_ = y_;
        grid_.clear();
        draw_row(t, t.header, t.header_bg, x0, head);
        has_content_ = true;
    }

    void draw_row(const TableStyle& t, const std::vector<CellStyle>& styles, const QColor& bg,
                  double x0, const LaidRow& row) {
        const double w = t.width();
        if (bg.isValid()) p_.fillRect(QRectF(x0 * k_, y_ * k_, w * k_, row.height * k_), bg);
        double x = x0;
        for (size_t c = 0; c < row.cells.size(); ++c) {
            const CellStyle& s = styles[c];
            const LaidCell& cell = row.cells[c];
            const double inner = t.widths[c] - s.pad_l - s.pad_r;
            const double block = static_cast<double>(cell.lines.size()) * cell.leading;
            // The pieces of a split row read from their top.
            const bool top = s.top || row.split;
            const double top_y =
                y_ + s.pad_t + (top ? 0 : (row.height - s.pad_t - s.pad_b - block) / 2);
            use(*cell.face, s.colour);
            for (size_t n = 0; n < cell.lines.size(); ++n) {
                if (cell.lines[n].text.isEmpty()) continue;
                const double lx = x + s.pad_l + (s.centred ? (inner - cell.lines[n].width) / 2 : 0);
                draw_text(p_, k_, lx,
                          baseline_in(top_y + static_cast<double>(n) * cell.leading, cell.leading,
                                      *cell.face),
                          cell.lines[n].text);
            }
            x += t.widths[c];
        }
        y_ += row.height;
        grid_.emplace_back(x0 * k_, y_ * k_, (x0 + w) * k_, y_ * k_);
    }

    // The grid of the rows drawn on this page: 0.25-point black lines round every cell.
    void end_chunk(const TableStyle& t, double x0) {
        grid_.emplace_back(x0 * k_, chunk_top_ * k_, (x0 + t.width()) * k_, chunk_top_ * k_);
        double x = x0;
        grid_.emplace_back(x * k_, chunk_top_ * k_, x * k_, y_ * k_);
        for (double w : t.widths) {
            x += w;
            grid_.emplace_back(x * k_, chunk_top_ * k_, x * k_, y_ * k_);
        }
        p_.setPen(QPen(Qt::black, 0.25 * k_, Qt::SolidLine, Qt::SquareCap));
        p_.drawLines(grid_.data(), int(grid_.size()));
        pen_known_ = false;
        grid_.clear();
    }

    QPdfWriter& writer_;
    QPainter& p_;
    const PageDecor& decor_;
    Faces& faces_;
    const double k_;
    double y_ = kMarginT;
    bool has_content_ = false;
    bool break_pending_ = false;
    const Face* font_ = nullptr;
    bool pen_known_ = false;
    QColor pen_colour_;
    double chunk_top_ = 0;
    std::vector<QLineF> grid_;
};

void require_gui() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw Error("writing a report needs a running QGuiApplication");
}

}  // namespace

QString report_font_family() {
    require_gui();
    return QFontInfo(report_font(10)).family();
}

namespace {

// The project line's width: centred on the page and clear of the logo's box (40 to 120).
constexpr double kNameRoom = kPageW - 2 * (40 + 80 + 8);
// No header shows more than three lines of a name; a few thousand characters fill them.
constexpr qsizetype kNameLookahead = 4000;

// The project line, or up to three lines of a long name with the last one ending in "…".
std::vector<QString> project_lines(const QString& name, const QFont& font, QPaintDevice* device,
                                   double k) {
    const QString line =
        QStringLiteral("Project : ") + (name.isEmpty() ? QStringLiteral("General Project") : name);
    const QFontMetricsF fm(font, device);
    if (fm.horizontalAdvance(line) <= kNameRoom * k) return {line};
    QTextLayout layout(line.left(kNameLookahead), font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<QString> lines;
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid() && lines.size() < 3;
         l = layout.createLine()) {
        l.setLineWidth(kNameRoom * k);
        lines.push_back(layout.text().mid(l.textStart(), l.textLength()).trimmed());
        if (lines.size() == 3 && l.textStart() + l.textLength() < line.size())
            lines.back() =
                fm.elidedText(lines.back() + QStringLiteral("…"), Qt::ElideRight, kNameRoom * k);
    }
    layout.endLayout();
    return lines;
}

}  // namespace

void _onpage_header_footer(QPainter& c, const PageDecor& page, const QString& doc_title) {
    QPaintDevice* device = c.device();
    const double k = page_scale(device);
    double page_w = device->width() / k, page_h = device->height() / k;
    if (const auto* paged = dynamic_cast<QPagedPaintDevice*>(device)) {
        // The file stores the page in whole points; the footer sits on that size.
        const QRectF full = paged->pageLayout().fullRect(QPageLayout::Point);
        page_w = std::round(full.width());
        page_h = std::round(full.height());
    }
    c.save();
    c.setRenderHint(QPainter::LosslessImageRendering);
    c.setRenderHint(QPainter::SmoothPixmapTransform);

    if (!page.logo.isNull()) {
        // Fitted into 80 x 80 points 40 from the left and 2 to 82 below the top, centred.
        const double s = std::min(80.0 / page.logo.width(), 80.0 / page.logo.height());
        const double w = page.logo.width() * s, h = page.logo.height() * s;
        c.drawImage(QRectF((40 + (80 - w) / 2) * k, (2 + (80 - h) / 2) * k, w * k, h * k),
                    page.logo);
    }

    c.setPen(QPen(Qt::black));
    auto centred = [&](const QFont& font, const QString& text, double baseline, double room) {
        c.setFont(font);
        const QFontMetricsF fm(font, device);
        const QString shown = fm.elidedText(text, Qt::ElideRight, room * k);
        c.drawText(QPointF(page_w / 2 * k - fm.horizontalAdvance(shown) / 2, baseline * k), shown);
    };
    centred(report_font(14, true), doc_title, 35, page_w - 80);
    const QString name = one_line(page.project_name.left(kNameLookahead));
    const std::vector<QString> one = project_lines(name, report_font(11), device, k);
    double date_baseline = 70;
    if (one.size() == 1) {
        centred(report_font(11), one[0], 55, kNameRoom);
    } else {
        // A long name in a smaller size over up to three lines; the date moves below it.
        const QFont small_name = report_font(9);
        const std::vector<QString> lines = project_lines(name, small_name, device, k);
        for (size_t n = 0; n < lines.size(); ++n)
            centred(small_name, lines[n], 47 + 10 * double(n), kNameRoom);
        date_baseline = 47 + 10 * double(lines.size()) + 2;
    }
    const QDateTime now = page.clock ? page.clock() : QDateTime::currentDateTime();
    centred(report_font(9),
            QStringLiteral("Date: ") + now.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
            date_baseline, page_w - 80);

    c.setPen(QPen(Qt::black, 0.4 * k, Qt::SolidLine, Qt::FlatCap));
    c.drawLine(QPointF(40 * k, 85 * k), QPointF((page_w - 40) * k, 85 * k));
    c.drawLine(QPointF(40 * k, (page_h - 45) * k), QPointF((page_w - 40) * k, (page_h - 45) * k));

    c.setPen(QPen(Qt::black));
    const QFont small = report_font(8);
    c.setFont(small);
    c.drawText(QPointF(45 * k, (page_h - 27) * k), QStringLiteral("Generated by Kestrane"));
    const QString web = one_line(page.web_address);
    const double web_w = QFontMetricsF(small, device).horizontalAdvance(web);
    c.drawText(QPointF((page_w - 45) * k - web_w, (page_h - 27) * k), web);
    c.restore();
}

ReportOutcome write_pdf_report(const std::filesystem::path& path, const ReportInput& in) {
    require_gui();
    // Every text first: a field that is not a number fails before any file exists.
    const SegmentTableTexts texts = segment_table_texts(in.tables, in.segments);
    std::vector<std::vector<std::string>> summary;
    for (auto& [label, value] : summary_rows(in.segments, in.residual_pressure_text))
        summary.push_back({label, value});
    // The picture goes straight into the document, so no file of the user's is touched; a
    // drawing that cannot be rendered leaves its section out.
    std::optional<QImage> picture;
    try {
        picture = render_state_image(in.drawing_state, 1200, 800);
    } catch (const std::exception&) {
    }

    PageDecor decor;
    if (!in.logo_path.isEmpty()) decor.logo = QImage(in.logo_path);
    decor.project_name = QString::fromStdString(in.project_name);
    decor.web_address = in.web_address;
    decor.clock = in.clock;

    ReportOutcome outcome;
    AtomicFile file(path);
    {
        QPdfWriter writer(&file.device());
        writer.setResolution(kDpi);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        // The full name, which the header may have to shorten, goes into the metadata.
        const QString full_name = QString::fromStdString(in.project_name);
        writer.setTitle(full_name.isEmpty() ? QStringLiteral("Vantrel Calculations")
                                            : full_name.left(REPORT_CELL_TEXT_LIMIT));
        writer.setCreator(QStringLiteral("Vantrel"));
        QPainter painter;
        if (!painter.begin(&writer)) file.fail("the PDF writer did not start");

        Faces faces(&writer);
        const Face& f8 = faces.get(8, false);
        const Face& b8 = faces.get(8, true);
        const Face& f9 = faces.get(9, false);
        const Face& b9 = faces.get(9, true);
        QFont title_font = report_font(12, true);
        title_font.setUnderline(true);
        const Face title(title_font, &writer);

        auto columns = [](const auto& cols, TableStyle& t, std::vector<QString>& header) {
            for (const ReportColumn& col : cols) {
                t.widths.push_back(col.width_pt);
                header.push_back(QString::fromUtf8(col.heading));
            }
        };
        auto header_style = [&](const Face& face, const CellStyle& base) {
            CellStyle s = base;
            s.face = &face;
            s.colour = kWhitesmoke;
            return s;
        };

        TableStyle input;
        std::vector<QString> input_header;
        columns(INPUT_COLUMNS, input, input_header);
        input.header.assign(input.widths.size(), header_style(b8, CellStyle{}));
        input.body.assign(input.widths.size(), CellStyle{&f8});
        CellStyle& fittings = input.body.back();
        fittings.top = true;
        fittings.pad_l = fittings.pad_r = 4;
        fittings.leading = 10;
        fittings.wrap_anywhere = true;
        input.header_bg = QColor("#4b5563");

        TableStyle calc;
        std::vector<QString> calc_header;
        columns(CALCULATION_COLUMNS, calc, calc_header);
        CellStyle centred{&f8};
        centred.centred = true;
        calc.header.assign(calc.widths.size(), header_style(b8, centred));
        calc.body.assign(calc.widths.size(), centred);
        calc.header_bg = QColor("#374151");

        TableStyle sum;
        sum.widths = {80 * kPtPerMm, 80 * kPtPerMm};
        CellStyle roomy{&f9};
        roomy.pad_l = roomy.pad_r = 8;
        roomy.pad_t = roomy.pad_b = 5;
        sum.header.assign(2, header_style(b9, roomy));
        sum.body.assign(2, roomy);
        roomy.face = &b9;
        sum.highlight.assign(2, roomy);
        sum.highlight_row = 4;  // "Grand Total Required Pressure"
        sum.header_bg = QColor("#111827");
        sum.highlight_bg = QColor("#e5e7eb");
        sum.keep_together = true;
        const std::vector<QString> sum_header = {QString::fromStdString(summary[0][0]),
                                                 QString::fromStdString(summary[0][1])};
        summary.erase(summary.begin());

        TableStyle fluid = sum;
        fluid.header.assign(2, header_style(b8, roomy));
        CellStyle snug{&f8};
        snug.pad_l = snug.pad_r = 8;
        fluid.body.assign(2, snug);
        fluid.highlight_row = -1;
        fluid.header_bg = input.header_bg;
        std::vector<std::vector<std::string>> fluid_rows;
        if (in.fluid)
            for (auto& [label, value] : fluid_block_rows(*in.fluid))
                fluid_rows.push_back({label, value});

        Composer doc(writer, painter, decor, faces);
        doc.title(QStringLiteral("Input Data"), title);
        doc.spacer(4);
        if (in.fluid) {
            doc.table(fluid, {QStringLiteral("Fluid and Pipe"), QStringLiteral("Value")},
                      fluid_rows, "fluid", outcome.notes);
            doc.spacer(8);
        }
        doc.table(input, input_header, texts.input, "input", outcome.notes);
        doc.page_break();
        doc.title(QStringLiteral("Calculations"), title);
        doc.spacer(4);
        doc.table(calc, calc_header, texts.calculations, "calculations", outcome.notes);
        doc.page_break();
        doc.title(QStringLiteral("Summary"), title);
        doc.spacer(4);
        doc.table(sum, sum_header, summary, "summary", outcome.notes);
        doc.page_break();
        if (in.checks) {
            doc.title(QStringLiteral("Checks"), title);
            doc.spacer(4);
            if (in.checks->empty()) {
                doc.paragraph(QStringLiteral("No warnings."), f9, 12);
            } else {
                TableStyle checks = calc;
                checks.widths = {70, 95, kUsableW - 165};
                checks.header.assign(3, header_style(b8, CellStyle{}));
                checks.body.assign(3, CellStyle{&f8});
                checks.body[2].wrap_anywhere = false;
                checks.header_bg = QColor("#374151");
                doc.table(
                    checks,
                    {QStringLiteral("Segment"), QStringLiteral("Code"), QStringLiteral("Message")},
                    check_rows(*in.checks), "checks", outcome.notes);
            }
            doc.page_break();
        }
        if (in.route) {
            doc.title(QStringLiteral("Route Analysis"), title);
            doc.spacer(4);
            doc.paragraph(QString::fromStdString(route_summary_text(*in.route)), f9, 12);
            if (in.route->is_tree) {
                doc.spacer(6);
                TableStyle nodes = calc;
                nodes.widths = {70, 110, 110, 110};
                nodes.header.assign(4, header_style(b8, centred));
                nodes.body.assign(4, centred);
                doc.table(nodes,
                          {QStringLiteral("Node"), QStringLiteral("Path ΔP (Pa)"),
                           QStringLiteral("Pressure (bar)"), QStringLiteral("Excess (bar)")},
                          route_node_rows(*in.route), "route", outcome.notes);
                doc.spacer(10);
                doc.plot(route_profile_plot(*in.route), kUsableW, kUsableW * 0.55);
                if (!in.route->system_curve.empty()) {
                    doc.spacer(10);
                    doc.plot(route_system_plot(*in.route), kUsableW, kUsableW * 0.55);
                }
            }
            doc.page_break();
        }
        if (picture) {
            doc.title(QStringLiteral("Drawing"), title);
            doc.spacer(6);
            doc.image(*picture, kUsableW, kUsableW * 2 / 3);
        }
        if (!painter.end()) file.fail("the PDF could not be finished");
    }
    file.commit();
    return outcome;
}

ReportOutcome write_pdf_report(const QString& path, const ReportInput& in) {
    return write_pdf_report(path_from_qstring(path), in);
}

}  // namespace vantrel
