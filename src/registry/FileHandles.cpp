/*
 * Loops over FileSystem calls that may move fewer bytes than asked. WriteAll and ReadUpTo hand the
 * error code back; WriteFully and ReadToEnd build on them and throw it as an IoError.
 */
#include "registry/FileHandles.h"

#include <memory>

#include "registry/IoError.h"

int WriteAll(FileSystem& fs, FileSystem::Handle handle, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    std::size_t done = 0;
    if (const int error = fs.Write(handle, bytes, size, done)) return error;
    // With size unchanged, the loop would otherwise never end.
    if (done == 0) return DiskFullOsError();
    bytes += done;
    size -= done;
  }
  return 0;
}

void WriteFully(FileSystem& fs, FileSystem::Handle handle, const void* data, std::size_t size,
                const std::string& errorName) {
  if (const int error = WriteAll(fs, handle, data, size)) ThrowOsError(error, errorName);
}

int ReadUpTo(FileSystem& fs, FileSystem::Handle handle, void* buffer, std::size_t size,
             std::size_t& filled) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  filled = 0;
  while (filled < size) {
    std::size_t done = 0;
    if (const int error = fs.Read(handle, bytes + filled, size - filled, done)) return error;
    if (done == 0) break;
    filled += done;
  }
  return 0;
}

void ReadToEnd(FileSystem& fs, FileSystem::Handle handle,
               const std::function<void(const unsigned char* data, std::size_t size)>& take,
               const std::function<void()>& tick, const std::string& errorName) {
  auto buffer = std::make_unique<unsigned char[]>(kCopyBlock);
  for (;;) {
    std::size_t done = 0;
    if (const int error = ReadUpTo(fs, handle, buffer.get(), kCopyBlock, done)) {
      ThrowOsError(error, errorName);
    }
    // An empty file, or one ending exactly on a block, stops here, so take never gets zero bytes.
    if (done == 0) return;
    take(buffer.get(), done);
    if (tick) tick();
    // ReadUpTo comes back short only at the end, so no further read is needed: kCopyBlock + 10
    // bytes make two calls of take.
    if (done < kCopyBlock) return;
  }
}
