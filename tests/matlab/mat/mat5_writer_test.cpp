// The writer: whole files read back by the independent readers of
// mat_peers.py (Python's walk and zlib, scipy, Octave, matdump), entry order
// whatever order the tasks finish in, the bounded window of variables in
// flight, and failures that leave no task running and no buffer out.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>

#include "mat_peers.hpp"
#include "matlab/mat/format/mat5_writer.hpp"
#include "matlab/mat/format/mat_matrix.hpp"
#include "matlab/mat/types/sinks.hpp"
#include "matlab/mat/util/task_pool.hpp"
#include "temp_directory.hpp"
#include "util/errors.hpp"

namespace {

using namespace vaxo::matlab::mat;
namespace mattest = vaxo::mattest;
using format::Mat5;
using mattest::ExpectedVariable;
using vaxo::util::IoError;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::shared_ptr<format::MatMatrix> matrixOf(const ExpectedVariable& v) {
  auto m = Mat5::newMatrix(v.rows, v.cols);
  // The values are copied as raw doubles in the order in which the buffer stores them, so their
  // number must equal rows times columns. An empty vector may return a null pointer, which memcpy
  // must not be given even for zero bytes.
  if (!v.values.empty()) std::memcpy(m->realStore().buffer()->data(), v.values.data(), v.values.size() * 8);
  return m;
}

util::TaskPool& pool() {
  // One pool of four workers serves all the tests here, so a task left behind by one of them would
  // still be running during the next.
  static util::TaskPool pool(4, "mat-test-", false);
  return pool;
}

// Counts what is out; optionally fails one allocation.
class CountingAllocator final : public format::BufferAllocator {
 public:
  explicit CountingAllocator(int failAt = -1) : failAt_(failAt) {}
  util::BufferPtr allocate(std::int32_t numBytes) override {
    // Calls are counted from 0, so a failAt of 3 fails the fourth one and -1 never matches. The
    // throw comes before out_ is raised, because a failed allocation hands out nothing that could
    // be released.
    if (calls_++ == failAt_) throw std::runtime_error("no room for the compressed variable");
    const int now = ++out_;
    int peak = peak_.load();
    // When another thread changes the peak first, the failed exchange reloads it into the local
    // variable. The loop ends once this count is stored or an equal or higher one is found.
    while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
    }
    return format::Mat5::getDefaultBufferAllocator().allocate(numBytes);
  }
  void release(const util::BufferPtr& buffer) override {
    --out_;
    format::Mat5::getDefaultBufferAllocator().release(buffer);
  }
  int out() const { return out_; }
  int peak() const { return peak_; }

 private:
  const int failAt_;
  // Atomic, because pool threads may allocate and release at the same time.
  std::atomic<int> calls_{0};
  std::atomic<int> out_{0};
  std::atomic<int> peak_{0};
};

// A variable whose compression takes as long as it is told.
class SlowMatrix final : public types::AbstractArray, public format::Mat5Serializable {
 public:
  SlowMatrix(std::shared_ptr<format::MatMatrix> inner, std::chrono::milliseconds delay, std::atomic<int>* done)
      : AbstractArray(inner->getDimensions()), inner_(std::move(inner)), delay_(delay), done_(done) {}
  types::MatlabType getType() const override { return types::MatlabType::Double; }
  void close() override { inner_->close(); }
  std::int32_t getMat5Size(const std::string& name) const override { return inner_->getMat5Size(name); }
  void writeMat5(const std::string& name, bool isGlobal, types::Sink& sink) override {
    std::this_thread::sleep_for(delay_);
    inner_->writeMat5(name, isGlobal, sink);
    // Counted only after the inner write has finished, so a rising counter shows that a task was
    // still at work on its array.
    if (done_ != nullptr) ++*done_;
  }

 protected:
  bool subEqualsGuaranteedSameClass(const types::Array&) const override { return false; }
  std::int32_t subHashCode() const override { return 0; }

