#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QString>
#include <QStringList>

class QWidget;

namespace vantrel {

// One line of a file dialog's type list: {"Vantrel files", {"*.nwk"}}.
struct FileFilter {
    QString label;
    QStringList patterns;
};

// Every message box, question, file dialog, text prompt and colour chooser of the program goes
// through this interface, so that tests can answer them without a modal dialog.
class Dialogs {
  public:
    enum class Answer { Yes, No, Cancel };

    virtual ~Dialogs() = default;

    virtual void info(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    // Dismissing the box counts as Cancel.
    virtual Answer ask_yes_no_cancel(QWidget* parent, const QString& title,
                                     const QString& text) = 0;
    // nullopt when the user cancels.
    virtual std::optional<QString> open_file(QWidget* parent, const QString& title,
                                             const std::vector<FileFilter>& filters) = 0;
    // `default_extension` (".nwk") is appended to a chosen name that has no extension.
    virtual std::optional<QString> save_file(QWidget* parent, const QString& title,
                                             const std::vector<FileFilter>& filters,
                                             const QString& default_extension,
                                             const QString& initial_name) = 0;
    virtual std::optional<QString> ask_string(QWidget* parent, const QString& title,
                                              const QString& prompt) = 0;
    virtual std::optional<QColor> ask_color(QWidget* parent, const QString& title,
                                            const QColor& initial) = 0;
};

}  // namespace vantrel
