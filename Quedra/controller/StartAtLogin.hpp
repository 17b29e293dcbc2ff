// Start at login: the state read at launch and the user's changes from the pages, with the
// failure message the pages show. It is switched on only when the user asks (the Home
// checklist and Settings offer it), never on its own.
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
  // object. The services (the login item) are read at each step.
  struct Context {
    const ControllerServices& services;
    Observable<LaunchAtLoginState>& launchAtLogin;
    // Set after a failed change; cleared after a successful one.
    Observable<std::optional<std::string>>& launchAtLoginMessage;
  };

  explicit StartAtLogin(Context context);
  StartAtLogin(const StartAtLogin&) = delete;
  StartAtLogin& operator=(const StartAtLogin&) = delete;

  // Reads the login item's state at launch; changes nothing, so an entry the user made
  // (or removed) stays as it is.
  void readAtLaunch();
  // Registers or unregisters the login item; never throws.
  void attempt(bool enabled);

 private:
  Context context_;
};

}  // namespace quedra
