// The application's item in the desktop's status area and the mark it shows. The Qt
// implementation lives in Quedra/ui; tests use a recording double. Main thread only.
#pragma once

#include <memory>
#include <string>

namespace quedra {

class Menu;

// The mark the status item shows: idle in every phase but recording.
enum class StatusImage { idle, listening };

// The application's item in the desktop's status area (the system tray).
class StatusItem {
 public:
  virtual ~StatusItem() = default;
  virtual void setImage(StatusImage image) = 0;
  // Short text shown beside the mark ("" for none).
  virtual void setTitle(const std::string& title) = 0;
  virtual void setMenu(std::shared_ptr<Menu> menu) = 0;
};

}  // namespace quedra
