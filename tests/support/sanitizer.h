// Whether this test (and so gradkit, built alike) runs under AddressSanitizer,
// whose shadow memory does not fit under a program's address-space limit.
#pragma once

namespace grader::testing {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitizer = true;
#else
constexpr bool AddressSanitizer = false;
#endif
#else
constexpr bool AddressSanitizer = false;
#endif

}  // namespace grader::testing