 private:
  std::shared_ptr<format::MatMatrix> inner_;
  std::chrono::milliseconds delay_;
  // Not owned, and may be null. The counter must outlive every task that writes this matrix.
  std::atomic<int>* done_;
};

// Implements the array interface but not Mat5Serializable, so the writer has no way to encode it
// and must refuse.
class NotSerializable final : public types::AbstractArray {
 public:
  NotSerializable() : AbstractArray({1, 1}) {}
  types::MatlabType getType() const override { return types::MatlabType::Double; }
  void close() override {}

 protected:
  bool subEqualsGuaranteedSameClass(const types::Array&) const override { return false; }
  std::int32_t subHashCode() const override { return 0; }
};

void writeFile(const std::filesystem::path& path, format::Mat5File& file, format::BufferAllocator* allocator) {
  auto sink = types::Sinks::newStreamingFile(path);
  format::Mat5Writer writer(*sink);
  // A null allocator selects the single-threaded path.
  if (allocator != nullptr) writer.enableConcurrentCompression(&pool(), allocator);
  writer.writeMat(&file);
  // Closed before returning, because callers go on to measure the file or hand it to other
  // readers.
  sink->close();
}

TEST(Mat5WriterTest, EveryPeerReadsTheVariablesInOrder) {
  const vaxo::testing::TempDirectory dir;
  // The values include NaN, negative zero, a very large number and a 0 by 4 matrix, and the names
  // are both short and long, so that small and full name elements occur.
  const std::vector<ExpectedVariable> variables = {
      {"time", 3, 1, {0.0, 0.5, 1.25}},
      {"position", 3, 2, {1.0, kNaN, -3.5, 1e300, -0.0, 7.0}},
      {"empty", 0, 4, {}},
      {"a_much_longer_variable_name_x", 1, 1, {42.0}},
      {"tiny", 1, 1, {kNaN}},
  };
  // Both paths must produce files that the peers read alike. checkWithPeers() returns its
  // complaints as text, so an empty string means agreement.
  for (const bool pooled : {false, true}) {
    format::Mat5File file;
    for (const auto& v : variables) file.addArray(v.name, false, matrixOf(v));
    CountingAllocator allocator;
    const auto path = dir.file(pooled ? "pooled.mat" : "single.mat");
    writeFile(path, file, pooled ? &allocator : nullptr);
    EXPECT_EQ(allocator.out(), 0);
    EXPECT_EQ(mattest::checkWithPeers(path, variables), "") << (pooled ? "pooled" : "single-threaded");
  }
}

TEST(Mat5WriterTest, AnEmptyFileIsTheHeaderAlone) {
  const vaxo::testing::TempDirectory dir;
  format::Mat5File file;
  CountingAllocator allocator;
  writeFile(dir.file("e.mat"), file, &allocator);
  EXPECT_EQ(std::filesystem::file_size(dir.file("e.mat")), 128u);
  EXPECT_EQ(mattest::checkWithPeers(dir.file("e.mat"), {}, {"layout", "scipy"}), "");
}

TEST(Mat5WriterTest, FourMebibytesOfRandomDoublesLoad) {
  const vaxo::testing::TempDirectory dir;
  // The fixed seed gives the same data in every run.
  std::mt19937_64 random(7);
  // 262144 * 2 doubles of 8 bytes are exactly 4 MiB.
  ExpectedVariable noise{"noise", 262144, 2, {}};
  for (int i = 0; i < noise.rows * noise.cols; ++i) {
    noise.values.push_back(std::bit_cast<double>((random() & 0x7FEFFFFFFFFFFFFFull) | 0x0010000000000000ull));
  }
  format::Mat5File file;
  file.addArray(noise.name, false, matrixOf(noise));
  CountingAllocator allocator;
  writeFile(dir.file("noise.mat"), file, &allocator);
  // Incompressible data stays within the compression buffer's bound.
  EXPECT_GT(std::filesystem::file_size(dir.file("noise.mat")), 4u * 1024 * 1024);
  EXPECT_EQ(mattest::checkWithPeers(dir.file("noise.mat"), {noise}, {"layout", "scipy", "octave"}), "");
}

