// The Models page: one card per model of the lineup with its ratings, sizes, the control
// that marks the active model or offers "Use this model", the load progress and the
// language choice of the active card, a disclosure with the details; a warning about a
// saved model outside the lineup, the live memory reading and two footnotes. Main
// thread only.
#pragma once

#include <QWidget>
#include <vector>

class QLabel;

namespace quedra {

class BrandWarning;
class Controller;
class ModelRowView;

class ModelsView : public QWidget {
 public:
  explicit ModelsView(Controller& controller, QWidget* parent = nullptr);
  ~ModelsView() override;

  const std::vector<ModelRowView*>& rows() const { return rows_; }
  BrandWarning* notice() const { return notice_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void render();

  Controller& controller_;
  int subscription_ = 0;
  BrandWarning* notice_;
  QWidget* cards_;
  std::vector<ModelRowView*> rows_;
  QWidget* memory_;
  QLabel* memoryLine_;
};

}  // namespace quedra
