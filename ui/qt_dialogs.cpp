/*
 * Puts up modal Qt message, file, text and colour dialogs and turns what the user did into plain
 * return values. Each call blocks until its dialog is closed. The calls that ask for a file, a
 * string or a colour return an empty optional on cancel. Both file dialogs get their filter text
 * from file_dialog_filter, and a chosen save name passes through with_default_extension before it
 * is returned.
 */
#include "ui/qt_dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace vantrel {

void QtDialogs::info(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

void QtDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void QtDialogs::error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

// Only an explicit Yes gives true; whatever else ends the dialog counts as no.
bool QtDialogs::ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

Dialogs::Answer QtDialogs::ask_yes_no_cancel(QWidget* parent, const QString& title,
                                             const QString& text) {
    switch (QMessageBox::question(parent, title, text,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        // Closing the box or pressing Escape also counts as Cancel.
        default:
            return Answer::Cancel;
    }
}

std::optional<QString> QtDialogs::open_file(QWidget* parent, const QString& title,
                                            const std::vector<FileFilter>& filters) {
    const QString name =
        QFileDialog::getOpenFileName(parent, title, QString(), file_dialog_filter(filters));
    // Qt reports a cancelled file dialog as an empty name.
    if (name.isEmpty()) return std::nullopt;
    return name;
}

std::optional<QString> QtDialogs::save_file(QWidget* parent, const QString& title,
                                            const std::vector<FileFilter>& filters,
                                            const QString& default_extension,
                                            const QString& initial_name) {
    const QString name =
        QFileDialog::getSaveFileName(parent, title, initial_name, file_dialog_filter(filters));
    if (name.isEmpty()) return std::nullopt;
    return with_default_extension(name, default_extension);
}

std::optional<QString> QtDialogs::ask_string(QWidget* parent, const QString& title,
                                             const QString& prompt) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, QString(), &ok);
    // The flag tells a cancel from an accepted empty entry, which is returned as an empty string.
    if (!ok) return std::nullopt;
    return text;
}

std::optional<QColor> QtDialogs::ask_color(QWidget* parent, const QString& title,
                                           const QColor& initial) {
    const QColor color = QColorDialog::getColor(initial, parent, title);
    // Cancelling yields an invalid colour, not the initial one.
    if (!color.isValid()) return std::nullopt;
    return color;
}

QString file_dialog_filter(const std::vector<FileFilter>& filters) {
    QStringList parts;
    // Patterns are joined by spaces, so "Images" with *.png and *.jpg gives "Images (*.png
    // *.jpg)". Passing both values to one arg call keeps a "%2" inside a label from being
    // replaced.
    for (const FileFilter& f : filters)
        parts << QStringLiteral("%1 (%2)").arg(f.label, f.patterns.join(QLatin1Char(' ')));
    return parts.join(QStringLiteral(";;"));
}

QString with_default_extension(const QString& path, const QString& extension) {
    QString ext = extension;
    if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
    // Only the file name is examined, so the dot in "v1.2/plan" does not count and the result is
    // "v1.2/plan.nwk".
    const QString name = QFileInfo(path).fileName();
    if (ext.isEmpty() || name.isEmpty()) return path;
    if (name.endsWith(QLatin1Char('.'))) {
        // "plan." means no extension; Windows would drop the dot anyway.
        QString stem = path;
        // "plan.." with "nwk" is cut to "plan" and becomes "plan.nwk".
        while (stem.endsWith(QLatin1Char('.')))
            stem.chop(1);
        return stem + QLatin1Char('.') + ext;
    }
    // Another extension is respected: "plan.txt" stays as it is.
    if (name.contains(QLatin1Char('.'))) return path;
    return path + QLatin1Char('.') + ext;
}

}  // namespace vantrel
