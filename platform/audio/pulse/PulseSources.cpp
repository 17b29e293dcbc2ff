#include "platform/audio/pulse/PulseSources.hpp"

#include <pulse/pulseaudio.h>

#include "platform/audio/pulse/PulseConnection.hpp"
#include "platform/audio/pulse/PulseError.hpp"

namespace platform::pulse {
namespace {

constexpr const char* kClientName = "Quedra device list";

struct SourceList {
  PulseConnection* connection;
  std::vector<CaptureSource> sources;
};

void addSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  auto* list = static_cast<SourceList*>(userdata);
  if (eol != 0) {
    list->connection->signal();
    return;
  }
  if (info && info->monitor_of_sink == PA_INVALID_INDEX) {
    list->sources.push_back({info->name, info->description ? info->description : info->name});
  }
}

std::vector<CaptureSource> listSources(PulseConnection& connection, const char* name) {
  SourceList list{&connection};
  PulseLock locked(connection);
  pa_operation* operation =
      name ? pa_context_get_source_info_by_name(connection.context(), name, addSource, &list)
           : pa_context_get_source_info_list(connection.context(), addSource, &list);
  if (!connection.complete(operation) && !name) {
    throw PulseError(PulseError::Kind::noServer,
                     std::string("The sound server did not list its sources: ") + connection.lastError());
  }
  return list.sources;
}

std::optional<std::string> defaultSourceName(PulseConnection& connection) {
  struct Answer {
    PulseConnection* connection;
    std::optional<std::string> name;
  } answer{&connection};
  PulseLock locked(connection);
  pa_operation* operation = pa_context_get_server_info(
      connection.context(),
      [](pa_context*, const pa_server_info* info, void* userdata) {
        auto* answer = static_cast<Answer*>(userdata);
        if (info && info->default_source_name && *info->default_source_name) {
          answer->name = info->default_source_name;
        }
        answer->connection->signal();
      },
      &answer);
  if (!connection.complete(operation)) {
    throw PulseError(PulseError::Kind::noServer,
                     std::string("The sound server did not answer: ") + connection.lastError());
  }
  return answer.name;
}

}  // namespace

std::vector<CaptureSource> captureSources() {
  PulseConnection connection(kClientName);
  return listSources(connection, nullptr);
}

std::optional<CaptureSource> defaultCaptureSource() {
  PulseConnection connection(kClientName);
  const auto name = defaultSourceName(connection);
  if (!name) return std::nullopt;
  // A lookup of a missing or monitor source lists nothing.
  auto sources = listSources(connection, name->c_str());
  if (sources.empty()) return std::nullopt;
  return sources.front();
}

bool serverAnswers() {
  try {
    PulseConnection connection(kClientName);
    return true;
  } catch (const PulseError&) {
    return false;
  }
}

}  // namespace platform::pulse
