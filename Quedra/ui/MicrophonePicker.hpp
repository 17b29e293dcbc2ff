// The Recording card's microphone row: "System default", every connected input and the
// chosen one even while it is not connected, over the application's own microphone
// setting. Side by side with its label when the row is wide enough, stacked (with the
// chosen entry's title repeated) when not. Main thread only.
#pragma once

#include <QWidget>
#include <vector>

#include "Quedra/capture/MicrophoneChoice.hpp"

class QBoxLayout;
class QComboBox;
class QLabel;

namespace quedra {

class Controller;
class MicrophonePreference;

class MicrophonePicker : public QWidget {
 public:
  MicrophonePicker(Controller& controller, MicrophonePreference& preference, QWidget* parent = nullptr);
  ~MicrophonePicker() override;

  QComboBox* picker() const { return picker_; }
  bool isNarrow() const { return narrow_; }
  // The chosen entry's title under the picker in the narrow arrangement.
  QLabel* chosenTitle() const { return chosenTitle_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  void detachFromPreference();
  void arrange(bool narrow);

  Controller& controller_;
  MicrophonePreference& preference_;
  int controllerSubscription_ = 0;
  int preferenceSubscription_ = 0;
  std::vector<MicrophoneChoice::Option> options_;
  bool rendering_ = false;
  bool narrow_ = false;
  QWidget* label_;
  QComboBox* picker_;
  QLabel* chosenTitle_;
  QBoxLayout* layout_;
};

}  // namespace quedra
