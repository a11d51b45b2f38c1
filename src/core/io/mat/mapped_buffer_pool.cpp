#include "core/io/mat/mapped_buffer_pool.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "util/errors.hpp"
#include "util/replacing_file.hpp"
#include "util/report.hpp"
#include "util/shown.hpp"

namespace vaxo::core::io::mat {

using matlab::mat::util::BufferPtr;
using matlab::mat::util::ByteBuffer;
using matlab::mat::util::Unsafe9R;

namespace {

constexpr std::string_view kFileSuffix = util::LockedTemporary::kSuffix;  // of the mapped files "vaxo~k.tmp"

std::string reason(int error) { return std::generic_category().message(error); }

std::filesystem::path absoluteOf(const std::filesystem::path& path) {
  return path.is_absolute() ? path : std::filesystem::current_path() / path;
}

}  // namespace

class MappedBufferPool::NativeBlockCleanup final : public Cleanup {
 public:
  explicit NativeBlockCleanup(BufferPtr block) : block_(std::move(block)) {}
  void close() override { Unsafe9R::invokeCleaner(*block_); }

 private:
  BufferPtr block_;  // the whole block, never its aligned view
};

class MappedBufferPool::MappedFileCleanup final : public Cleanup {
 public:
  MappedFileCleanup(BufferPtr mapping, int fd, std::filesystem::path path)
      : mapping_(std::move(mapping)), fd_(fd), path_(std::move(path)) {}
  ~MappedFileCleanup() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void close() override {
    Unsafe9R::invokeCleaner(*mapping_);
    if (fd_ >= 0) {
      const int fd = fd_;
      fd_ = -1;
      if (::close(fd) != 0) throw util::IoError("Could not close " + util::shown(path_.native()) + " (" + reason(errno) + ")");
    }
    std::error_code error;
    if (!std::filesystem::remove(path_, error) || error) {
      util::report::out("Could not delete temporary file: " + util::shown(path_.native()) + "\n");
    }
  }

