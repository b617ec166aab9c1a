/*
 * Starts Winsock 2.2 once per process and turns Win32 and WSA error codes into UTF-8 text.
 * EnsureWinsock's first call runs WSAStartup through a function-local static, and later calls
 * return the stored result. SystemErrorText asks FormatMessageW first, then falls back to fixed
 * words for bind errors, then to the number.
 */
#include "WinsockSupport.h"

// winsock2.h first: it brings windows.h in the order Winsock 2 needs.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

namespace kavelo::win {

namespace {

// Words for the errors a bind gives, for systems whose message table has none for Winsock
// (Wine's, for one).
const char* KnownSocketError(int code) {
  switch (code) {
  case WSAEADDRINUSE:
    return "Address already in use";
  case WSAEADDRNOTAVAIL:
    return "Cannot assign requested address";
  case WSAEACCES:
    return "Permission denied";
  case WSAEAFNOSUPPORT:
    return "Address family not supported";
  case WSAEMFILE:
    return "Too many open sockets";
  case WSAENOBUFS:
    return "No buffer space available";
  case WSASYSNOTREADY:
    return "Network subsystem is unavailable";
  case WSAVERNOTSUPPORTED:
    return "Winsock version not supported";
  default:
    return nullptr;
  }
}

class TWinsock {
public:
  TWinsock() {
    WSADATA data{};
    // WSAStartup returns its error code directly, so it is stored as is; 0 means Winsock started,
    // and only then does the destructor call WSACleanup.
    fError = WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~TWinsock() {
    if (fError == 0) WSACleanup();
  }
  TWinsock(const TWinsock&) = delete;
  TWinsock& operator=(const TWinsock&) = delete;
  int Error() const { return fError; }

private:
  int fError = 0;
};

} // namespace

int EnsureWinsock() {
  // The static is built once, thread-safely, on the first call. A failed start is not retried;
  // every later call returns the same code.
  static const TWinsock winsock;
  return winsock.Error();
}

std::string SystemErrorText(int code) {
  wchar_t* wide = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its pointer
  // through this argument, hence the cast of &wide and the LocalFree below. length counts wide
  // characters without the terminator.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&wide), 0, nullptr);
  std::string text;
  if (length > 0 && wide) {
    // The first call, with no output buffer, measures the UTF-8 byte count; the second fills the
    // string resized to it. Passing length rather than -1 keeps the terminator out.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0,
                                          nullptr, nullptr);
    if (bytes > 0) {
      text.resize(static_cast<size_t>(bytes));
      WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text.data(), bytes, nullptr,
                          nullptr);
    }
  }
  if (wide) LocalFree(wide);
  // Trims trailing line breaks, spaces and dots, so "Access is denied.\r\n" becomes "Access is
  // denied".
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (!text.empty()) return text;
  if (const char* known = KnownSocketError(code)) return known;
  // For example, code 12345 with no system text and no known words gives "error 12345".
  return "error " + std::to_string(code);
}

} // namespace kavelo::win
