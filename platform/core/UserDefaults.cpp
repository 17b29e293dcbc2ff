#include "platform/core/UserDefaults.hpp"

#include <nlohmann/json.hpp>

#include "platform/core/Base64.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/Paths.hpp"
#include "platform/core/Uuid.hpp"

// File format: one JSON object from key to a one-member object naming the value's type:
// {"model": {"string": "parakeet-tdt-0.6b-v3"}, "autoPaste": {"bool": true},
//  "shortcut": {"data": "<base64>"}, "statsTypingSpeed": {"integer": 40}}.
// A dictionary holds values of the same tagged form.

namespace platform {
namespace {

using Json = nlohmann::json;

const Logger& logger() {
  static const Logger instance("local.quedra.platform", "defaults");
  return instance;
}

Json encodeValue(const DefaultsValue& value);

Json encodeDictionary(const DefaultsDictionary& dictionary) {
  Json object = Json::object();
  for (const auto& [key, value] : dictionary) object[key] = encodeValue(value);
  return object;
}

Json encodeValue(const DefaultsValue& value) {
  return std::visit(
      [](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) return {{"bool", v}};
        if constexpr (std::is_same_v<T, std::int64_t>) return {{"integer", v}};
        if constexpr (std::is_same_v<T, double>) return {{"double", v}};
        if constexpr (std::is_same_v<T, std::string>) return {{"string", v}};
        if constexpr (std::is_same_v<T, DefaultsData>) return {{"data", base64::encode(v.bytes)}};
        if constexpr (std::is_same_v<T, DefaultsDictionary>) return {{"dictionary", encodeDictionary(v)}};
      },
      value.storage());
}

DefaultsDictionary decodeDictionary(const Json& object);

// Throws std::runtime_error (or nlohmann's errors) on anything that is not a tagged value.
DefaultsValue decodeValue(const Json& tagged) {
  if (!tagged.is_object() || tagged.size() != 1) throw std::runtime_error("untagged value");
  const auto& [type, value] = *tagged.items().begin();
  if (type == "bool") return value.get<bool>();
  if (type == "integer") return value.get<std::int64_t>();
  if (type == "double") return value.get<double>();
  if (type == "string") return value.get<std::string>();
  if (type == "data") {
    auto bytes = base64::decode(value.get<std::string>());
    if (!bytes) throw std::runtime_error("bad base64");
    return DefaultsData{std::move(*bytes)};
  }
  if (type == "dictionary") return decodeDictionary(value);
  throw std::runtime_error("unknown type " + type);
}

DefaultsDictionary decodeDictionary(const Json& object) {
  if (!object.is_object()) throw std::runtime_error("not an object");
  DefaultsDictionary dictionary;
  for (const auto& [key, value] : object.items()) dictionary.emplace(key, decodeValue(value));
  return dictionary;
}

}  // namespace

struct UserDefaults::State {
  std::filesystem::path file;
  mutable Mutex mutex;
  DefaultsDictionary values QUEDRA_GUARDED_BY(mutex);
  // False when an existing file could not be read: writing would replace settings unseen.
  bool writable = true;

  void load();
  bool save() QUEDRA_REQUIRES(mutex);
};

void UserDefaults::State::load() {
  std::optional<std::string> contents;
  try {
    contents = files::read(file);
  } catch (const Error& error) {
    logger().error("cannot read " + file.string() + ": " + error.what() +
                   "; settings changed in this run will not be saved");
    writable = false;
    return;
  }
  if (!contents) return;
  try {
    auto decoded = decodeDictionary(Json::parse(*contents));
    MutexLock lock(mutex);
    values = std::move(decoded);
  } catch (const std::exception& error) {
    // Keep the damaged file for the user to inspect; the next write starts a new one.
    auto aside = file;
    aside += ".damaged-" + Uuid::random().string();
    std::error_code renameError;
    std::filesystem::rename(file, aside, renameError);
    logger().error("settings file " + file.string() + " is damaged (" + error.what() + "); moved to " +
                   aside.string() + ", starting with empty settings");
  }
}

bool UserDefaults::State::save() {
  if (!writable) return false;
  const std::string text = encodeDictionary(values).dump(2) + "\n";
  try {
    files::createDirectories(file.parent_path(), 0700);
    auto temporary =
        file.parent_path() / ("." + file.filename().string() + "." + Uuid::random().string() + ".tmp");
    files::replaceAtomically(file, temporary, text, 0600);
    return true;
  } catch (const Error& error) {
    logger().error("cannot write " + file.string() + ": " + error.what());
    return false;
  }
}

UserDefaults::UserDefaults(std::filesystem::path file) : state_(std::make_unique<State>()) {
  state_->file = std::move(file);
  state_->load();
}

UserDefaults::~UserDefaults() = default;

std::filesystem::path UserDefaults::standardFile() {
  return paths::configuration() / "Quedra" / "defaults.json";
}

UserDefaults& UserDefaults::standard() {
  static UserDefaults instance(standardFile());
  return instance;
}

const std::filesystem::path& UserDefaults::file() const { return state_->file; }

std::optional<DefaultsValue> UserDefaults::value(std::string_view key) const {
  MutexLock lock(state_->mutex);
  auto found = state_->values.find(std::string(key));
  if (found == state_->values.end()) return std::nullopt;
  return found->second;
}

namespace {
template <typename T>
std::optional<T> typed(const std::optional<DefaultsValue>& value) {
  if (!value) return std::nullopt;
  if (const T* held = value->get<T>()) return *held;
  return std::nullopt;
}
}  // namespace

std::optional<bool> UserDefaults::boolean(std::string_view key) const { return typed<bool>(value(key)); }
std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
  return typed<std::int64_t>(value(key));
}
std::optional<double> UserDefaults::real(std::string_view key) const { return typed<double>(value(key)); }
std::optional<std::string> UserDefaults::string(std::string_view key) const {
  return typed<std::string>(value(key));
}
std::optional<std::string> UserDefaults::data(std::string_view key) const {
  auto data = typed<DefaultsData>(value(key));
  if (!data) return std::nullopt;
  return std::move(data->bytes);
}
std::optional<DefaultsDictionary> UserDefaults::dictionary(std::string_view key) const {
  return typed<DefaultsDictionary>(value(key));
}

bool UserDefaults::set(std::string key, DefaultsValue value) {
  MutexLock lock(state_->mutex);
  state_->values.insert_or_assign(std::move(key), std::move(value));
  return state_->save();
}

bool UserDefaults::remove(std::string_view key) {
  MutexLock lock(state_->mutex);
  if (state_->values.erase(std::string(key)) == 0) return true;
  return state_->save();
}

}  // namespace platform
