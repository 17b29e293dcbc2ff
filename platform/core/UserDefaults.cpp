#include "platform/core/UserDefaults.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/core/Base64.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/JsonObjectSalvage.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/Paths.hpp"
#include "platform/core/Unicode.hpp"
#include "platform/core/Uuid.hpp"

// File format: one JSON object from key to a one-member object naming the value's type:
// {"model": {"string": "parakeet-tdt-0.6b-v3"}, "autoPaste": {"bool": true},
//  "shortcut": {"data": "<base64>"}, "statsTypingSpeed": {"integer": 40}}.
// A dictionary holds values of the same tagged form.
//
// A member of another form (an untagged `true`, an unknown tag, bad base64, an integer past
// 64 bits) is ignored alone: it reads as absent, is logged once at load, and is written back
// as it was until its key is set or removed, so that a hand edit loses nothing. Only a file
// that does not parse is moved aside, and what of it still parses member by member stays.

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

// Settings nest a few levels at most; a deeper file is damaged, and refusing it while it is
// parsed keeps the recursive decoding below from running out of stack.
constexpr int kMaxDepth = 64;

// An "integer" member: a whole number within 64 bits. Any other number (2.5, 1e300, 2^64)
// does not decode, so the member is kept as written rather than rounded into another type.
DefaultsValue decodeInteger(const Json& value) {
  if (value.is_number_integer()) {
    if (!value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
  }
  throw std::runtime_error("integer is not a whole number within 64 bits");
}

// Throws std::runtime_error (or nlohmann's errors) on anything that is not a tagged value.
DefaultsValue decodeValue(const Json& tagged) {
  if (!tagged.is_object() || tagged.size() != 1)
    throw std::runtime_error("not a typed value such as {\"bool\": true}");
  const auto member = tagged.begin();
  const std::string& type = member.key();
  const Json& value = member.value();
  if (type == "bool") return value.get<bool>();
  if (type == "integer") return decodeInteger(value);
  if (type == "double") {
    if (!value.is_number()) throw std::runtime_error("double is not a number");
    return value.get<double>();
  }
  if (type == "string") return value.get<std::string>();
  if (type == "data") {
    auto bytes = base64::decode(value.get<std::string>());
    if (!bytes) throw std::runtime_error("bad base64");
    return DefaultsData{std::move(*bytes)};
  }
  if (type == "dictionary") return decodeDictionary(value);
  throw std::runtime_error("unknown type " + type);
}

// JSON holds neither NaN nor the infinities (they would be written as null, which no reader
// accepts), and its text must be UTF-8: such a value is refused before it is stored.
bool isStorable(const DefaultsValue& value);

bool isStorable(const DefaultsDictionary& dictionary) {
  for (const auto& [key, value] : dictionary) {
    if (!unicode::isValidUtf8(key) || !isStorable(value)) return false;
  }
  return true;
}

bool isStorable(const DefaultsValue& value) {
  if (const double* number = value.get<double>()) return std::isfinite(*number);
  if (const std::string* text = value.get<std::string>()) return unicode::isValidUtf8(*text);
  if (const DefaultsDictionary* dictionary = value.get<DefaultsDictionary>()) return isStorable(*dictionary);
  return true;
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
  // Members of the file that did not decode, as written; never a key of `values`.
  std::map<std::string, Json> ignored QUEDRA_GUARDED_BY(mutex);
  // False when an existing file could not be read: writing would replace settings unseen.
  bool writable = true;
  std::optional<DamagedFile> damaged QUEDRA_GUARDED_BY(mutex);
  std::optional<std::string> writeFailure QUEDRA_GUARDED_BY(mutex);

  void load();
  void decode(const Json& object) QUEDRA_REQUIRES(mutex);
  void recover(const std::string& contents, const std::string& why) QUEDRA_REQUIRES(mutex);
  bool save() QUEDRA_REQUIRES(mutex);
};

void UserDefaults::State::load() {
  files::removeTemporaries(file);  // left by saves that a crash or a kill interrupted
  std::optional<std::string> contents;
  try {
    contents = files::read(file);
  } catch (const Error& error) {
    MutexLock lock(mutex);
    writable = false;
    writeFailure = "cannot read " + file.string() + ": " + error.what() + "; no change is saved in this run";
    logger().error(*writeFailure);
    return;
  }
  if (!contents) return;
  MutexLock lock(mutex);
  try {
    Json object = parseBoundedJson(*contents, kMaxDepth);
    if (!object.is_object()) throw std::runtime_error("not a JSON object");
    decode(object);
  } catch (const Json::parse_error& error) {
    // The parser's own text names its exception and quotes the file; a user is told where it breaks.
    recover(*contents, "not valid JSON from byte " + std::to_string(error.byte));
  } catch (const Json::exception&) {  // a number past double's range
    recover(*contents, "not valid JSON");
  } catch (const std::exception& error) {
    recover(*contents, error.what());
  }
}

void UserDefaults::State::decode(const Json& object) {
  for (auto member = object.begin(); member != object.end(); ++member) {
    try {
      values.insert_or_assign(member.key(), decodeValue(member.value()));
      ignored.erase(member.key());
    } catch (const std::exception& error) {
      logger().error("ignoring the setting \"" + member.key() + "\" in " + file.string() + " (" +
                     error.what() + "); it keeps its default and stays in the file until it is changed");
      values.erase(member.key());
      ignored.insert_or_assign(member.key(), member.value());
    }
  }
}

void UserDefaults::State::recover(const std::string& contents, const std::string& why) {
  // Keep the damaged file for the user to inspect; the settings that still parse go to a
  // new file at once, so that they survive this run even when nothing changes.
  auto aside = file;
  aside += ".damaged-" + Uuid::random().string();
  std::error_code renameError;
  std::filesystem::rename(file, aside, renameError);
  if (renameError) {
    writable = false;  // the damaged file stays where it is and must not be overwritten
    aside.clear();
  }
  // One level less than a whole file: the members nest one deeper inside the new one.
  Json salvaged = Json::object();
  for (auto& [key, value] : salvageJsonObjectMembers(contents, kMaxDepth - 1))
    salvaged[key] = std::move(value);
  decode(salvaged);
  damaged = DamagedFile{aside, why, values.size()};
  logger().error("settings file " + file.string() + " is damaged (" + why + "); " +
                 (aside.empty() ? "it could not be moved aside (" + renameError.message() + ")"
                                : "moved to " + aside.string()) +
                 ", " + std::to_string(values.size()) + " settings read from it");
  if (!salvaged.empty()) save();
}

bool UserDefaults::State::save() {
  if (!writable) {
    // Said at load; a file that could not be moved aside says so here.
    if (!writeFailure)
      writeFailure = "cannot write " + file.string() + ": the damaged file there could not be moved aside";
    return false;
  }
  Json object = encodeDictionary(values);
  for (const auto& [key, member] : ignored) object[key] = member;
  const std::string text = object.dump(2) + "\n";
  try {
    files::createDirectories(file.parent_path(), 0700);
    files::removeTemporaries(file);
    files::replaceAtomically(file, files::temporaryBeside(file), text, 0600);
    writeFailure.reset();
    return true;
  } catch (const Error& error) {
    // The log keeps the call and the file it failed on; the text shown names the settings
    // file and the cause in the system's words.
    const auto* posix = dynamic_cast<const PosixError*>(&error);
    writeFailure =
        "cannot write " + file.string() + ": " + (posix ? posix->reason() : std::string(error.what()));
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

namespace {

// Where `standard()` opens its settings: `standardFile()` unless a scratch file was named
// before the first use.
struct StandardPlace {
  Mutex mutex;
  std::optional<std::filesystem::path> file QUEDRA_GUARDED_BY(mutex);
  bool opened QUEDRA_GUARDED_BY(mutex) = false;
};

StandardPlace& standardPlace() {
  static StandardPlace place;
  return place;
}

std::filesystem::path openStandardPlace() {
  auto& place = standardPlace();
  MutexLock lock(place.mutex);
  place.opened = true;
  return place.file.value_or(UserDefaults::standardFile());
}

}  // namespace

bool UserDefaults::openStandardAt(std::filesystem::path file) {
  auto& place = standardPlace();
  MutexLock lock(place.mutex);
  if (place.opened) return false;
  place.file = std::move(file);
  return true;
}

UserDefaults& UserDefaults::standard() {
  static UserDefaults instance(openStandardPlace());
  return instance;
}

const std::filesystem::path& UserDefaults::file() const { return state_->file; }

std::optional<UserDefaults::DamagedFile> UserDefaults::damagedFile() const {
  MutexLock lock(state_->mutex);
  return state_->damaged;
}

std::optional<std::string> UserDefaults::writeFailure() const {
  MutexLock lock(state_->mutex);
  return state_->writeFailure;
}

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

DefaultsDictionary UserDefaults::dictionaryRepresentation() const {
  MutexLock lock(state_->mutex);
  return state_->values;
}

bool UserDefaults::set(std::string key, DefaultsValue value) {
  if (!unicode::isValidUtf8(key) || !isStorable(value)) {
    logger().error("refused a value for \"" + (unicode::isValidUtf8(key) ? key : std::string("?")) +
                   "\" that JSON cannot hold (not finite, or text that is not UTF-8)");
    return false;
  }
  MutexLock lock(state_->mutex);
  state_->ignored.erase(key);
  state_->values.insert_or_assign(std::move(key), std::move(value));
  return state_->save();
}

bool UserDefaults::remove(std::string_view key) {
  MutexLock lock(state_->mutex);
  const std::string name(key);
  const auto erased = state_->values.erase(name) + state_->ignored.erase(name);
  if (erased == 0) return true;
  return state_->save();
}

}  // namespace platform
