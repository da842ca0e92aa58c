#pragma once

#include "ui/dialogs.h"

namespace vantrel {

// The real dialogs: QMessageBox, QFileDialog, QInputDialog, QColorDialog.
class QtDialogs final : public Dialogs {
  public:
    void info(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    Answer ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<QString> open_file(QWidget* parent, const QString& title,
                                     const std::vector<FileFilter>& filters) override;
    std::optional<QString> save_file(QWidget* parent, const QString& title,
                                     const std::vector<FileFilter>& filters,
                                     const QString& default_extension,
                                     const QString& initial_name) override;
    std::optional<QString> ask_string(QWidget* parent, const QString& title,
                                      const QString& prompt) override;
    std::optional<QColor> ask_color(QWidget* parent, const QString& title,
                                    const QColor& initial) override;
};

// "Vantrel files (*.nwk);;All files (*.*)", the filter text QFileDialog takes.
QString file_dialog_filter(const std::vector<FileFilter>& filters);

// `path` with `extension` (".nwk" or "nwk") appended when its file name has no extension.
// The native save dialogs do not all honour a default suffix, so this runs after they return.
QString with_default_extension(const QString& path, const QString& extension);

}  // namespace vantrel
