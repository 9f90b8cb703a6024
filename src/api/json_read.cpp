/*
 * Turns parser exceptions and type mismatches into error texts, and reads scalar JSON values into
 * record fields for the Fields reader. Each Read leaves its target untouched on null, except the
 * optional string, which is reset. Each Read fails with a TypeError when the JSON kind differs
 * from the field's.
 */
#include "api/json_read.h"

#include <fmt/format.h>

namespace tavrilo::api::json_read {
namespace {

// Any kind not listed here, null included, is named "null".
const char* kindOf(const json& v) {
  switch (v.type()) {
    case json::value_t::string: return "string";
    case json::value_t::boolean: return "bool";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "number";
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    default: return "null";
  }
}

}  // namespace

std::string ParseErrorText(const std::exception& e) {
  std::string_view text = e.what();
  // Strips a leading "[tag] " only when the text starts with '[' and contains "] "; otherwise the
  // message is kept whole.
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find("] ");
    if (close != std::string_view::npos) text.remove_prefix(close + 2);
  }
  return std::string(text);
}

Result<json> Parse(std::string_view text) {
  try {
    return json::parse(text);
  } catch (const json::exception& e) {
    return Fail(ParseErrorText(e));
  }
}

Error TypeError(const json& value, std::string_view where, std::string_view want) {
  std::string what = kindOf(value);
  // Numbers carry their value, e.g. 12 read into Task.id gives "json: cannot unmarshal number 12
  // into Task.id of type string".
  if (value.is_number()) what += " " + value.dump();
  return Error(fmt::format("json: cannot unmarshal {} into {} of type {}", what, where, want));
}

Status Read(const json& v, std::string& out, std::string_view where) {
  if (v.is_null()) return {};
  if (!v.is_string()) return tl::unexpected(TypeError(v, where, "string"));
  out = v.get_ref<const std::string&>();
  return {};
}

Status Read(const json& v, std::optional<std::string>& out, std::string_view where) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (!v.is_string()) return tl::unexpected(TypeError(v, where, "string"));
  out = v.get_ref<const std::string&>();
  return {};
}

Status Read(const json& v, int64_t& out, std::string_view where) {
  if (v.is_null()) return {};
  // Signed integers are taken as they are. Unsigned ones are accepted only up to INT64_MAX, so
  // 2^63, or any float such as 1.5, is a type error.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<int64_t>();
    return {};
  }
  if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX)) {
    out = static_cast<int64_t>(v.get<uint64_t>());
    return {};
  }
  return tl::unexpected(TypeError(v, where, "int64"));
}

Status Read(const json& v, bool& out, std::string_view where) {
  if (v.is_null()) return {};
  if (!v.is_boolean()) return tl::unexpected(TypeError(v, where, "bool"));
  out = v.get<bool>();
  return {};
}

}  // namespace tavrilo::api::json_read
