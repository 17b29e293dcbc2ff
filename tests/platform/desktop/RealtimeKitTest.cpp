/*
 * Runs RealtimeKit against a real bus daemon and a service played by the test itself, so that
 * requests travel over D-Bus as they would on a desktop. A test starts the bus, then the service,
 * then the kit; a call on the kit reaches the service's thread, which records it and sends the
 * answer that becomes the call's result. The order of the locals matters: they are destroyed in
 * reverse, so the bus outlives the connections made to it.
 */
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/desktop/RealtimeKit.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/pulse/Process.hpp"

namespace platform::desktop {
namespace {

// A private message bus for one test, stopped at its end.
class PrivateBus {
 public:
  // The address is built from `folder_`, so `folder_` must stay declared before `address_`:
  // members are initialised in the order of their declaration.
  PrivateBus() : address_("unix:path=" + (folder_.path() / "bus").string()) {
    pid_ = testing_support::spawnProcess({"dbus-daemon", "--session", "--nofork", "--address=" + address_},
                                         {}, folder_.path() / "bus.log");
    // Up once a client can register on it.
    for (;;) {
      DBusError error;
      dbus_error_init(&error);
      DBusConnection* probe = dbus_connection_open_private(address_.c_str(), &error);
      const bool up = probe && dbus_bus_register(probe, &error);
      dbus_error_free(&error);
      if (probe) {
        // A private connection is shared with nobody, so libdbus wants it closed by its owner
        // before the last reference is dropped.
        dbus_connection_close(probe);
        dbus_connection_unref(probe);
      }
      if (up) break;
      // With WNOHANG this returns 0 while the daemon runs and its pid once it has ended, so a
      // daemon that cannot start fails the test instead of leaving the loop to run forever.
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) throw std::runtime_error("the bus daemon ended at start");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~PrivateBus() {
    kill(pid_, SIGTERM);
    // Waiting reaps the child, and it also keeps the folder with the socket and the log in place
    // until the daemon is gone: members are destroyed after this body.
    waitpid(pid_, nullptr, 0);
  }
  const std::string& address() const { return address_; }

 private:
  testing_support::TemporaryDirectory folder_;
  std::string address_;
  pid_t pid_ = -1;
};

// The service's side: owns the service's name on the bus and answers each request with
// success, or with the error set by `refuseWith`; records what it was asked.
class FakeService {
 public:
  explicit FakeService(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(address.c_str(), &error);
    // Without queueing, a name that is already taken is reported at once, and being its primary
    // owner is the only outcome accepted.
    if (!connection_ || !dbus_bus_register(connection_, &error) ||
        dbus_bus_request_name(connection_, "org.freedesktop.RealtimeKit1", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                              &error) != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
      throw std::runtime_error("cannot own the service's name");
    // Started last, when the connection is registered and the name owned: from here on the serving
    // thread alone reads from the connection.
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
  ~FakeService() {
    // The thread must have ended before the connection is closed, as `serve` uses it until its
    // loop sees the stop.
    thread_.request_stop();
    thread_.join();
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
  }

  void refuseWith(std::string error) {
    const std::lock_guard lock(mutex_);
    refusal_ = std::move(error);
  }

  std::vector<std::pair<std::uint64_t, std::int32_t>> requests() {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      // Waits at most 20 ms for traffic, which also bounds how long a stop request goes unnoticed
      // on a quiet bus.
      dbus_connection_read_write(connection_, 20);
      // One read may bring several messages, so the queue is emptied before the next wait. Other
      // messages, such as the bus's own signals, are dropped without a reply.
      while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
        if (dbus_message_is_method_call(message, "org.freedesktop.RealtimeKit1", "MakeThreadHighPriority")) {
          dbus_uint64_t thread = 0;
          dbus_int32_t niceness = 0;
          dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_INT32, &niceness,
                                DBUS_TYPE_INVALID);
          std::optional<std::string> refusal;
          {
            // The request is recorded before its reply is sent, so once the client has its answer
            // `requests()` already holds the call. The refusal is copied out so that the lock is
            // not held while sending.
            const std::lock_guard lock(mutex_);
            requests_.emplace_back(thread, niceness);
            refusal = refusal_;
          }
          DBusMessage* reply = refusal ? dbus_message_new_error(message, refusal->c_str(), "refused")
                                       : dbus_message_new_method_return(message);
          dbus_connection_send(connection_, reply, nullptr);
          dbus_connection_flush(connection_);
          dbus_message_unref(reply);
        }
        dbus_message_unref(message);
      }
    }
  }

  std::optional<std::string> refusal_;
  DBusConnection* connection_ = nullptr;
  std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, std::int32_t>> requests_;
  std::jthread thread_;
};

TEST(RealtimeKitTest, AsksTheServiceForTheThreadAndNicenessAndReportsItsAnswer) {
  const PrivateBus bus;
  FakeService service(bus.address());
  RealtimeKit kit(bus.address());
  EXPECT_TRUE(kit.makeThreadHighPriority(gettid(), -10));
  // The service only records the number, so it need not name a living thread.
  EXPECT_TRUE(kit.makeThreadHighPriority(4242, -3));
  // A refusal (a limit the service keeps, say) does not stop later requests.
  service.refuseWith("org.freedesktop.DBus.Error.AccessDenied");
  EXPECT_FALSE(kit.makeThreadHighPriority(gettid(), -10));
  EXPECT_FALSE(kit.makeThreadHighPriority(gettid(), -5));
  // Refused requests are listed too, as `serve` records a call before it chooses the answer.
  const std::vector<std::pair<std::uint64_t, std::int32_t>> expected{
      {gettid(), -10}, {4242, -3}, {gettid(), -10}, {gettid(), -5}};
  EXPECT_EQ(service.requests(), expected);
}

TEST(RealtimeKitTest, AMissingServiceOrBusFailsAndIsNotAskedAgain) {
  const PrivateBus bus;
  RealtimeKit kit(bus.address());
  EXPECT_FALSE(kit.makeThreadHighPriority(gettid(), -10));
  // The service turned out to be missing: a service that comes later is not asked.
  FakeService late(bus.address());
  // This one fails although the name now has an owner that would grant it; the empty list below
  // shows that no request was sent.
  EXPECT_FALSE(kit.makeThreadHighPriority(gettid(), -10));
  EXPECT_TRUE(late.requests().empty());

  const testing_support::TemporaryDirectory nowhere;
  RealtimeKit noBus("unix:path=" + (nowhere.path() / "none").string());
  EXPECT_FALSE(noBus.makeThreadHighPriority(gettid(), -10));
}

}  // namespace
}  // namespace platform::desktop
