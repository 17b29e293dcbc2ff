// A plain summary of a speaker for callers, with a numeric id. Two summaries are equal when
// their ids and names are. An immutable value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Date.hpp"

namespace rivulet {

class Speaker;

class SendableSpeaker {
 public:
  // The id is the speaker's id read as a decimal 64-bit integer (optional sign, digits
  // only); any other id gives a non-negative hash of its text, stable across processes.
  explicit SendableSpeaker(const Speaker& speaker);
  SendableSpeaker(std::int64_t id, std::string name, float duration, std::vector<float> mainEmbedding,
                  platform::Date createdAt, platform::Date updatedAt);

  std::int64_t id() const { return id_; }
  const std::string& name() const { return name_; }
  float duration() const { return duration_; }
  const std::vector<float>& mainEmbedding() const { return mainEmbedding_; }
  const platform::Date& createdAt() const { return createdAt_; }
  const platform::Date& updatedAt() const { return updatedAt_; }
  // The name, or "Speaker #<id>" when it is empty.
  std::string label() const;

  friend bool operator==(const SendableSpeaker& a, const SendableSpeaker& b) {
    return a.id_ == b.id_ && a.name_ == b.name_;
  }

  // The id text as a decimal 64-bit integer: an optional "+" or "-", then digits only.
  static std::optional<std::int64_t> numericId(std::string_view id);

 private:
  std::int64_t id_;
  std::string name_;
  float duration_;
  std::vector<float> mainEmbedding_;
  platform::Date createdAt_;
  platform::Date updatedAt_;
};

}  // namespace rivulet
