// index.html and public.html: static pages of the results with no external
// files, for reading offline and printing.
#pragma once

#include <string>

#include "tool/report/pieced_text.h"
#include "tool/report/report.h"

namespace grader::tool {

// Who a page is for: the organiser (index.html: every problem, note and
// reason) or the contestants (public.html: the ranking and the grids with
// each verdict and how each run ended, and nothing else).
enum class PageFor { Organiser, Public };

// Every text from a file or a name is HTML-escaped, with odd bytes as \xNN.
PiecedText ResultsPage(const Report& report, PageFor audience = PageFor::Organiser);

// `text` shown and escaped for HTML text and attribute values.
std::string HtmlEscaped(std::string_view text);

}  // namespace grader::tool
