#include "app/choice_box.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace vantrel {

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    lineEdit()->setReadOnly(true);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::activated, this, [this] { Q_EMIT chosen(); });
}

void ChoiceBox::set_text(const QString& text) {
    const QSignalBlocker quiet(this);
    const int at = findText(text);
    setCurrentIndex(at);
    setEditText(text);
}

void ChoiceBox::set_choices(const QStringList& choices) {
    const QString shown = currentText();
    const QSignalBlocker quiet(this);
    clear();
    addItems(choices);
    set_text(shown);
}

}  // namespace vantrel
