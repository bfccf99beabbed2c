// Reading a JSON document that the tool wrote, strictly: the whole input is
// one document and nothing else.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace grader::tool {

// The document that `bytes` hold, or a discarded value (is_discarded()) when
// they are not exactly one JSON document: junk after it, or a NUL byte
// anywhere (which the parser would take as the end of its input).
nlohmann::json ParseJsonStrictly(std::string_view bytes);

}  // namespace grader::tool
