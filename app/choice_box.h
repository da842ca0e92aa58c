#pragma once

#include <QComboBox>
#include <QStringList>

namespace vantrel {

// A read-only combo box: the user only chooses from the list, while the program may show any
// text (a loaded fluid name, a node id no longer in the list).
class ChoiceBox : public QComboBox {
    Q_OBJECT
  public:
    explicit ChoiceBox(QWidget* parent = nullptr);

    QString text() const { return currentText(); }
    void set_text(const QString& text);
    // Replaces the choices and keeps the text shown.
    void set_choices(const QStringList& choices);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  Q_SIGNALS:
    // The user picked an entry of the list (also the one already shown).
    void chosen();
};

}  // namespace vantrel
