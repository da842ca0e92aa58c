#include "app/choice_box.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace vantrel {

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    lineEdit()->setReadOnly(true);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::activated, this, [this] { Q_EMIT chosen(); });
    lineEdit()->installEventFilter(this);
}

bool ChoiceBox::eventFilter(QObject* watched, QEvent* event) {
    // The text is no place to type: a press on it opens the list as one on the arrow does,
    // through the combo box's own handling, so that the release that follows does not pick
    // the entry under the pointer and close the list at once.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress && isEnabled()) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton) {
            QStyleOptionComboBox option;
            initStyleOption(&option);
            const QPoint arrow =
                style()
                    ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this)
                    .center();
            QMouseEvent on_arrow(QEvent::MouseButtonPress, arrow, mapToGlobal(arrow),
                                 Qt::LeftButton, press->buttons(), press->modifiers());
            setFocus(Qt::MouseFocusReason);
            mousePressEvent(&on_arrow);
            return true;
        }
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