 private:
  BufferPtr mapping_;
  int fd_;
  std::filesystem::path path_;
};

MappedBufferPool::MappedBufferPool(std::filesystem::path directory, std::string prefix, std::string subject)
    : directory_(std::move(directory)), prefix_(std::move(prefix)), subject_(std::move(subject)) {}

void MappedBufferPool::removeLeftovers() const {
  const std::filesystem::path directory = directory_.empty() ? std::filesystem::path(".") : directory_;
  util::removeLeftovers(util::LockedTemporary::Kind::Folder, directory, prefix_, "", &util::isFolderFile);
}

MappedBufferPool::~MappedBufferPool() {
  try {
    close();
  } catch (...) {
    // a pool left by an exception frees what it can; the first error was reported
  }
}

BufferPtr MappedBufferPool::allocate(std::int32_t numBytes) {
  {
    std::lock_guard lock(mutex_);
    for (auto it = freeBuffers_.begin(); it != freeBuffers_.end(); ++it) {
      if (numBytes >= 0 && (*it)->capacity() >= static_cast<std::size_t>(numBytes)) {
        BufferPtr buffer = std::move(*it);
        freeBuffers_.erase(it);
        buffer->position(0);
        buffer->limit(static_cast<std::size_t>(numBytes));
        return buffer;
      }
    }
  }
  if (numBytes >= kMaxBufferSize) throw util::IllegalArgumentError("Exceeds maximum buffer size");
  if (numBytes < 0) throw util::IllegalArgumentError("Negative buffer size: " + std::to_string(numBytes));
  const std::int64_t size = static_cast<std::int64_t>(numBytes) + 128;
  BufferPtr block;
  if (size > kMaxNativeSize) {
    block = allocateMapped(size);
  } else {
    block = ByteBuffer::allocateNative(size + 64);
    std::lock_guard lock(mutex_);
    cleanups_.push_back(std::make_unique<NativeBlockCleanup>(block));
  }
  const auto address = reinterpret_cast<std::uintptr_t>(block->data());
  const std::size_t misalignment = address % 64;
  BufferPtr result = ByteBuffer::slice(block, misalignment == 0 ? 0 : 64 - misalignment);
  result->order(matlab::mat::util::nativeOrder());
  result->limit(static_cast<std::size_t>(numBytes));
  return result;
}

BufferPtr MappedBufferPool::allocateMapped(std::int64_t size) {
  std::int32_t k;
  {
    std::lock_guard lock(mutex_);
    createTempFolder();
    k = fileCounter_.fetch_add(1);
  }
  const std::filesystem::path path =
      folder_.path() / (std::string(util::LockedTemporary::kTag) + std::to_string(k) + std::string(kFileSuffix));
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  const auto failure = [&](int error) {
    return std::runtime_error(subject_.empty() ? util::shown(path.native()) + " (" + reason(error) + ")"
                                               : "Could not write " + util::shown(subject_) + " (" + reason(error) + ")");
  };
  if (fd < 0) throw failure(errno);
  const auto length = static_cast<std::size_t>(size);
  // 0600 whatever the umask: a later run's sweep opens it to take its lock.
  // The whole length is taken from the disk now, so a full disk is this
  // error and never a SIGBUS on a page of the mapping later.
  int error = ::fchmod(fd, 0600) != 0 ? errno : ::posix_fallocate(fd, 0, static_cast<off_t>(size));
  void* address = MAP_FAILED;
  if (error == 0) {
    address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (address == MAP_FAILED) error = errno;
  }
  if (error != 0) {
    ::close(fd);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    // A mapping the address space has no room for is memory that ran out,
    // as an allocation that fails is.
    if (error == ENOMEM) throw std::bad_alloc();
    throw failure(error);
  }
  // Memory can run out for the record of the file as well: the file goes
  // then, closed once, or it would keep the pool's folder from being removed.
  BufferPtr mapping;
  std::unique_ptr<MappedFileCleanup> cleanup;
  try {
    mapping = ByteBuffer::adoptMapping(address, length);
    cleanup = std::make_unique<MappedFileCleanup>(mapping, fd, path);
  } catch (...) {
    ::close(fd);
    ::unlink(path.c_str());
    throw;
  }
  try {
    std::lock_guard lock(mutex_);
    cleanups_.push_back(std::move(cleanup));
  } catch (...) {
    ::unlink(path.c_str());  // a push_back that could not grow took nothing: cleanup still closes the file
    throw;
  }
  return mapping;
}

void MappedBufferPool::createTempFolder() {
  if (folder_.held()) return;
  const std::filesystem::path directory = directory_.empty() ? std::filesystem::path(".") : directory_;
  const std::string pattern =
      absoluteOf(directory / (util::temporaryPrefix(directory, prefix_, "") + "XXXXXX")).string();
  if (util::makeFolders(directory) != 0) {
    throw util::IoError("Could not create output directory: " + util::shown(directory.native()));
  }
  removeLeftovers();
  const util::InterruptCleanup::Deferral deferral;  // no end request between the folder and its registration
  try {
    folder_ = util::LockedTemporary::create(util::LockedTemporary::Kind::Folder, directory, prefix_, "");
  } catch (const util::IoError&) {
    throw util::IllegalStateError("Failed to create temporary folder: " + util::shown(pattern));
  }
  interruptCleanup_ =
      util::InterruptCleanup::folder(folder_.path(), fileCounter_, util::LockedTemporary::kTag, kFileSuffix);
}

void MappedBufferPool::release(const BufferPtr& buffer) {
  std::lock_guard lock(mutex_);
  freeBuffers_.push_back(buffer);
}

void MappedBufferPool::close() {
  std::lock_guard lock(mutex_);
  freeBuffers_.clear();
  std::exception_ptr first;
  for (const auto& cleanup : cleanups_) {
    try {
      cleanup->close();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  cleanups_.clear();
  if (folder_.held()) {
    // Removed while still locked, so no other run takes it for a leftover
    // half-way; the lock goes with it.
    std::error_code error;
    std::filesystem::remove(folder_.path(), error);
    if (error) {
      util::report::err("Could not delete temporary folder. It may have been accessed by another application.\n");
    }
    folder_.unlock();
  }
  interruptCleanup_.release();
  if (first) std::rethrow_exception(first);
}

}  // namespace vaxo::core::io::mat
