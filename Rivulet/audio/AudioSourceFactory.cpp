/*
 * Converts an audio file to mono float samples in a temporary file and opens that file as a sample
 * source, so memory use during conversion does not grow with the recording. makeDiskBackedSource
 * sets up the reader, the temporary file and the converter; streamConvert then alternates between
 * converting one buffer and appending it. The temporary file is deleted on any failure until
 * keep() is called, which happens only once the source has opened it. Standard exceptions leave as
 * AudioSourceError.
 */
#include "Rivulet/audio/AudioSourceFactory.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <optional>

#include "Rivulet/audio/AudioSourceError.hpp"
#include "Rivulet/audio/detail/DoubleText.hpp"
#include "platform/audio/AudioError.hpp"
#include "platform/audio/AudioFileReader.hpp"
#include "platform/audio/PcmConverter.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Paths.hpp"
#include "platform/core/Uuid.hpp"

namespace rivulet {
namespace {

using platform::PcmBuffer;
using platform::PcmConverter;

// Frames per read; outputCapacity derives the size of the output buffer from it.
constexpr std::size_t kInputFrames = 16384;

// The write end of the temporary file; closed on every path.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {
    // O_EXCL refuses a name that already exists instead of overwriting it, and mode 0600 keeps the
    // audio private to the user. If opening fails, the constructor throws and the destructor does
    // not run, so a file already at that path is not removed.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0)
      throw AudioSourceError::processingFailed("Failed to create temporary audio buffer at " +
                                               path_.string());
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) {
      // The error_code overload reports failure without throwing, which a destructor must not do.
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void append(const float* samples, std::size_t count) {
    const char* bytes = reinterpret_cast<const char*>(samples);
    std::size_t remaining = count * sizeof(float);
    // write may accept fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    while (remaining > 0) {
      const ssize_t written = ::write(fd_, bytes, remaining);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) throw platform::PosixError::fromErrno("write", path_.string());
      bytes += written;
      remaining -= static_cast<std::size_t>(written);
    }
  }

  void flushAndClose() {
    // Brings out delayed write errors, such as a full disk, before the file is used as a source.
    if (::fsync(fd_) != 0) throw platform::PosixError::fromErrno("fsync", path_.string());
    const int fd = fd_;
    // Given up before close is checked: even when close fails the descriptor must not be closed
    // again, as its number may already belong to another file.
    fd_ = -1;
    if (::close(fd) != 0) throw platform::PosixError::fromErrno("close", path_.string());
  }

  // The file survives this object (handed to the source).
  void keep() { kept_ = true; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool kept_ = false;
};

// Converts the whole file through `converter` into `output` file; returns frames written.
std::size_t streamConvert(platform::AudioFileReader& reader, PcmConverter& converter, TemporaryFile& output) {
  // Optional, so that the buffer can be built inside the try block and still outlive it.
  std::optional<PcmBuffer> input;
  try {
    input.emplace(reader.processingFormat(), kInputFrames);
  } catch (const std::bad_alloc&) {
    throw AudioSourceError::failedToAllocateBuffer("Input", kInputFrames);
  }
  const std::size_t capacity = AudioSourceFactory::outputCapacity(converter.inputFormat().sampleRate,
                                                                  converter.outputFormat().sampleRate);
  std::optional<PcmBuffer> converted;
  try {
    converted.emplace(converter.outputFormat(), capacity);
  } catch (const std::bad_alloc&) {
    throw AudioSourceError::failedToAllocateBuffer("Output", capacity);
  }

  bool endOfInput = false;
  std::optional<std::string> readError;
  const PcmConverter::InputFunction provide = [&](const PcmBuffer*& buffer) {
    // Keeps the reader from being called again after its end or an error, however often the
    // converter asks.
    if (endOfInput) return PcmConverter::InputStatus::endOfStream;
    // Read until the decoder runs dry rather than trusting the header's length.
    try {
      reader.read(*input, kInputFrames);
    } catch (const platform::AudioError& error) {
      // Stored rather than thrown through the converter; the empty buffer then ends the input, and
      // the loop below raises the error.
      readError = error.what();
      input->setFrameLength(0);
    }
    if (input->frameLength() == 0) {
      endOfInput = true;
      return PcmConverter::InputStatus::endOfStream;
    }
    buffer = &*input;
    return PcmConverter::InputStatus::haveData;
  };

  std::size_t total = 0;
  while (true) {
    PcmConverter::OutputStatus status;
    try {
      status = converter.convert(*converted, provide);
    } catch (const platform::AudioError& error) {
      throw AudioSourceError::processingFailed(std::string("Audio conversion failed: ") + error.what());
    }
    // Checked before appending, so a read error at any point fails the whole conversion instead of
    // leaving a shortened recording.
    if (readError) throw AudioSourceError::processingFailed("Failed while reading audio: " + *readError);
    if (const std::size_t n = converted->frameLength(); n > 0) {
      // Raw floats in native byte order with no header; channel 0 is the only one, as the target
      // format is mono.
      output.append(converted->floatSamples(0).data(), n);
      total += n;
    }
    // Tested after the append because the last round may still deliver samples.
    if (status == PcmConverter::OutputStatus::endOfStream) return total;
  }
}

}  // namespace

