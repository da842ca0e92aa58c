#include "app/choice_box.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace vantrel {

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    lineEdit()->setReadOnly(true);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::activated, this, [this] { Q_EMIT chosen(); });
    lineEdit()->installEventFilter(this);
}

bool ChoiceBox::eventFilter(QObject* watched, QEvent* event) {
    // The text is no place to type: a click on it opens the list, as one on the arrow does.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && isEnabled()) {
        setFocus(Qt::MouseFocusReason);
        showPopup();
        return true;
    }
    return QComboBox::eventFilter(watched, event);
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
