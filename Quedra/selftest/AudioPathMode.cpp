/*
 * Turns the command line into a Request and serves it: either one preview picture or a list of
 * audio files, transcribed by a single engine. The readability test and the run both go through
 * the same parse, so they agree on what was asked for. A preview takes precedence over audio
 * files, and a request with neither does nothing. Errors leave as exceptions, so the first file
 * that fails ends the run.
 */
#include "Quedra/selftest/AudioPathMode.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stop_token>

#include "Quedra/selftest/PreviewRender.hpp"
#include "Quedra/selftest/harness/CaptureFiles.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/speech/registry/LocalSpeech.hpp"

namespace quedra::selftest {
namespace {

constexpr const char* kRenderOptions[] = {"--render-waveform", "--render-memory", "--render-model-selection"};

bool isRenderOption(const std::string& argument) {
  return std::find(std::begin(kRenderOptions), std::end(kRenderOptions), argument) !=
         std::end(kRenderOptions);
}

std::string transcribeTimed(TranscriptionEngine& engine, const std::filesystem::path& file, double& seconds) {
  const auto start = std::chrono::steady_clock::now();
  // A default stop token has no stop state, so this call cannot be cancelled. When it throws,
  // `seconds` keeps the caller's value.
  auto text = engine.transcribe(file, "en", std::stop_token());
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return text;
}

}  // namespace

// Preview options are sought in the whole list, in table order rather than the order typed, and
// the first with a path wins. Otherwise "--self-test a.wav m b.wav" gives the model m and the
// files a.wav and b.wav: the second word is always the model, so a second file needs a model named
// before it.
AudioPathMode::Request AudioPathMode::parse(const std::vector<std::string>& arguments) {
  Request request;
  for (const char* option : kRenderOptions) {
    const auto found = std::find(arguments.begin(), arguments.end(), option);
    // Another preview option right after it is no path either.
    if (found != arguments.end() && std::next(found) != arguments.end() &&
        !isRenderOption(*std::next(found))) {
      request.render = {{option, *std::next(found)}};
      return request;
    }
  }
  const auto flag = std::find(arguments.begin(), arguments.end(), "--self-test");
  if (flag == arguments.end()) return request;
  // The preview options and their paths are no audio files.
  std::vector<std::string> rest;
  for (auto at = std::next(flag); at != arguments.end(); ++at) {
    if (isRenderOption(*at)) {
      // Steps onto the option's path, which the loop's own increment then passes. The test against
      // the end keeps that increment valid when the option comes last.
      if (std::next(at) != arguments.end() && !isRenderOption(*std::next(at))) ++at;
      continue;
    }
    rest.push_back(*at);
  }
  if (rest.empty()) return request;
  request.audioFiles.push_back(rest[0]);
  if (rest.size() > 1) request.model = rest[1];
  for (std::size_t index = 2; index < rest.size(); ++index) request.audioFiles.push_back(rest[index]);
  return request;
}

std::optional<std::string> AudioPathMode::unreadableAudioFile(const std::vector<std::string>& arguments) {
  const auto request = parse(arguments);
  if (request.render) return std::nullopt;
  for (const auto& path : request.audioFiles) {
    std::error_code error;
    // The error code overload reports a missing path without throwing; opening the file then tests
    // read permission, which its type does not show.
    if (!std::filesystem::is_regular_file(path, error) || !std::ifstream(path, std::ios::binary)) return path;
  }
  return std::nullopt;
}

void AudioPathMode::runRequested(const std::vector<std::string>& arguments, SelfTestRun& run) {
  const auto request = parse(arguments);
  if (request.render) return renderPreview(request.render->first, request.render->second, run);
  if (request.audioFiles.empty()) return;
  auto engine = LocalSpeech::load(
      request.model,
      [&run](const std::string& status) {
        run.out << status << '\n';
        run.out.flush();
      },
      [](double) {});
  for (const auto& path : request.audioFiles) {
    run.out << "Audio: " << path << '\n';
    for (int attempt = 1; attempt <= 2; ++attempt) {
      double seconds = 0;
      const auto text = transcribeTimed(*engine, path, seconds);
      expect(!text.empty(), "Transcription must not be empty");
      char elapsed[32];
      std::snprintf(elapsed, sizeof elapsed, "%.2f", seconds);
      run.pass("run " + std::to_string(attempt) + ", " + elapsed + "s: " + text);
    }
    // The same audio through the capture writer, as a dictation records it.
    const auto captured = recordingFile();
    // Registered before the file is written, so the removal is already in place if writing or
    // transcribing throws. Otherwise the file goes right after its transcription, and this later
    // removal ignores that nothing is left.
    run.teardown.add([captured] {
      std::error_code ignored;
      std::filesystem::remove(captured, ignored);
    });
    writeCapture(captured, fileBuffers(path));
    double seconds = 0;
    const auto text = transcribeTimed(*engine, captured, seconds);
    std::error_code ignored;
    std::filesystem::remove(captured, ignored);
    expect(!text.empty(), "Transcription of the capture path's WAV must not be empty");
    run.pass("capture path WAV: " + text);
  }
}

}  // namespace quedra::selftest
