#pragma once
// What the Windows files of the platform layer share: Winsock's start-up and the system's
// words for an error code.

#include <string>

namespace kavelo::win {

// Starts Winsock 2.2 once per process (it is cleaned up at exit); the WSA error code of a failed
// start, 0 once it runs.
int EnsureWinsock();

// FormatMessage's text for a Win32 or WSA error code, UTF-8, without the trailing line break;
// for the errors of a bind that the system has no text for, our own words; else "error N".
std::string SystemErrorText(int code);

} // namespace kavelo::win
