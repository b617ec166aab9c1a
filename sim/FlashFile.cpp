#include "FlashFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kavelosim {

namespace {

// Puts the new file in the old one's place in one step, so that a reader
// never finds half a flash. The reason when it cannot, else empty.
std::string MoveIntoPlace(const std::string& from, const std::string& to) {
#ifdef _WIN32
  // The C library's rename refuses an existing target on Windows.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
  return "MoveFileEx failed with error " + std::to_string(GetLastError());
#else
  if (std::rename(from.c_str(), to.c_str()) == 0) return {};
  return std::strerror(errno);
#endif
}

} // namespace

FlashFileLoad LoadFlashFile(const std::string& path, size_t expectedBytes, Bytes& image,
                            std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return FlashFileLoad::Missing;
    if (error) *error = path + ": " + std::strerror(errno);
    return FlashFileLoad::Failed;
  }
  Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() != expectedBytes) {
    if (error) {
      *error = path + ": holds " + std::to_string(data.size()) + " bytes, a flash image has " +
               std::to_string(expectedBytes);
    }
    return FlashFileLoad::Failed;
  }
  image = std::move(data);
  return FlashFileLoad::Loaded;
}

bool SaveFlashFile(const std::string& path, const Bytes& image, std::string* error) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    out.flush();
    if (!out) {
      if (error) *error = tmp + ": " + std::strerror(errno);
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (const std::string why = MoveIntoPlace(tmp, path); !why.empty()) {
    if (error) *error = path + ": " + why;
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

} // namespace kavelosim
