#pragma once

#include <QMainWindow>

#include "hydraulics/fittings.h"

namespace vantrel {

// The application object and main window. It owns the fitting tables for the whole run.
class MainApp : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainApp(QWidget* parent = nullptr);

    FittingTables& tables() { return tables_; }

  private:
    void build_menus();

    FittingTables tables_ = FittingTables::builtin();
};

}  // namespace vantrel
