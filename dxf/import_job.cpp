/*
 * Runs reading, piece collection and drawing building in order, turning each std::exception they
 * throw into an outcome kind with its message.
 */
#include "dxf/import_job.h"

#include <exception>
#include <utility>

#include "dxf/compact_import.h"
#include "dxf/reader.h"

namespace vantrel::dxf {

DxfImportOutcome run_dxf_import(const std::string& path, DxfImportOptions options,
                                const std::atomic<bool>& cancel) {
    using Kind = DxfImportOutcome::Kind;
    DxfImportOutcome outcome;
    // Overwrites any flag already in options, so collect_from_layout watches the same one as this
    // function.
    options.cancel = &cancel;
    try {
        DxfDocument doc;
        try {
            // Has its own try so that a read failure ends as Unreadable, not Failed.
            doc = read_dxf_file(path);
        } catch (const std::exception& e) {
            outcome.kind = Kind::Unreadable;
            outcome.message = e.what();
            return outcome;
        }
        // The outcome still has its default kind, Cancelled.
        if (cancel) return outcome;
        std::vector<DxfPiece> pieces = collect_from_layout(doc, options);
        doc = DxfDocument();  // the pieces are all that is needed now
        if (pieces.empty()) {
            outcome.kind = Kind::Empty;
            return outcome;
        }
        outcome.state = dxf_compact_drawing(pieces, options.canvas_size, &cancel);
        outcome.count = pieces.size();
        // A flag set after the build's last look still gives Cancelled.
        outcome.kind = cancel ? Kind::Cancelled : Kind::Imported;
    } catch (const DxfCancelled&) {
        outcome = DxfImportOutcome();
    } catch (const std::exception& e) {
        outcome = DxfImportOutcome();
        outcome.kind = Kind::Failed;
        outcome.message = e.what();
    }
    return outcome;
}

}  // namespace vantrel::dxf
