// index.html: one static page of the results with no external files, for
// reading offline and printing.
#pragma once

#include <string>

#include "tool/report/pieced_text.h"
#include "tool/report/report.h"

namespace grader::tool {

// Every text from a file or a name is HTML-escaped, with odd bytes as \xNN.
PiecedText ResultsPage(const Report& report);

// `text` shown and escaped for HTML text and attribute values.
std::string HtmlEscaped(std::string_view text);

}  // namespace grader::tool
