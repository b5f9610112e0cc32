// The Windows version that Boost.Asio builds for, before any of its headers: without it
// Asio guesses one and says so at every build. 0x0601 (Windows 7) has every call that
// the web server makes.
#ifndef WENLOX_TOOLS_WEB_PLATFORM_ASIOTARGET_H
#define WENLOX_TOOLS_WEB_PLATFORM_ASIOTARGET_H

#if defined(_WIN32) && !defined(_WIN32_WINNT)
#define _WIN32_WINNT 0x0601
#endif

#endif
