#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "hydraulics/route.h"

class QLabel;
class QTimer;
class QTableWidget;

namespace vantrel {

class ChoiceBox;
class PlotView;
class ProjectDocument;

// The "Route" tab: the source node choice, the per-node table and the two plots of the route
// analysis. It follows the document; the system curve, which recomputes every segment sixteen
// times, is computed only while the view is shown.
class RouteView : public QWidget {
    Q_OBJECT
  public:
    explicit RouteView(ProjectDocument& doc, QWidget* parent = nullptr);

    ChoiceBox* cb_route_source = nullptr;
    QLabel* lbl_route_summary = nullptr;
    QTableWidget* route_table = nullptr;
    PlotView* plot_profile = nullptr;
    PlotView* plot_system = nullptr;

    // The analysis shown, and how many times the system curve was computed.
    const RouteAnalysis& analysis() const { return route_; }
    int curve_computations() const { return curve_computations_; }

    // Recomputes and shows the analysis now.
    void refresh();
    // While shown, a change is followed after this pause without another (typing in an entry
    // recomputes the curve once, not at every key).
    static constexpr int kSettleMs = 150;
    bool refresh_pending() const;

  Q_SIGNALS:
    // The user picked an entry of the source node list.
    void sourceChosen(const QString& choice);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void on_document_changed();
    void update_source_choices();

    ProjectDocument& doc_;
    RouteAnalysis route_;
    bool stale_ = true;
    bool change_due_ = false;   // a part it follows changed
    QTimer* settle_ = nullptr;  // a refresh once the changes pause
    int curve_computations_ = 0;
    // The segments' node ids the source list was made from (none: not made yet).
    std::optional<std::vector<std::optional<std::int64_t>>> shown_ids_;
};

}  // namespace vantrel
