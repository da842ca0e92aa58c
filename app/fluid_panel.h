#pragma once

#include <QGroupBox>
#include <QString>

#include "project/fluid_frame.h"

class QLabel;

namespace vantrel {

class ChoiceBox;
class ProjectDocument;
class ValidatedEntry;

// The fluid frame: fluid, state, residual pressure and pipe material, with the property line.
// It shows the document's fluid texts again after an undo, a redo or a load; what the user
// types or picks is announced by the signals, and the window turns it into a change.
class FluidPanel : public QGroupBox {
    Q_OBJECT
  public:
    FluidPanel(const ProjectDocument& doc, QWidget* parent);

    FluidTexts texts() const;
    void show_texts(const FluidTexts& texts);
    // The properties label, and its tooltip with the values in full.
    void show_props(const PropertyTriple& props, const QString& suffix = {});
    // The roughness entry follows the material: its value, and editable only for "Other".
    void sync_eps_entry();
    // Entries and lists left empty get the defaults back.
    void fill_empty_with_defaults();

  Q_SIGNALS:
    void fluid_chosen();
    void material_chosen();
    // A key released in one of the numeric entries; `merge_id` tells the entries apart.
    void entry_typed(int merge_id);

  private:
    void on_fluid_changed();

    const ProjectDocument& doc_;
    ChoiceBox* cb_fluid = nullptr;
    ValidatedEntry* ent_P_kPa = nullptr;
    ValidatedEntry* ent_T_C = nullptr;
    ValidatedEntry* ent_P_res_bar = nullptr;
    ChoiceBox* cb_material = nullptr;
    ValidatedEntry* ent_eps_header = nullptr;
    QLabel* lbl_props = nullptr;
};

}  // namespace vantrel
