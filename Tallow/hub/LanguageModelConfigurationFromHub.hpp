// A tokenizer's configuration files (config.json, tokenizer_config.json with the chat
// template merged in, tokenizer.json) read from a hub repository's snapshot or a local
// folder into Config values. The load starts at construction on a thread of its own;
// every getter waits for its one result (or rethrows its one failure). Thread-safe.
#pragma once

#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "Tallow/config/Config.hpp"
#include "Tallow/hub/HubApiWrapper.hpp"

namespace tallow {

class LanguageModelConfigurationFromHub {
 public:
  struct Configurations {
    std::optional<Config> modelConfig;
    std::optional<Config> tokenizerConfig;
    Config tokenizerData;
  };

  LanguageModelConfigurationFromHub(const std::string& modelName, const std::string& revision,
                                    const HubApiWrapper& hubApi);
  LanguageModelConfigurationFromHub(const std::filesystem::path& modelFolder, const HubApiWrapper& hubApi);

  static Configurations loadConfig(const std::filesystem::path& modelFolder, const HubApiWrapper& hubApi);

  std::optional<std::string> modelType() const;
  // With "tokenizer_class" added from the model type when the file has none.
  std::optional<Config> tokenizerConfig() const;
  Config tokenizerData() const;

  // Reads one JSON file of a repository into a Config.
  static Config configuration(const std::filesystem::path& fileUrl);

 private:
  std::shared_future<Configurations> configPromise_;
};

}  // namespace tallow
