#pragma once
// An open file descriptor owned for one scope: closed quietly when the
// owner ends, never copied. -1 holds nothing. One thread at a time.
//
//   const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
//   if (fd.get() < 0) ...

#include <unistd.h>

namespace vaxo::util {

class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

}  // namespace vaxo::util