TEST(Mat5WriterTest, ResultsFollowEntryOrderWithinTheWindow) {
  const vaxo::testing::TempDirectory dir;
  std::vector<ExpectedVariable> variables;
  format::Mat5File file;
  for (int i = 0; i < 24; ++i) {
    variables.push_back({"v" + std::to_string(i), 2, 1, {static_cast<double>(i), -static_cast<double>(i)}});
    // The first variables take longest, so later ones finish first.
    file.addArray(variables.back().name, false,
                  std::make_shared<SlowMatrix>(matrixOf(variables.back()), std::chrono::milliseconds(i < 4 ? 40 : 1),
                                               nullptr));
  }
  CountingAllocator allocator;
  auto sink = types::Sinks::newStreamingFile(dir.file("order.mat"));
  // The steps of writeFile() are spelled out here because the test needs the writer itself
  // afterwards, for its peak.
  format::Mat5Writer writer(*sink);
  writer.enableConcurrentCompression(&pool(), &allocator);
  writer.writeMat(&file);
  sink->close();
  // With four workers the window is 8 variables, fewer than the 24 in the file, so a writer that
  // submitted everything at once could exceed it. The next line holds the buffers to the same
  // bound.
  EXPECT_LE(writer.peakInFlight(), 2 * pool().size());
  EXPECT_LE(allocator.peak(), static_cast<int>(2 * pool().size()));
  EXPECT_EQ(allocator.out(), 0);
  EXPECT_EQ(mattest::checkWithPeers(dir.file("order.mat"), variables, {"layout", "scipy"}), "");
}

struct Failure {
  const char* what;
  // Counted from 0 as in CountingAllocator; -1 lets every allocation succeed.
  int failAllocationAt;
  bool notSerializable;
  const char* message;
};

TEST(Mat5WriterTest, AFailureDrainsEveryTaskBeforeItLeaves) {
  const Failure failures[] = {
      {"allocation", 3, false, "no room for the compressed variable"},
      {"array", -1, true, "Array does not support the MAT5 format"},
  };
  for (const Failure& f : failures) {
    const vaxo::testing::TempDirectory dir;
    // Declared before the file and the writer, so it outlives the arrays that point to it.
    std::atomic<int> done{0};
    format::Mat5File file;
    for (int i = 0; i < 12; ++i) {
      // The bad array stands third, so two slow variables come before it and may already be in
      // flight when it is refused.
      if (f.notSerializable && i == 2) {
        file.addArray("bad", false, std::make_shared<NotSerializable>());
        continue;
      }
      file.addArray("v" + std::to_string(i), false,
                    std::make_shared<SlowMatrix>(Mat5::newMatrix(100, 1), std::chrono::milliseconds(20), &done));
    }
    CountingAllocator allocator(f.failAllocationAt);
    auto sink = types::Sinks::newStreamingFile(dir.file("f.mat"));
    try {
      format::Mat5Writer writer(*sink);
      writer.enableConcurrentCompression(&pool(), &allocator);
      writer.writeMat(&file);
      ADD_FAILURE() << f.what << ": no failure";
    } catch (const IoError& e) {
      // The allocator throws a runtime_error, yet the caller receives an IoError with the same
      // text.
      EXPECT_STREQ(e.what(), f.message) << f.what;
      // Every task has ended: nothing reads the arrays and no buffer is out.
      const int settled = done.load();
      // Three times the 20 ms delay of one variable: a task still running would finish within this
      // pause and change the counter.
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      EXPECT_EQ(done.load(), settled) << f.what;
      EXPECT_EQ(allocator.out(), 0) << f.what;
    }
    // The arrays may be released only now, after writeMat() has returned and no task reads them.
    file.close();
    sink->close();
  }
}

