// Reading a JSON document that the tool wrote, strictly: the whole input is
// one document and nothing else.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace grader::tool {

// The document that `bytes` hold, or a discarded value (is_discarded()) when
// they are not exactly one JSON document: junk after it, or a NUL byte
// anywhere (which the parser would take as the end of its input). `Json` is
// nlohmann::json or nlohmann::ordered_json.
template <typename Json = nlohmann::json>
Json ParseJsonStrictly(std::string_view bytes) {
  // A raw NUL is never part of a JSON text: outside a string it is no blank,
  // inside one a control byte must be escaped.
  if (bytes.find('\0') != std::string_view::npos) return Json(Json::value_t::discarded);
  return Json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

}  // namespace grader::tool
