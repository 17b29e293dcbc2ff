/*
 * Loads a model's configuration files in the background and answers questions about them. Each
 * constructor starts a task that ends in loadConfig, one after taking a snapshot from the hub, the
 * other on a given folder. The accessors share that one result: they block until it is ready, and
 * if the task failed, each call throws its exception again. Chat template files are merged into
 * the tokenizer configuration while loading, whereas a missing tokenizer class is filled in on
 * request.
 */
#include "Tallow/hub/LanguageModelConfigurationFromHub.hpp"

#include "Tallow/hub/ConfigurationText.hpp"
#include "Tallow/hub/HubClientError.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Unicode.hpp"
#include "platform/net/HttpError.hpp"

namespace tallow {
namespace fs = std::filesystem;
namespace {

// A path that cannot be examined counts as absent.
bool present(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// "whisper" → "Whisper", "gpt_neo" → "Gpt_Neo": upper-case the first letter of each word.
std::string capitalized(const std::string& text) {
  std::string out;
  bool startOfWord = true;
  for (const auto& character : platform::unicode::graphemeClusters(text)) {
    // A first byte of 0x80 or above counts as a letter, so non-ASCII characters do not break a
    // word.
    const bool letterOrDigit =
        !character.empty() && (std::isalnum(static_cast<unsigned char>(character[0])) ||
                               static_cast<unsigned char>(character[0]) >= 0x80);
    if (!letterOrDigit) {
      out += character;
      startOfWord = true;
      continue;
    }
    // A digit uses up the start of a word, so "2B" becomes "2b" while "t5" becomes "T5". Only
    // single-byte characters are raised; a leading non-ASCII letter stays as it is.
    if (startOfWord) {
      std::string upper = character;
      if (upper.size() == 1) upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
      out += upper;
    } else {
      out += platform::unicode::toLower(character);
    }
    startOfWord = false;
  }
  return out;
}

}  // namespace

Config LanguageModelConfigurationFromHub::configuration(const fs::path& fileUrl) {
  const auto content = platform::files::read(fileUrl);
  // Names only the file, not its folder. Errors from parsing pass through to the caller.
  if (!content)
    throw HubClientError::fileSystemError("The file \"" + fileUrl.filename().string() +
                                          "\" couldn't be opened because there is no such file.");
  return configurationFromText(*content, fileUrl);
}

LanguageModelConfigurationFromHub::Configurations LanguageModelConfigurationFromHub::loadConfig(
    const fs::path& modelFolder, const HubApiWrapper&) {
  try {
    Configurations out;
    if (present(modelFolder / "config.json")) out.modelConfig = configuration(modelFolder / "config.json");
    // The only file that must exist; the others are optional and leave their field or the template
    // unset.
    if (!present(modelFolder / "tokenizer.json"))
      throw HubClientError::configurationMissing("tokenizer.json");
    out.tokenizerData = configuration(modelFolder / "tokenizer.json");
    if (present(modelFolder / "tokenizer_config.json")) {
      out.tokenizerConfig = configuration(modelFolder / "tokenizer_config.json");
    }
    std::optional<std::string> chatTemplate;
    // The .jinja file wins by being present: if it cannot be read or is not UTF-8, the .json file
    // is not tried and loading goes on without a separate template.
    if (present(modelFolder / "chat_template.jinja")) {
      try {
        auto text = platform::files::read(modelFolder / "chat_template.jinja");
        if (text && platform::unicode::isValidUtf8(*text)) chatTemplate = *text;
      } catch (...) {
      }
    } else if (present(modelFolder / "chat_template.json")) {
      try {
        chatTemplate = configuration(modelFolder / "chat_template.json").member("chatTemplate").string();
      } catch (...) {
      }
    }
    // A separate template replaces a chat_template entry in tokenizer_config.json and keeps the
    // other entries. Without that file, the tokenizer configuration consists of the template
    // alone.
    if (chatTemplate) {
      Config::Dictionary entries;
      if (out.tokenizerConfig) {
        if (auto existing = out.tokenizerConfig->dictionary()) entries = std::move(*existing);
      }
      entries.insert_or_assign(BinaryDistinctString("chat_template"), Config(*chatTemplate));
      out.tokenizerConfig = Config(std::move(entries));
    }
    return out;
  } catch (const HubClientError&) {
    throw;
  } catch (const std::exception& error) {
    throw HubClientError::fileSystemError(error.what());
  }
}

LanguageModelConfigurationFromHub::LanguageModelConfigurationFromHub(const std::string& modelName,
                                                                     const std::string& revision,
                                                                     const HubApiWrapper& hubApi) {
  // The arguments are captured by copy because the task can outlive the constructor call.
  // Destroying the last holder of the shared result waits for the task, and no stop token is
  // passed, so the snapshot runs to its end.
  configPromise_ = std::async(std::launch::async, [modelName, revision, hubApi] {
                     try {
                       const fs::path folder =
                           hubApi.snapshot(Repo{modelName, RepoType::models}, revision,
                                           {"config.json", "tokenizer_config.json", "chat_template.jinja",
                                            "chat_template.json", "tokenizer.json"});
                       return loadConfig(folder, hubApi);
                     } catch (const platform::HttpError& error) {
                       if (error.code() == platform::HttpError::Code::resourceUnavailable) {
                         throw HubClientError::resourceNotFound(modelName);
                       }
                       throw HubClientError::networkError(error.what());
                     }
                   }).share();
}

LanguageModelConfigurationFromHub::LanguageModelConfigurationFromHub(const fs::path& modelFolder,
                                                                     const HubApiWrapper& hubApi) {
  configPromise_ = std::async(std::launch::async, [modelFolder, hubApi] {
                     return loadConfig(modelFolder, hubApi);
                   }).share();
}

// Empty when config.json is absent or its model type is not a string.
std::optional<std::string> LanguageModelConfigurationFromHub::modelType() const {
  const Configurations& configurations = configPromise_.get();
  if (!configurations.modelConfig) return std::nullopt;
  return configurations.modelConfig->member("modelType").string();
}

std::optional<Config> LanguageModelConfigurationFromHub::tokenizerConfig() const {
  const Configurations& configurations = configPromise_.get();
  if (!configurations.tokenizerConfig) return std::nullopt;
  const Config& config = *configurations.tokenizerConfig;
  // A class named in the file is kept. Otherwise one is derived from the model type, "whisper"
  // giving "WhisperTokenizer"; without a model type the configuration is returned unchanged.
  if (config.member("tokenizerClass").string()) return config;
  const auto type = modelType();
  if (!type) return config;
  // Works on a copy, since the shared result is read by other calls too.
  Config::Dictionary entries = config.dictionary().value_or(Config::Dictionary{});
  entries.insert_or_assign(BinaryDistinctString("tokenizer_class"), Config(capitalized(*type) + "Tokenizer"));
  return Config(std::move(entries));
}

// Needs no presence check: without tokenizer.json loading fails, and get() throws here.
Config LanguageModelConfigurationFromHub::tokenizerData() const { return configPromise_.get().tokenizerData; }

}  // namespace tallow
