// Start at login: the one automatic registration on the first launch and the user's
// changes from the pages, with the state and the failure message the pages show.
//
// Thread-compatible: used on the main thread only.
#pragma once

#include <optional>
#include <string>

#include "Quedra/runtime/Observable.hpp"
#include "Quedra/system/LaunchAtLoginService.hpp"

namespace quedra {

struct ControllerServices;

class StartAtLogin {
 public:
  // What start at login reads and writes of its owner; every part must outlive this
  // object. The services (the login item and the first-launch flag) are read at each step.
  struct Context {
    const ControllerServices& services;
    Observable<LaunchAtLoginState>& launchAtLogin;
    // Set after a failed change; cleared after a successful one.
    Observable<std::optional<std::string>>& launchAtLoginMessage;
  };

  explicit StartAtLogin(Context context);
  StartAtLogin(const StartAtLogin&) = delete;
  StartAtLogin& operator=(const StartAtLogin&) = delete;

  // Registers once, at the first launch; later launches only read the state.
  void registerOnFirstLaunch();
  // Registers or unregisters the login item; never throws.
  void attempt(bool enabled);

 private:
  Context context_;
};

}  // namespace quedra
