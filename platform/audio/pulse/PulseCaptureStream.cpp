/*
 * Records from one source through an asynchronous PulseAudio stream and passes each fragment on as
 * a PcmBuffer. The constructor connects and resolves the source, start creates the stream and
 * waits for it to become ready, and stop takes everything down. From then on the work happens in
 * callbacks on the connection's event thread, which holds the lock while they run; start and stop
 * take the same lock before touching the shared State. The flags in State decide whether an ending
 * is reported through onEnded.
 */
#include "platform/audio/pulse/PulseCaptureStream.hpp"

#include <pulse/pulseaudio.h>

#include <cstring>
#include <exception>

#include "platform/audio/pulse/PulseConnection.hpp"
#include "platform/audio/pulse/PulseError.hpp"
#include "platform/audio/pulse/PulseQueries.hpp"

namespace platform::pulse {
namespace {

// Short fragments keep the level meter and the live preview close to the speaker.
constexpr pa_usec_t kFragment = 20 * PA_USEC_PER_MSEC;

}  // namespace

// Fields marked "locked" are read and written only with the connection's lock held.
struct PulseCaptureStream::State {
  explicit State(Handlers given) : handlers(std::move(given)), connection("Quedra") {}

  Handlers handlers;
  PulseConnection connection;
  CaptureSource source;
  AudioFormat format;
  pa_stream* stream = nullptr;  // locked
  bool running = false;         // locked: reached the ready state
  bool stopping = false;        // locked
  bool ended = false;           // locked

  // Both a failed stream and a lost connection end up here, and `ended` lets only the first one
  // through. Before `running` is set, a failure is reported by the exception from start instead,
  // and after `stopping` is set the ending was asked for.
  void end(const std::string& reason) {
    if (!running || stopping || ended) return;
    ended = true;
    if (handlers.onEnded) handlers.onEnded(reason);
  }

  static void stateChanged(pa_stream* stream, void* userdata) {
    auto* state = static_cast<State*>(userdata);
    // Wakes start, which waits for a state change. It cannot look at the state until this callback
    // is done, because the event thread still holds the lock, so the format below is settled by
    // the time start returns.
    state->connection.signal();
    const pa_stream_state_t now = pa_stream_get_state(stream);
    if (now == PA_STREAM_READY) {
      // The server may settle on other values than asked for; buffers follow what it sends.
      const pa_sample_spec* sampleSpec = pa_stream_get_sample_spec(stream);
      // Rate and channel count are the values the server was allowed to change. The sample type
      // was requested without such a flag and stays as it is.
      state->format.sampleRate = sampleSpec->rate;
      state->format.channelCount = sampleSpec->channels;
      state->running = true;
    } else if (!PA_STREAM_IS_GOOD(now)) {
      state->end(std::string("The recording of ") + state->source.description +
                 " ended: " + state->connection.lastError());
    }
  }

  static void readable(pa_stream* stream, std::size_t, void* userdata) {
    auto* state = static_cast<State*>(userdata);
    // Several fragments can be queued by the time this runs, so it reads until nothing is left.
    while (pa_stream_readable_size(stream) > 0) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(stream, &data, &bytes) < 0) {
        state->end(std::string("Reading the recording failed: ") + state->connection.lastError());
        return;
      }
      // Zero bytes means the queue is empty, and then there is nothing to drop. A hole has a null
      // pointer but a length, and must be dropped like data.
      if (bytes == 0) return;
      if (!state->stopping) state->deliverSafely(data, bytes);
      // Peek keeps returning the same fragment until it is dropped, so this happens even when
      // delivery failed.
      pa_stream_drop(stream);
    }
  }

  // Nothing may unwind into the server library's event loop.
  void deliverSafely(const void* data, std::size_t bytes) {
    std::string failure;
    try {
      deliver(data, bytes);
      return;
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "unknown error";
    }
    if (handlers.onUnusableAudio) handlers.onUnusableAudio(failure);
  }

  // A hole in the stream (no data, a length) becomes silence of that length.
  void deliver(const void* data, std::size_t bytes) {
    const std::size_t frameBytes = format.bytesPerSample() * static_cast<std::size_t>(format.channelCount);
    // 3840 bytes of 16-bit stereo are 960 frames of 4 bytes, or 20 ms at 48000 Hz.
    const std::size_t frames = bytes / frameBytes;
    if (frames == 0) return;
    PcmBuffer buffer(format, frames);
    // The new buffer is already zeroed, so a hole needs no copy.
    if (data) {
      // The format is always interleaved here, so block 0 holds all channels and one memcpy is
      // enough.
      void* target = format.sampleFormat == SampleFormat::int16
                         ? static_cast<void*>(buffer.mutableInt16Samples().data())
                         : static_cast<void*>(buffer.mutableFloatSamples().data());
      std::memcpy(target, data, frames * frameBytes);
    }
    buffer.setFrameLength(frames);
    if (handlers.onAudio) handlers.onAudio(std::move(buffer));
  }
};

