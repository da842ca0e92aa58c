#pragma once

#include <QString>
#include <QStringList>

class QGridLayout;
class QLabel;
class QWidget;

namespace vantrel {

class ChoiceBox;
class ValidatedEntry;

// Widths in characters of the widget's font, as entries and combo boxes are sized.
int char_width(const QWidget* widget, int chars);

// The frames' grid: 4 px left and right and 3 px above and below every cell.
void grid_cell_spacing(QGridLayout* grid);

QLabel* add_label(QGridLayout* grid, const QString& text, int row, int column);
ChoiceBox* add_choice(QGridLayout* grid, const QString& name, const QStringList& choices, int chars,
                      int row, int column);
// A label at `label_column` and its entry right of it; the label is the entry's buddy.
ValidatedEntry* add_entry(QGridLayout* grid, const QString& name, const QString& label, int chars,
                          int row, int label_column);

// The two numeric rules with their trigger mode.
void signed_rule(ValidatedEntry& entry, const QString& mode);
void unsigned_rule(ValidatedEntry& entry, const QString& mode);

}  // namespace vantrel
