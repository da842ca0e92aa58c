/*
 * Builds the labels, choice boxes and entries of a form grid, sized in characters of their own
 * font and placed by row and column. New widgets take the grid's parent widget as parent, so the
 * grid has to be installed on a widget first. Labels are tied to their fields as buddies, which
 * lets a label's shortcut key focus the field.
 */
#include "app/widgets.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>

#include "app/choice_box.h"
#include "ui/validated_entry.h"

namespace vantrel {

// With a "0" 7 px wide, 10 characters give 7 * 10 + 12 = 82 px; add_choice() adds 20 more, making
// 102.
int char_width(const QWidget* widget, int chars) {
    return QFontMetrics(widget->font()).horizontalAdvance(QLatin1Char('0')) * chars + 12;
}

void grid_cell_spacing(QGridLayout* grid) {
    grid->setContentsMargins(6, 6, 6, 6);
    // Neighbouring cells share the spacing: 8 px is 4 from each side, 6 px is 3.
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
}

QLabel* add_label(QGridLayout* grid, const QString& text, int row, int column) {
    auto* label = new QLabel(text, grid->parentWidget());
    grid->addWidget(label, row, column, Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

ChoiceBox* add_choice(QGridLayout* grid, const QString& name, const QStringList& choices, int chars,
                      int row, int column) {
    auto* box = new ChoiceBox(grid->parentWidget());
    box->setObjectName(name);
    box->set_choices(choices);
    box->setFixedWidth(char_width(box, chars) + 20);
    grid->addWidget(box, row, column, Qt::AlignLeft | Qt::AlignVCenter);
    // The label has to be in the grid already; an empty cell or another kind of widget there
    // leaves the box without a buddy.
    if (auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, column - 1)
                                                ? grid->itemAtPosition(row, column - 1)->widget()
                                                : nullptr))
        label->setBuddy(box);
    return box;
}

ValidatedEntry* add_entry(QGridLayout* grid, const QString& name, const QString& label, int chars,
                          int row, int label_column) {
    QLabel* l = add_label(grid, label, row, label_column);
    auto* entry = new ValidatedEntry(grid->parentWidget());
    entry->setObjectName(name);
    entry->setFixedWidth(char_width(entry, chars));
    grid->addWidget(entry, row, label_column + 1, Qt::AlignLeft | Qt::AlignVCenter);
    l->setBuddy(entry);
    return entry;
}

void signed_rule(ValidatedEntry& entry, const QString& mode) {
    entry.set_validator(only_negative_numbers);
    entry.set_validate_mode(mode);
}

void unsigned_rule(ValidatedEntry& entry, const QString& mode) {
    entry.set_validator(only_numbers);
    entry.set_validate_mode(mode);
}

}  // namespace vantrel
