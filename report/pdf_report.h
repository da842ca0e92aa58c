#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QString>

#include "core/record.h"
#include "hydraulics/checks.h"
#include "hydraulics/fittings.h"
#include "hydraulics/route.h"
#include "project/compact_drawing.h"
#include "report/report_tables.h"

namespace vantrel {

// Printed at the right of every page's footer unless the caller sets another.
inline const QString DEFAULT_WEB_ADDRESS = QStringLiteral("www.kestrane.com");

// Longest cell text printed whole; a longer one is cut with a visible count of what is left.
inline constexpr qsizetype REPORT_CELL_TEXT_LIMIT = 100000;

struct ReportInput {
    Record segments = Record::array();                // as held: nothing is recomputed
    FittingTables tables = FittingTables::builtin();  // the Fittings cells' reverse codebook
    std::string residual_pressure_text;               // the residual-pressure entry's text, in bar
    std::string project_name;                         // the entry's text; empty: "General Project"
    CompactDrawing drawing_state;                     // null: no drawing, a placeholder picture
    std::optional<ReportFluid> fluid;                 // absent: no "Fluid and Pipe" block
    std::optional<std::vector<CheckWarning>> checks;  // absent: no "Checks" section
    std::optional<RouteAnalysis> route;  // absent: no "Route Analysis" section; plots need a curve
    QString logo_path;                   // empty, missing or unreadable: no logo
    QString web_address = DEFAULT_WEB_ADDRESS;
    std::function<QDateTime()> clock = &QDateTime::currentDateTime;  // read as each page begins
};

// What the caller should tell the user besides success: texts that had to be shortened.
struct ReportOutcome {
    std::vector<std::string> notes;
};

// Writes the report to `path`: input table, calculations table, summary and the drawing on A4
// pages, each page with the header and footer. Fails (vantrel::Error) when a segment field is
// not a number or the file cannot be written; `path` is then left as it was. Needs a
// QGuiApplication.
ReportOutcome write_pdf_report(const std::filesystem::path& path, const ReportInput& in);
ReportOutcome write_pdf_report(const QString& path, const ReportInput& in);

// What the header and footer of every page show.
struct PageDecor {
    QImage logo;           // null: none
    QString project_name;  // empty: "General Project"
    QString web_address = DEFAULT_WEB_ADDRESS;
    std::function<QDateTime()> clock = &QDateTime::currentDateTime;
};

// Draws the header and footer onto the page `c` is painting, a page without margins whose
// size and resolution come from the painter's device.
void _onpage_header_footer(QPainter& c, const PageDecor& page,
                           const QString& doc_title = QStringLiteral("Vantrel Calculations"));

// The font family the report's texts are set in (a Helvetica-metric one with Greek letters).
QString report_font_family();

}  // namespace vantrel
