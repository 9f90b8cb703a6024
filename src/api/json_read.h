#pragma once

// Strict reading of parsed JSON into plain records: null leaves a field as it
// is, a value of another type than the field's is an error naming the field.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace tavrilo::api::json_read {

using nlohmann::json;

// The parser's message without the library's "[json.exception...] " tag.
std::string ParseErrorText(const std::exception& e);

// Parses `text`; the error is the parser's.
Result<json> Parse(std::string_view text);

Error TypeError(const json& value, std::string_view where, std::string_view want);

Status Read(const json& v, std::string& out, std::string_view where);
Status Read(const json& v, std::optional<std::string>& out, std::string_view where);
Status Read(const json& v, int64_t& out, std::string_view where);
Status Read(const json& v, bool& out, std::string_view where);

template <class T>
Status Read(const json& v, std::vector<T>& out, std::string_view where) {
  if (v.is_null()) {
    out.clear();
    return {};
  }
  if (!v.is_array()) return tl::unexpected(TypeError(v, where, "array"));
  std::vector<T> items(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (auto ok = Read(v[i], items[i], where); !ok) return ok;
  }
  out = std::move(items);
  return {};
}

// Reads the members of one object: `Field("id", rec.ID)` for each field, then
// `status()`. The first error sticks and later fields are skipped.
class Fields {
 public:
  // `where` names the field holding the object, empty at the top.
  Fields(const json& object, std::string_view type, std::string_view where)
      : object_(object), type_(type), where_(where.empty() ? std::string("value") : std::string(where)) {}

  // False (with an error) when the value is neither an object nor null; a
  // null value gives no fields.
  bool Begin() {
    if (object_.is_null() || object_.is_object()) return object_.is_object();
    status_ = tl::unexpected(TypeError(object_, where_, type_));
    return false;
  }

  template <class T>
  Fields& Field(const char* key, T& out) {
    if (!status_) return *this;
    auto it = object_.find(key);
    if (it == object_.end()) return *this;
    status_ = Read(*it, out, std::string(type_) + "." + key);
    return *this;
  }

  Status status() const { return status_; }

 private:
  const json& object_;
  std::string_view type_;
  std::string where_;
  Status status_;
};

}  // namespace tavrilo::api::json_read
