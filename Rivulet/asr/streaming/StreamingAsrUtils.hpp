// The bookkeeping every chunked streaming recognizer repeats: appending converted audio,
// clearing the shared state, decoding what is left at the end and decoding token ids.
// Stateless.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Rivulet/asr/streaming/Tokenizer.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/models/ModelNameSet.hpp"
#include "Rivulet/models/Repo.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet::StreamingAsrUtils {

// Appends the buffer's 16 kHz mono float samples. Throws the converter's error; the
// buffer is then unchanged.
void appendAudio(const platform::PcmBuffer& buffer, const AudioConverter& converter,
                 std::vector<float>& audioBuffer);

void resetSharedState(std::vector<float>& audioBuffer, std::vector<std::int64_t>& accumulatedTokenIds,
                      std::int64_t& processedChunks);

// Hands every chunk still buffered to `processChunk`, the last one padded with zeros to
// `chunkSamples`, so no buffered sample goes undecoded; then empties the buffer. False
// (and no call) for an empty buffer. When `processChunk` throws, the error propagates
// and the buffer starts with the failed chunk (padded when it was the last).
bool processRemainingAudio(std::vector<float>& audioBuffer, std::size_t chunkSamples,
                           const std::function<void(std::span<const float> chunk)>& processChunk);

std::string decodeTokens(std::span<const std::int64_t> ids, const Tokenizer& tokenizer);

// Whether a cache-aware encoder takes a stream's last chunk at its true length: it tells a
// stream's first chunk by its empty caches and says so in its metadata. Sets converted
// before tell it by its length, so their last chunk is padded to a whole one.
bool takesLastChunkAtTrueLength(const platform::Model& encoder);

// Hands `transcript()` to a set partial callback. The chunk is already committed, so a
// callback's failure is logged, never passed on.
void notifyPartial(const std::function<void(const std::string&)>& callback,
                   const std::function<std::string()>& transcript, const AppLogger& logger);

// Makes `repo`'s folder under `parentDirectory` hold `requiredFiles`, then calls
// `loadFolder` with it. No hub repository holds the set in our format: a missing set is made
// from the publisher's checkpoint, and the hub's ready set stays the fallback, with
// ModelHub::loadWithRecovery's purge and retry. Throws the installer's, hub's and
// `loadFolder`'s errors.
void installAndLoad(Repo repo, const std::filesystem::path& parentDirectory,
                    const ModelNameSet& requiredFiles, const ProgressHandler& progressHandler,
                    const AppLogger& logger,
                    const std::function<void(const std::filesystem::path& folder)>& loadFolder,
                    std::stop_token stop = {});

}  // namespace rivulet::StreamingAsrUtils
