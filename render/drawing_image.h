#pragma once

#include <filesystem>

#include <QImage>
#include <QString>
#include <QStringList>

#include "core/record.h"
#include "project/compact_drawing.h"
#include "project/json_value.h"

namespace vantrel {

// The drawing state as a white RGB picture of out_w x out_h pixels, fitted with a 20-pixel pad;
// a placeholder text when there is no drawing or no item. Overlay labels are never drawn.
// Items no view can draw are skipped. A node circle or text box rectangle too small for its
// text at the picture's one text size is drawn grown about its centre to hold it. Fails
// (vantrel::Error) on a size that cannot be allocated. Text needs a QGuiApplication.
QImage render_state_image(const Record& state, int out_w = 1100, int out_h = 700);

// The same picture saved as PNG at `path`; nothing is written unless the whole picture was
// drawn, and a failed write leaves no partial file.
void _render_state_to_png(const Record& state, const std::filesystem::path& path, int out_w = 1100,
                          int out_h = 700);
void _render_state_to_png(const Record& state, const QString& path, int out_w = 1100,
                          int out_h = 700);

// The same two for a state held as the value a project file was parsed into, as the command
// line reads it: the same picture, without converting the drawing to records.
QImage render_state_image(const JsonValue& state, int out_w = 1100, int out_h = 700);
void _render_state_to_png(const JsonValue& state, const std::filesystem::path& path,
                          int out_w = 1100, int out_h = 700);

// The same picture of a drawing held in its compact form, as the window holds it.
QImage render_state_image(const CompactDrawing& state, int out_w = 1100, int out_h = 700);

// The first file named `file_name` (letter case ignored) under the folders, searched
// recursively in the order given; empty when there is none.
QString find_font_file(const QString& file_name, const QStringList& folders);

// Where the system keeps its fonts: the platform's font folders and <data dir>/fonts.
QStringList system_font_folders();

}  // namespace vantrel