PulseCaptureStream::PulseCaptureStream(const std::optional<std::string>& source, Handlers handlers)
    : state_(std::make_unique<State>(std::move(handlers))) {
  // A given name is used as it is; the server is asked for its default only when there is none.
  const auto name = source ? source : queryDefaultSourceName(state_->connection);
  if (!name) throw PulseError(PulseError::Kind::noSuchSource, "The sound server has no default input");
  const auto found = querySources(state_->connection, name->c_str());
  // Monitors carry what an output plays, not what a microphone hears, so they are refused even
  // when asked for by name.
  if (found.empty() || found.front().monitor) {
    throw PulseError(PulseError::Kind::noSuchSource, "No input named " + *name + " is connected");
  }
  const SourceDetails& details = found.front();
  state_->source = details.source;
  state_->format = AudioFormat{details.int16 ? SampleFormat::int16 : SampleFormat::float32,
                               details.sampleRate, details.channelCount, true};
  // The lost-connection handler is called from the event thread, so it is set under the lock. It
  // captures the State's address, which stays the same for as long as this object owns it.
  PulseLock locked(state_->connection);
  state_->connection.setOnLost(
      [state = state_.get()] { state->end("The sound server connection was lost"); });
}

PulseCaptureStream::~PulseCaptureStream() { stop(); }

const CaptureSource& PulseCaptureStream::source() const { return state_->source; }
const AudioFormat& PulseCaptureStream::format() const { return state_->format; }

void PulseCaptureStream::start() {
  State& state = *state_;
  PulseLock locked(state.connection);
  // A failed start leaves `stream` set and stop leaves `stopping` set, so neither can be followed
  // by another start.
  if (state.stream || state.stopping)
    throw PulseError(PulseError::Kind::streamFailed, "The recording was already started");
  const pa_sample_spec sampleSpec{
      state.format.sampleFormat == SampleFormat::int16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE,
      static_cast<std::uint32_t>(state.format.sampleRate),
      static_cast<std::uint8_t>(state.format.channelCount)};
  state.stream = pa_stream_new(state.connection.context(), "Dictation", &sampleSpec, nullptr);
  if (!state.stream) {
    throw PulseError(PulseError::Kind::streamFailed,
                     std::string("The recording could not be created: ") + state.connection.lastError());
  }
  // Both callbacks are in place before connecting, so no state change or early audio is missed. As
  // a result, onAudio may run before start has returned.
  pa_stream_set_state_callback(state.stream, State::stateChanged, &state);
  pa_stream_set_read_callback(state.stream, State::readable, &state);

  pa_buffer_attr attributes;
  // Every field becomes the largest 32-bit value, which PulseAudio reads as "choose for me"; only
  // the fragment size is then set.
  std::memset(&attributes, 0xff, sizeof attributes);  // the server's defaults
  attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragment, &sampleSpec));
  // Bound to this source: a device that goes away ends the recording instead of moving
  // it to another microphone. The source's own rate and channel map avoid a resampler
  // and a remix on the server.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY |
                                                    PA_STREAM_FIX_RATE | PA_STREAM_FIX_CHANNELS);
  const bool ready =
      pa_stream_connect_record(state.stream, state.source.name.c_str(), &attributes, flags) == 0 &&
      state.connection.waitFor([&] {
        const auto now = pa_stream_get_state(state.stream);
        return now == PA_STREAM_READY || !PA_STREAM_IS_GOOD(now);
      }) &&
      pa_stream_get_state(state.stream) == PA_STREAM_READY;
  if (!ready) {
    throw PulseError(PulseError::Kind::streamFailed, "The sound server did not start recording " +
                                                         state.source.description + ": " +
                                                         state.connection.lastError());
  }
}

void PulseCaptureStream::stop() {
  State& state = *state_;
  {
    PulseLock locked(state.connection);
    // Set even when nothing was started, which rules out a later start.
    state.stopping = true;
    if (state.stream) {
      // Callbacks come off before the disconnect, so the state change it causes is not taken for
      // an unexpected ending.
      pa_stream_set_state_callback(state.stream, nullptr, nullptr);
      pa_stream_set_read_callback(state.stream, nullptr, nullptr);
      pa_stream_disconnect(state.stream);
      pa_stream_unref(state.stream);
      state.stream = nullptr;
    }
  }
  // Outside the lock's scope on purpose: disconnect waits for the event thread to finish, and that
  // thread may need the lock to do so. A second stop finds no stream and no event loop, and does
  // nothing.
  state.connection.disconnect();
}

}  // namespace platform::pulse
