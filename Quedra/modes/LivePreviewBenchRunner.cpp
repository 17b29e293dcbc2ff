#include "Quedra/modes/LivePreviewBenchRunner.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "Quedra/capture/BenchRecording.hpp"
#include "Quedra/capture/CaptureError.hpp"
#include "Quedra/capture/CaptureWriter.hpp"
#include "Quedra/capture/ReplayAudio.hpp"
#include "Quedra/core/Error.hpp"
#include "Quedra/modes/BenchDelivery.hpp"
#include "Quedra/modes/CpuClock.hpp"
#include "Quedra/modes/FileDigest.hpp"
#include "Quedra/modes/ShownWords.hpp"
#include "Quedra/modes/WordScore.hpp"
#include "Quedra/speech/EarlyTranscriptionFeed.hpp"
#include "Quedra/speech/LivePreview.hpp"
#include "Quedra/speech/parakeet/ParakeetConfiguration.hpp"
#include "Quedra/speech/parakeet/ParakeetEarlyTranscription.hpp"
#include "Quedra/speech/parakeet/ParakeetEngine.hpp"
#include "Quedra/speech/parakeet/SlidingWindowPreview.hpp"
#include "Quedra/speech/registry/LocalSpeech.hpp"
#include "Quedra/stores/NativeNormalizerBridge.hpp"
#include "Quedra/system/DecimalNumber.hpp"
#include "Quedra/system/MemoryReading.hpp"
#include "platform/core/BundleInfo.hpp"
#include "platform/core/Paths.hpp"
#include "platform/core/Uuid.hpp"
#include "platform/desktop/RealtimeKit.hpp"
#include "platform/ml/KernelPath.hpp"
#include "platform/ml/RaisedPriority.hpp"

namespace quedra::LivePreviewBench {
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;
constexpr double kMiB = 1048576.0;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double footprint() { return readPhysicalFootprint().value_or(0); }

void write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

Session sessionFrom(const Json& json) {
  Session session{json.at("name").get<std::string>(), json.at("group").get<std::string>(),
                  json.at("files").get<std::vector<std::string>>(), json.at("preview").get<bool>(),
                  std::nullopt};
  if (json.contains("isPrivate")) session.isPrivate = json.at("isPrivate").get<bool>();
  if (json.contains("early")) session.early = json.at("early").get<bool>();
  if (json.contains("realTime")) session.realTime = json.at("realTime").get<bool>();
  return session;
}

// Compact, with every solidus escaped; a number that is not finite cannot be written.
std::string encode(const Json& record) {
  bool finite = true;
  const std::function<void(const Json&)> check = [&](const Json& value) {
    if (value.is_number_float() && !std::isfinite(value.get<double>())) finite = false;
    if (value.is_structured())
      for (const Json& element : value) check(element);
  };
  check(record);
  if (!finite) throw Error("A record holds a number that is not finite");
  std::string text = record.dump();
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

struct Working {
  double peak = 0;
  std::vector<double> samples;
  double audioSeconds = 0;
  std::shared_ptr<ShownWords> shown = std::make_shared<ShownWords>();
};

Json errorRecord(const Json& base, const Working& working, const std::string& error) {
  Json record = base;
  record["audioSeconds"] = working.audioSeconds;
  record["cpuPercent"] = 0.0;
  record["cpuSamples"] = working.samples;
  record["footprintPeakMB"] = working.peak / kMiB;
  record["footprintAfterMB"] = 0.0;
  record["stopToTextMs"] = 0.0;
  record["deliveredSha256"] = "";
  record["deliveredWords"] = 0;
  record["previewUpdates"] = working.shown->count();
  record["wordLags"] = Json::array();
  record["error"] = error;
  return record;
}

}  // namespace

std::string recordedError(const std::exception& error) {
  if (const auto* capture = dynamic_cast<const CaptureError*>(&error))
    return CaptureError::caseName(capture->code());
  return error.what();
}

std::optional<rivulet::SlidingWindowAsrConfig> chooseConfig(const std::string& text) {
  if (text == "default") return rivulet::SlidingWindowAsrConfig::defaultConfig();
  if (text == "short") return SlidingWindowPreview::previewConfig();
  std::vector<double> numbers;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    if (const auto value = decimalNumber(text.substr(start, comma - start))) numbers.push_back(*value);
    start = comma + 1;
  }
  if (numbers.size() != 3) return std::nullopt;
  return rivulet::SlidingWindowAsrConfig{.chunkSeconds = numbers[0],
                                         .hypothesisChunkSeconds = numbers[0],
                                         .leftContextSeconds = numbers[1],
                                         .rightContextSeconds = numbers[2],
                                         .minContextForConfirmation = 10.0,
                                         .confirmationThreshold = 0.85};
}

