// Everything the Whisper main object needs to come into being: which model and where it
// lives or may be fetched from, how the hub is reached, compute units, audio input, optional
// replacement stages, logging, and whether models are prewarmed, loaded and downloaded while
// the object is built. It only holds values: it checks nothing and applies no defaults of
// its own (none means the caller gave nothing). Thread-compatible; not changed while read.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Susurra/audio/AudioInputOptions.hpp"
#include "Susurra/models/ModelComputeOptions.hpp"
#include "Tallow/core/Logging.hpp"

namespace susurra {

class AudioProcessing;
class FeatureExtracting;
class AudioEncoding;
class TextDecoding;
class LogitsFiltering;
class SegmentSeeking;
class VoiceActivityDetector;

struct SusurraConfig {
  std::optional<std::string> model;
  std::optional<std::filesystem::path> downloadBase;
  std::optional<std::string> modelRepo;
  std::optional<std::string> modelToken;
  std::optional<std::string> modelEndpoint;
  std::optional<std::string> modelFolder;
  std::optional<std::filesystem::path> tokenizerFolder;
  std::optional<ModelComputeOptions> computeOptions;
  std::optional<AudioInputOptions> audioInputConfig;
  // Stages are held by reference: several objects built from one configuration share them.
  std::shared_ptr<AudioProcessing> audioProcessor;
  std::shared_ptr<FeatureExtracting> featureExtractor;
  std::shared_ptr<AudioEncoding> audioEncoder;
  std::shared_ptr<TextDecoding> textDecoder;
  std::optional<std::vector<std::shared_ptr<LogitsFiltering>>> logitsFilters;
  std::shared_ptr<SegmentSeeking> segmentSeeker;
  std::shared_ptr<const VoiceActivityDetector> voiceActivityDetector;
  bool verbose = true;
  tallow::Logging::LogLevel logLevel = tallow::Logging::LogLevel::info;
  std::optional<bool> prewarm;
  std::optional<bool> load;
  bool download = true;
  bool useBackgroundDownloadSession = false;
};

}  // namespace susurra
