// Whether this build runs under the thread sanitizer: code the sanitizer cannot model (fences,
// locks inside libraries built without it, threads started in a forked child) has to know.
// g++ and clang tell it in different ways.
#pragma once

namespace vx::sys {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool underThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool underThreadSanitizer = true;
#else
inline constexpr bool underThreadSanitizer = false;
#endif
#else
inline constexpr bool underThreadSanitizer = false;
#endif

} // namespace vx::sys