Json run(const Session& session, ParakeetEngine& engine, BenchDelivery& delivery,
         const rivulet::SlidingWindowAsrConfig& config, const std::string& configName,
         const std::string& revision) {
  Json base;
  base["name"] = session.name;
  base["group"] = session.group;
  base["preview"] = session.preview;
  base["early"] = session.early;
  base["config"] = configName;
  base["buildRevision"] = revision;
  const std::filesystem::path file =
      platform::paths::temporary() / ("quedra-bench-" + platform::Uuid::random().string() + ".wav");
  struct Remove {
    std::filesystem::path file;
    ~Remove() {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
  } remove{file};

  Working working;
  working.peak = footprint();
  std::vector<platform::PcmBuffer> buffers;
  try {
    for (std::size_t i = 0; i < session.files.size(); ++i) {
      if (i > 0)
        for (auto& gap : silence(0.5)) buffers.push_back(std::move(gap));
      for (auto& buffer : loadBuffers(session.files[i])) buffers.push_back(std::move(buffer));
    }
  } catch (const std::exception& error) {
    return errorRecord(base, working, recordedError(error));
  }
  std::size_t frames = 0;
  for (const auto& buffer : buffers) frames += buffer.frameLength();
  const double rate = CaptureWriter::format().sampleRate;
  working.audioSeconds = static_cast<double>(frames) / rate;

  std::shared_ptr<CaptureWriter> writer;
  try {
    writer = std::make_shared<CaptureWriter>(file);
  } catch (const std::exception& error) {
    return errorRecord(base, working, recordedError(error));
  }
  auto recording = std::make_shared<BenchRecording>(writer);
  const Clock::time_point start = Clock::now();
  std::unique_ptr<LivePreview> preview;
  if (session.preview) {
    preview = std::make_unique<LivePreview>(
        std::make_shared<SlidingWindowPreview>(engine.sharedModels(), config), recording,
        [shown = working.shown, start](const LivePreviewText& text) { shown->update(text, since(start)); });
  }
  EarlyTranscriptionFeed early(
      session.early ? engine.startEarly(platform::desktop::raiseThreadPriority) : nullptr, recording);
  const double baseline = cpuSeconds();
  double lastCpu = baseline;
  Clock::time_point lastSample = start;
  double position = 0;
  double nextSample = 1.0;
  try {
    for (const platform::PcmBuffer& buffer : buffers) {
      writer->queue().sync([&] { writer->append(buffer); });
      const double length = static_cast<double>(buffer.frameLength()) / rate;
      const double wait = position + length - since(start);
      if (session.realTime && wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
      // One sample per second of replayed audio, however late the replay runs: a loaded
      // machine stretches the replay, not the number of samples.
      if (position + length >= nextSample) {
        nextSample += 1.0;
        const double cpu = cpuSeconds();
        const Clock::time_point now = Clock::now();
        working.samples.push_back((cpu - lastCpu) * 100 /
                                  std::chrono::duration<double>(now - lastSample).count());
        lastCpu = cpu;
        lastSample = now;
        working.peak = std::max(working.peak, footprint());
      }
      position += length;
    }
  } catch (const std::exception& error) {
    if (preview) preview->end();
    return errorRecord(base, working, recordedError(error));
  }
  const double cpuEnd = cpuSeconds();
  const double replaySeconds = since(start);
  working.peak = std::max(working.peak, footprint());
  const Clock::time_point replayEnd = Clock::now();
  if (preview) preview->end();
  const std::string lastPreview = working.shown->text();
  std::string transcript;
  // Kept until the figure is taken: releasing it waits for a window still winding down.
  std::shared_ptr<EarlyTranscription> finished;
  // Where the time after the release goes: the capture's stop (the file finished), the
  // early work's end, the run over the file.
  double stoppedAt = 0;
  double earlyEndedAt = 0;
  std::size_t earlyWindows = 0;
  try {
    recording->stop();
    stoppedAt = since(replayEnd);
    finished = early.finish();
    earlyEndedAt = since(replayEnd);
    if (const auto* parakeet = dynamic_cast<const ParakeetEarlyTranscription*>(finished.get()))
      earlyWindows = parakeet->memo()->decodedCount();
    // On a thread of its own and above normal priority where the desktop grants it, as the
    // application's background work runs each transcription.
    std::exception_ptr failure;
    std::thread([&] {
      try {
        const auto raised =
            platform::RaisedPriority::whileOthersHoldCores(platform::desktop::raiseThreadPriority);
        transcript = engine.transcribeRecorded(file, "en", std::stop_token(), finished);
      } catch (...) {
        failure = std::current_exception();
      }
    }).join();
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return errorRecord(base, working, recordedError(error));
  }
  const double stopToText = since(replayEnd) * 1000;
  // The rest of the road the user waits on: the normalizer, the clipboard and the paste keys.
  std::string pasted;
  try {
    pasted = delivery.pasteOf(transcript, working.audioSeconds);
  } catch (const std::exception& error) {
    return errorRecord(base, working, recordedError(error));
  }
  const double stopToPasted = since(replayEnd) * 1000;
  const double after = footprint();

  const bool isPrivate = session.isPrivate.value_or(false);
  Json record = base;
  record["audioSeconds"] = working.audioSeconds;
  record["cpuPercent"] = (cpuEnd - baseline) * 100 / replaySeconds;
  record["cpuSamples"] = working.samples;
  record["footprintPeakMB"] = working.peak / kMiB;
  record["footprintAfterMB"] = after / kMiB;
  record["stopToTextMs"] = stopToText;
  record["stopToPastedMs"] = stopToPasted;
  record["captureStopMs"] = stoppedAt * 1000;
  record["earlyFinishMs"] = (earlyEndedAt - stoppedAt) * 1000;
  record["transcribeMs"] = stopToText - earlyEndedAt * 1000;
  record["earlyWindows"] = earlyWindows;
  record["replaySeconds"] = replaySeconds;
  if (!isPrivate) record["delivered"] = transcript;
  record["deliveredSha256"] = sha256Hex(transcript);
  record["deliveredWords"] = words(transcript).size();
  record["pastedSha256"] = sha256Hex(pasted);
  const std::vector<PreviewWord> shown = working.shown->shown();
  if (session.preview) {
    record["previewWordError"] = wordError(lastPreview, transcript);
    if (!isPrivate) {
      record["lastPreview"] = lastPreview;
      Json list = Json::array();
      for (const PreviewWord& word : shown)
        list.push_back(Json{{"word", word.word}, {"audioEnd", word.audioEnd}, {"shownAt", word.shownAt}});
      record["words"] = list;
    }
  }
  record["previewUpdates"] = working.shown->count();
  Json lags = Json::array();
  for (const PreviewWord& word : shown) lags.push_back(word.shownAt - word.audioEnd);
  record["wordLags"] = lags;
  return record;
}

int runFromCommandLine(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
  const auto flag = std::find(arguments.begin(), arguments.end(), "--live-preview-bench");
  if (flag == arguments.end() || flag + 1 == arguments.end()) {
    write(err, "Usage: Quedra --live-preview-bench <plan.json>\n");
    return 2;
  }
  std::ifstream planFile(*(flag + 1), std::ios::binary);
  if (!planFile) throw Error("The plan file " + *(flag + 1) + " cannot be read");
  const Json plan = Json::parse(std::string(std::istreambuf_iterator<char>(planFile), {}));
  const std::string configName = plan.at("config").get<std::string>();
  std::vector<Session> sessions;
  for (const Json& session : plan.at("sessions")) sessions.push_back(sessionFrom(session));
  const auto config = chooseConfig(configName);
  if (!config) {
    write(err, "Unknown config " + configName + "\n");
    return 2;
  }
  write(err, "processor: " + platform::kernelPaths().describe() + "\n");
  const auto loaded = LocalSpeech::load(ParakeetConfiguration::kModelID,
                                        [err](const std::string& progress) { write(err, progress + "\n"); });
  const auto engine = std::dynamic_pointer_cast<ParakeetEngine>(loaded);
  if (!engine) throw Error("Parakeet did not load");
  // As the application's model loader does.
  NativeNormalizerBridge::shared().warmUp();
  const std::string revision = platform::BundleInfo::main().buildRevision.value_or("unknown");
  BenchDelivery delivery;
  for (const Session& session : sessions)
    write(out, encode(run(session, *engine, delivery, *config, configName, revision)) + "\n");
  return 0;
}

}  // namespace quedra::LivePreviewBench