class FailingSink final : public types::AbstractSink {
 public:
  FailingSink() : AbstractSink(4096) {}
  void close() override {}
  std::int64_t position() const override { return written_; }
  types::Sink& position(std::int64_t) override { return *this; }
  // Plain byte writes succeed and are only counted, so the failure comes from the first byte
  // buffer handed over.
  types::Sink& writeBytes(std::span<const std::byte>, std::size_t, std::size_t length) override {
    written_ += static_cast<std::int64_t>(length);
    return *this;
  }
  types::Sink& writeByteBuffer(util::ByteBuffer&) override { throw IoError("No space left on device"); }

 private:
  std::int64_t written_ = 0;
};

TEST(Mat5WriterTest, AWriteFailureGivesEveryBufferBack) {
  format::Mat5File file;
  // Ten variables are more than the window of 8, so the failure comes while there is still work to
  // submit.
  for (int i = 0; i < 10; ++i) file.addArray("v" + std::to_string(i), false, Mat5::newMatrix(1000, 1));
  CountingAllocator allocator;
  FailingSink sink;
  format::Mat5Writer writer(sink);
  writer.enableConcurrentCompression(&pool(), &allocator);
  EXPECT_THROW(writer.writeMat(&file), IoError);
  // Buffers whose contents were never written must be returned too, not only the one whose write
  // failed.
  EXPECT_EQ(allocator.out(), 0);
}

TEST(Mat5WriterTest, RefusalsBeforeAnyByte) {
  mattest::CapturedSink out;
  format::Mat5Writer writer(*out.sink);
  EXPECT_THROW(writer.writeMat(nullptr), vaxo::util::IllegalArgumentError);
  // The null file must be refused before the header is written, or a sink would be left with 128
  // bytes and no content.
  EXPECT_TRUE(out.bytes().empty());
  EXPECT_THROW(writer.writeArray("", false, Mat5::newMatrix(1, 1)), vaxo::util::IllegalArgumentError);
  EXPECT_THROW(writer.enableConcurrentCompression(nullptr, &Mat5::getDefaultBufferAllocator()),
               vaxo::util::NullArgumentError);
  EXPECT_THROW(writer.enableConcurrentCompression(&pool(), nullptr), vaxo::util::NullArgumentError);
  // Checked again, because the empty name and the two null arguments must leave the sink untouched
  // as well.
  EXPECT_TRUE(out.bytes().empty());
}

TEST(Mat5WriterTest, LevelZeroWritesBareMatrixElements) {
  mattest::CapturedSink out;
  format::Mat5File file;
  file.addArray("time", false, Mat5::newMatrix(3, 1));
  format::Mat5Writer(*out.sink).setDeflateLevel(0).writeMat(&file);
  const auto bytes = out.bytes();
  // The 128-byte header and the 80 bytes of a 3 by 1 matrix named "time". At level 0 no compressed
  // element is wrapped around it, so its own tag, type 14 with a length of 72, comes directly
  // after the header.
  ASSERT_EQ(bytes.size(), 128u + 80u);
  EXPECT_EQ(mattest::hexOf(std::span(bytes).subspan(128, 8)), "0E 00 00 00 48 00 00 00");
}

TEST(Mat5WriterTest, BigEndianSinksWriteBigEndianTags) {
  mattest::CapturedSink out(1 << 16, util::ByteOrder::BigEndian);
  format::Mat5File file;
  file.addArray("t", false, Mat5::newMatrix(2, 1));
  format::Mat5Writer(*out.sink).writeMat(&file);
  // In big-endian order the version reads 01 00 and the mark reads "MI" (4D 49). The first
  // variable follows at byte 128 with type 15, a compressed element.
  EXPECT_EQ(mattest::hexOf(std::span<const std::byte>(out.bytes()).subspan(124, 8)).substr(0, 23), "01 00 4D 49 00 00 00 0F");
}

}  // namespace
