#include "report/pdf_report.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QTextLayout>

#include "core/error.h"
#include "core/file_io.h"
#include "render/drawing_image.h"
#include "report/report_tables.h"

namespace vantrel {

namespace {

// Page geometry in points (1/72 inch), measured from the top left.
constexpr double kPtPerMm = 72.0 / 25.4;
constexpr double kPageW = 210.0 * kPtPerMm;
constexpr double kPageH = 297.0 * kPtPerMm;
constexpr double kMarginL = 40, kMarginR = 40, kMarginT = 90, kMarginB = 60;
constexpr double kUsableW = kPageW - kMarginL - kMarginR;
// A fine resolution keeps the 0.25-point grid from rounding away or doubling.
constexpr int kDpi = 1200;
constexpr double kFuzz = 1e-6;

const QColor kWhitesmoke(0xf5, 0xf5, 0xf5);

QFont report_font(double size_pt, bool bold = false) {
    QFont f;
    // Helvetica's metrics with Greek letters (Δ, Σ), in fonts that may be embedded.
    f.setFamilies({"Liberation Sans", "Arimo", "Arial", "Helvetica", "Nimbus Sans"});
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
    double width(const QString& s) const { return fm_.horizontalAdvance(s) / k_; }
    double ascent() const { return fm_.ascent() / k_; }
    double descent() const { return fm_.descent() / k_; }
    QString elided(const QString& s, double width) const {
        return fm_.elidedText(s, Qt::ElideRight, width * k_);
    }

  private:
    QFont font_;
    QFontMetricsF fm_;
    double k_;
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

struct LaidRow {
    std::vector<std::vector<Line>> cells;
    double height = 0;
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

// Lines of every cell and the row's height; a cell taller than `max_h` keeps the lines that
// fit and ends in an ellipsis, so that no row is ever taller than a page.
LaidRow lay_row(const std::vector<QString>& texts, const std::vector<CellStyle>& styles,
                const std::vector<double>& widths, double max_h, QPaintDevice* device) {
    LaidRow row;
    row.cells.reserve(texts.size());
    for (size_t c = 0; c < texts.size(); ++c) {
        const CellStyle& s = styles[c];
        const double inner = widths[c] - s.pad_l - s.pad_r;
        std::vector<Line> lines = s.wrap_anywhere ? wrap_anywhere(texts[c], *s.face, inner, device)
                                                  : wrap_between_words(texts[c], *s.face, inner);
        const auto fit = static_cast<size_t>(
            std::max(1.0, std::floor((max_h - s.pad_t - s.pad_b) / s.leading + kFuzz)));
        if (lines.size() > fit) {
            lines.resize(fit);
            Line& last = lines.back();
            last.text = s.face->elided(last.text + QStringLiteral("…"), inner);
            last.width = s.face->width(last.text);
        }
        row.height = std::max(row.height, lines.size() * s.leading + s.pad_t + s.pad_b);
        row.cells.push_back(std::move(lines));
    }
    return row;
}

// --- the flowing document -------------------------------------------------------------------

class Composer {
  public:
    Composer(QPdfWriter& writer, QPainter& painter, const PageDecor& decor)
        : writer_(writer), p_(painter), decor_(decor), k_(page_scale(&writer)) {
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

    void table(const TableStyle& t, const std::vector<QString>& header,
               const std::vector<std::vector<std::string>>& rows) {
        const double x0 = kMarginL + (kUsableW - t.width()) / 2;
        const double page_room = bottom() - kMarginT;
        const LaidRow head = lay_row(header, t.header, t.widths, page_room, &writer_);
        const double body_room = page_room - head.height;
        std::vector<QString> texts(t.widths.size());
        auto lay = [&](size_t r) {
            for (size_t c = 0; c < texts.size(); ++c)
                texts[c] = one_line(QString::fromStdString(rows[r][c]));
            const auto& styles = long(r) == t.highlight_row ? t.highlight : t.body;
            // A wrapped paragraph: runs of blanks read as one, none at its ends.
            for (size_t c = 0; c < texts.size(); ++c)
                if (styles[c].wrap_anywhere) texts[c] = texts[c].simplified();
            return lay_row(texts, styles, t.widths, body_room, &writer_);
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
            room_for(head.height + (laid.empty() ? 0 : laid[0].height));
        }
        start_chunk(t, x0, head);
        for (size_t r = 0; r < rows.size(); ++r) {
            const LaidRow row = t.keep_together || r == 0 ? std::move(laid[r]) : lay(r);
            if (!t.keep_together && y_ + row.height > bottom() + kFuzz) {
                end_chunk(t, x0);
                new_page();
                start_chunk(t, x0, head);
            }
            const bool lit = long(r) == t.highlight_row;
            draw_row(t, lit ? t.highlight : t.body, lit ? t.highlight_bg : QColor(), x0, row);
        }
        end_chunk(t, x0);
    }

    void image(const QImage& picture, double w, double h) {
        room_for(h);
        p_.drawImage(QRectF(kMarginL * k_, y_ * k_, w * k_, h * k_), picture);
        y_ += h;
        has_content_ = true;
    }

  private:
    double bottom() const { return kPageH - kMarginB; }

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

    void start_chunk(const TableStyle& t, double x0, const LaidRow& head) {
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
            const std::vector<Line>& lines = row.cells[c];
            const double inner = t.widths[c] - s.pad_l - s.pad_r;
            const double block = lines.size() * s.leading;
            const double top =
                y_ + s.pad_t + (s.top ? 0 : (row.height - s.pad_t - s.pad_b - block) / 2);
            use(*s.face, s.colour);
            for (size_t n = 0; n < lines.size(); ++n) {
                if (lines[n].text.isEmpty()) continue;
                const double lx = x + s.pad_l + (s.centred ? (inner - lines[n].width) / 2 : 0);
                draw_text(p_, k_, lx, baseline_in(top + n * s.leading, s.leading, *s.face),
                          lines[n].text);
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

void _onpage_header_footer(QPainter& c, const PageDecor& page, const QString& doc_title) {
    QPaintDevice* device = c.device();
    const double k = page_scale(device);
    double page_w = device->width() / k, page_h = device->height() / k;
    if (const auto* paged = dynamic_cast<QPagedPaintDevice*>(device)) {
        const QRectF full = paged->pageLayout().fullRect(QPageLayout::Point);
        page_w = full.width();
        page_h = full.height();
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
    auto centred = [&](const QFont& font, const QString& text, double baseline) {
        c.setFont(font);
        const QFontMetricsF fm(font, device);
        const QString shown = fm.elidedText(text, Qt::ElideRight, (page_w - 80) * k);
        c.drawText(QPointF(page_w / 2 * k - fm.horizontalAdvance(shown) / 2, baseline * k), shown);
    };
    centred(report_font(14, true), doc_title, 35);
    const QString name = one_line(page.project_name);
    centred(report_font(11), "Project : " + (name.isEmpty() ? "General Project" : name), 55);
    const QDateTime now = page.clock ? page.clock() : QDateTime::currentDateTime();
    centred(report_font(9), "Date: " + now.toString("yyyy-MM-dd HH:mm"), 70);

    c.setPen(QPen(Qt::black, 0.4 * k, Qt::SolidLine, Qt::FlatCap));
    c.drawLine(QPointF(40 * k, 85 * k), QPointF((page_w - 40) * k, 85 * k));
    c.drawLine(QPointF(40 * k, (page_h - 45) * k), QPointF((page_w - 40) * k, (page_h - 45) * k));

    c.setPen(QPen(Qt::black));
    const QFont small = report_font(8);
    c.setFont(small);
    c.drawText(QPointF(45 * k, (page_h - 27) * k), "Generated by Kestrane");
    const QString web = one_line(page.web_address);
    const double web_w = QFontMetricsF(small, device).horizontalAdvance(web);
    c.drawText(QPointF((page_w - 45) * k - web_w, (page_h - 27) * k), web);
    c.restore();
}

void write_pdf_report(const QString& path, const ReportInput& in) {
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

    AtomicFile file(path);
    {
        QPdfWriter writer(&file.device());
        writer.setResolution(kDpi);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        writer.setTitle("Vantrel Calculations");
        writer.setCreator("Vantrel");
        QPainter painter;
        if (!painter.begin(&writer)) file.fail("the PDF writer did not start");

        const Face f8(report_font(8), &writer), b8(report_font(8, true), &writer);
        const Face f9(report_font(9), &writer), b9(report_font(9, true), &writer);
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

        Composer doc(writer, painter, decor);
        doc.title("Input Data", title);
        doc.spacer(4);
        doc.table(input, input_header, texts.input);
        doc.page_break();
        doc.title("Calculations", title);
        doc.spacer(4);
        doc.table(calc, calc_header, texts.calculations);
        doc.page_break();
        doc.title("Summary", title);
        doc.spacer(4);
        doc.table(sum, sum_header, summary);
        doc.page_break();
        if (picture) {
            doc.title("Drawing", title);
            doc.spacer(6);
            doc.image(*picture, kUsableW, kUsableW * 2 / 3);
        }
        if (!painter.end()) file.fail("the PDF could not be finished");
    }
    file.commit();
}

}  // namespace vantrel
