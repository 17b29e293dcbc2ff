/*
 * Raises a thread's priority, first with setpriority and then by asking the RealtimeKit service
 * over D-Bus. Requests run one at a time under a mutex that guards a lazily opened private
 * connection. Once the bus or the service proves missing, a flag that is never reset makes later
 * requests fail without any traffic.
 */
#include "platform/desktop/RealtimeKit.hpp"

#include <dbus/dbus.h>
#include <sys/resource.h>

#include <mutex>

namespace platform::desktop {
namespace {

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kObject = "/org/freedesktop/RealtimeKit1";
// A request normally answers within milliseconds; the user is waiting meanwhile.
constexpr int kTimeoutMilliseconds = 250;

// Errors after which no request can succeed in this process's lifetime.
bool missing(const DBusError& error) {
  // A timeout or a refusal is not listed here, so the next request still tries the service.
  return dbus_error_has_name(&error, DBUS_ERROR_SERVICE_UNKNOWN) ||
         dbus_error_has_name(&error, DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         dbus_error_has_name(&error, DBUS_ERROR_UNKNOWN_METHOD) ||
         dbus_error_has_name(&error, DBUS_ERROR_UNKNOWN_OBJECT) ||
         dbus_error_has_name(&error, DBUS_ERROR_UNKNOWN_INTERFACE);
}

}  // namespace

struct RealtimeKit::Impl {
  std::optional<std::string> address;
  std::mutex mutex;
  DBusConnection* connection = nullptr;
  bool unavailable = false;

  // The connection, opened on first use; null once the bus turned out to be missing.
  DBusConnection* open() {
    // Call with the mutex held: this reads and changes both the flag and the connection.
    if (unavailable) return nullptr;
    if (connection) return connection;
    DBusError error;
    dbus_error_init(&error);
    if (address) {
      connection = dbus_connection_open_private(address->c_str(), &error);
      // A connection opened by address must register with the bus before it can make calls;
      // dbus_bus_get_private below does that itself. On failure close() nulls the pointer, which
      // the check further down relies on.
      if (connection && !dbus_bus_register(connection, &error)) close();
    } else {
      connection = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    }
    dbus_error_free(&error);
    if (!connection) {
      unavailable = true;
      return nullptr;
    }
    // A bus that goes away must not end the process.
    dbus_connection_set_exit_on_disconnect(connection, false);
    return connection;
  }

  void close() {
    if (!connection) return;
    // libdbus requires a private connection to be closed before its last reference is dropped.
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    connection = nullptr;
  }
};

RealtimeKit::RealtimeKit(std::optional<std::string> address) : impl_(std::make_unique<Impl>()) {
  impl_->address = std::move(address);
}

RealtimeKit::~RealtimeKit() { impl_->close(); }

RealtimeKit& RealtimeKit::shared() {
  static RealtimeKit* instance = new RealtimeKit();  // never destroyed: threads may ask at exit
  return *instance;
}

bool RealtimeKit::makeThreadHighPriority(pid_t thread, int niceness) {
  // Held through the blocking call, so a second caller may wait for the first one's timeout before
  // its own begins.
  const std::lock_guard lock(impl_->mutex);
  DBusConnection* connection = impl_->open();
  if (!connection) return false;
  DBusMessage* call = dbus_message_new_method_call(kService, kObject, kService, "MakeThreadHighPriority");
  if (!call) return false;
  // libdbus reads arguments through pointers, so each variable must have exactly the width of its
  // wire type.
  const dbus_uint64_t id = static_cast<dbus_uint64_t>(thread);
  const dbus_int32_t priority = niceness;
  if (!dbus_message_append_args(call, DBUS_TYPE_UINT64, &id, DBUS_TYPE_INT32, &priority, DBUS_TYPE_INVALID)) {
    dbus_message_unref(call);
    return false;
  }
  DBusError error;
  dbus_error_init(&error);
  // An error reply or a timeout comes back as null with `error` set, and so counts as not granted.
  DBusMessage* reply =
      dbus_connection_send_with_reply_and_block(connection, call, kTimeoutMilliseconds, &error);
  dbus_message_unref(call);
  const bool granted = reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
  if (reply) dbus_message_unref(reply);
  if (dbus_error_is_set(&error)) {
    if (missing(error)) impl_->unavailable = true;
    // A lost connection is not reopened: it is released and the flag set.
    if (!dbus_connection_get_is_connected(connection)) {
      impl_->close();
      impl_->unavailable = true;
    }
  }
  dbus_error_free(&error);
  return granted;
}

bool raiseThreadPriority(pid_t thread, int niceness) {
  // On Linux this call accepts a thread id and changes that thread alone. Any failure, whatever
  // its cause, leads to the service.
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread), niceness) == 0) return true;
  return RealtimeKit::shared().makeThreadHighPriority(thread, niceness);
}

}  // namespace platform::desktop
