#include "platform/audio/pulse/PulseQueries.hpp"

#include <pulse/pulseaudio.h>

#include "platform/audio/pulse/PulseError.hpp"

namespace platform::pulse {
namespace {

struct SourceList {
  PulseConnection* connection;
  std::vector<SourceDetails> sources;
};

void addSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  auto* list = static_cast<SourceList*>(userdata);
  if (eol != 0) {  // the end of the list, or an unknown name
    list->connection->signal();
    return;
  }
  if (!info) return;
  SourceDetails details;
  details.source = {info->name, info->description ? info->description : info->name};
  details.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
  details.sampleRate = info->sample_spec.rate;
  details.channelCount = info->sample_spec.channels;
  details.int16 = info->sample_spec.format == PA_SAMPLE_S16LE || info->sample_spec.format == PA_SAMPLE_S16BE;
  list->sources.push_back(std::move(details));
}

[[noreturn]] void noAnswer(const PulseConnection& connection, const char* question) {
  throw PulseError(PulseError::Kind::noServer, std::string("The sound server did not answer ") + question +
                                                   ": " + connection.lastError());
}

}  // namespace

std::vector<SourceDetails> querySources(PulseConnection& connection, const char* name) {
  SourceList list{&connection, {}};
  PulseLock locked(connection);
  pa_operation* operation =
      name ? pa_context_get_source_info_by_name(connection.context(), name, addSource, &list)
           : pa_context_get_source_info_list(connection.context(), addSource, &list);
  if (!connection.complete(operation) || !connection.isUp()) noAnswer(connection, "the source query");
  return list.sources;
}

std::optional<std::string> queryDefaultSourceName(PulseConnection& connection) {
  struct Answer {
    PulseConnection* connection;
    std::optional<std::string> name;
  } answer{&connection, std::nullopt};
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
  if (!connection.complete(operation) || !connection.isUp()) noAnswer(connection, "the server query");
  return answer.name;
}

}  // namespace platform::pulse
