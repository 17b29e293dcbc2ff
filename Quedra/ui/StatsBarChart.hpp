// The Stats page's per-day bar chart, painted by hand: one ink bar per point in a slot
// of its own, hairline grid lines with value labels on the left, and about six day
// labels ("Sep 3") under the bars. Main thread only.
#pragma once

#include <QWidget>
#include <vector>

#include "Quedra/controller/StatsSummary.hpp"

namespace quedra {

class StatsBarChart : public QWidget {
 public:
  explicit StatsBarChart(QWidget* parent = nullptr);

  // Shows `points`, oldest first; `accessibleLabel` names the chart ("Words per day, 7 days").
  void setPoints(std::vector<StatsPoint> points, const QString& accessibleLabel);
  const std::vector<StatsPoint>& points() const { return points_; }

  // The values of the grid lines for a largest value `maximum`: 0 and round steps up
  // to at least `maximum` (0, 1 for an all-zero chart).
  static std::vector<double> gridValues(double maximum);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<StatsPoint> points_;
};

}  // namespace quedra
