// Lowers one resource limit of the process while it lives, so tests can make real file
// operations fail as any user: RLIMIT_FSIZE cuts writes short (EFBIG, like a full disk),
// RLIMIT_NOFILE 0 makes every open fail (EMFILE).
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <stdexcept>

namespace quedra::testing {

class ResourceLimit {
 public:
  ResourceLimit(int resource, rlim_t value) : resource_(resource) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // fail the write instead of killing us
    if (::getrlimit(resource_, &previous_) != 0) throw std::runtime_error("getrlimit");
    rlimit limited = previous_;
    limited.rlim_cur = value;
    if (::setrlimit(resource_, &limited) != 0) throw std::runtime_error("setrlimit");
  }
  ~ResourceLimit() {
    ::setrlimit(resource_, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  ResourceLimit(const ResourceLimit&) = delete;
  ResourceLimit& operator=(const ResourceLimit&) = delete;

 private:
  int resource_;
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

}  // namespace quedra::testing
