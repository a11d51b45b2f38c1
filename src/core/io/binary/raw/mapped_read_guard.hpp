#pragma once
// Keeps the reads of one mapped range from killing the process when the
// file behind it shrinks. While a guard lives, a bus error that its own
// thread meets inside the range is answered by mapping zero pages over the
// rest of the range: the read that faulted goes on with zeros and lost()
// turns true. The owner checks lost() after the reads it relies on and
// discards what they gave. No jump leaves the faulting code, so any code
// may run under a guard; only its results after a loss are worthless.
//
// Every other bus error goes to the handler that was there before ours.
// The process-wide handler is installed while at least one guard lives and
// the earlier one put back when the last ends, unless another handler took
// our place meanwhile. A guard belongs to the thread that made it and must
// end there; guards nest, and each thread may hold its own. The range is
// borrowed: it must stay mapped while the guard lives.
//
//   MappedReadGuard guard(mapping);
//   std::memcpy(copy, mapping.data(), mapping.size());
//   if (guard.lost()) throw ...;

#include <csignal>
#include <cstddef>
#include <span>

namespace vaxo::core::io::binary::raw {

class MappedReadGuard {
 public:
  explicit MappedReadGuard(std::span<const std::byte> range);
  MappedReadGuard(const MappedReadGuard&) = delete;
  MappedReadGuard& operator=(const MappedReadGuard&) = delete;
  ~MappedReadGuard();

  // True once a read under this guard met a page the file no longer has.
  bool lost() const noexcept;

 private:
  friend struct MappedReadGuardHandler;

  // The guarded pages, the end rounded up to a whole page.
  std::byte* begin_;
  std::byte* end_;
  std::size_t page_;
  volatile std::sig_atomic_t lost_ = 0;
  // The guard this thread held before this one, searched after it.
  MappedReadGuard* outer_;
};

}  // namespace vaxo::core::io::binary::raw