AudioSourceFactory::AudioSourceFactory() : logger_("AudioSourceFactory") {}

// The frames one full input buffer becomes, rounded up: 44100 to 16000 Hz gives 16000 × 16384 /
// 44100 = 5944.3, so 5945. Steep reductions are held at 1024: 384000 to 16000 Hz would give only
// 683.
std::size_t AudioSourceFactory::outputCapacity(double inputRate, double targetRate) {
  const double frames = std::ceil(targetRate * static_cast<double>(kInputFrames) / inputRate);
  return std::max<std::size_t>(static_cast<std::size_t>(frames), 1024);
}

AudioSourceFactory::Result AudioSourceFactory::makeDiskBackedSource(const std::filesystem::path& file,
                                                                    int targetSampleRate) const {
  const auto start = std::chrono::steady_clock::now();
  try {
    platform::AudioFileReader reader(file);
    const platform::AudioFormat inputFormat = reader.processingFormat();
    const platform::AudioFormat targetFormat = platform::AudioFormat::monoFloat(targetSampleRate);
    // The random name lets several conversions run at once without meeting on one file.
    TemporaryFile output(platform::paths::temporary() /
                         ("rivulet-streaming-" + platform::Uuid::random().string() + ".raw"));

    std::optional<PcmConverter> converter;
    try {
      converter.emplace(inputFormat, targetFormat);
    } catch (const platform::AudioError&) {
      throw AudioSourceError::processingFailed("Unsupported audio format " + inputFormat.description() +
                                               "; failed to create converter");
    }
    logger_.debug("Streaming conversion " + doubleText(inputFormat.sampleRate) + "Hz×" +
                  std::to_string(inputFormat.channelCount) + "ch → " + doubleText(targetFormat.sampleRate) +
                  "Hz×" + std::to_string(targetFormat.channelCount) + "ch");

    std::size_t tracked = 0;
    try {
      tracked = streamConvert(reader, *converter, output);
    } catch (const std::exception& error) {
      logger_.error(std::string("Streaming conversion failed before file mapping: ") + error.what());
      throw;
    }
    output.flushAndClose();
    logger_.debug("Streaming audio temp file size=" +
                  std::to_string(std::filesystem::file_size(output.path())) + " bytes");
    logger_.debug("Streaming audio total samples=" + std::to_string(tracked));

    // Opened while output still owns the file, so it is removed if this constructor throws.
    DiskBackedAudioSampleSource source(output.path());
    output.keep();
    if (source.sampleCount() != static_cast<std::int64_t>(tracked)) {
      logger_.warning("Mapped sample count mismatch (reported=" + std::to_string(source.sampleCount()) +
                      ", tracked=" + std::to_string(tracked) + "); continuing");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {std::move(source), seconds};
  } catch (const AudioSourceError&) {
    // Passed on unchanged; the handler below would wrap the message and repeat its prefix.
    throw;
  } catch (const std::exception& error) {
    const std::string text = std::string("Streaming audio source creation failed: ") + error.what();
    logger_.error(text);
    throw AudioSourceError::processingFailed(text);
  }
}

}  // namespace rivulet
