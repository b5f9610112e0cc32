// Which platform the suites were built for: the one place a test asks. The
// Windows build's suites run under Wine here, whose sockets and processes
// differ from real Windows in ways that the suites name where they meet them.
#ifndef WENLOX_TESTS_SUPPORT_PLATFORM_BUILDTARGET_H
#define WENLOX_TESTS_SUPPORT_PLATFORM_BUILDTARGET_H

namespace wenlox::test {

#if defined(_WIN32)
constexpr bool kWindowsBuild = true;
#else
constexpr bool kWindowsBuild = false;
#endif

}  // namespace wenlox::test

#endif
