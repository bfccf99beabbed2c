#include "tool/strict_json.h"

namespace grader::tool {

nlohmann::json ParseJsonStrictly(std::string_view bytes) {
  // A raw NUL is never part of a JSON text: outside a string it is no blank,
  // inside one a control byte must be escaped.
  if (bytes.find('\0') != std::string_view::npos) {
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
  return nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

}  // namespace grader::tool
