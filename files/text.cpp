/*
 * Upper-cases a copy of a text in place, so its length and cut mark carry over.
 */
#include "files/text.h"

namespace grader {

Text UpperCase(const Text& text) {
  Text result = text;
  char* bytes = result.MutableBytes();
  for (std::size_t i = 0; i < result.Length(); ++i) {
    if (bytes[i] >= 'a' && bytes[i] <= 'z') bytes[i] = static_cast<char>(bytes[i] - 'a' + 'A');
  }
  return result;
}

}  // namespace grader
