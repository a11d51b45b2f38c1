// The firmware writer in process: a scripted bootloader behind the
// connection interface answers, refuses, stays silent or hangs up at a
// chosen block, so every fault is met without timing luck; a few cases run
// over real sockets on 127.0.0.1 to show the deadlines of the TCP side.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "captured_reports.hpp"
#include "gui/services/bootloader/bootloader_connection.hpp"
#include "gui/services/bootloader/write_task.hpp"
#include "protocol/proto_decoder.hpp"
#include "protocol/proto_encoder.hpp"
#include "protocol/protos/bootloader/bootloader_enums.hpp"
#include "temp_directory.hpp"
#include "util/errors.hpp"

namespace {

namespace bl = vaxo::gui::services::bootloader;
using bl::WriteTask;
using RootMessage = vaxo::protocol::protos::core::RootMessage;
using Status = vaxo::protocol::protos::bootloader::Statuses::Status;
using vaxo::core::ipc::network::DeviceAddress;
using vaxo::testing::TempDirectory;
using namespace std::chrono_literals;

// What the bootloader received in one request frame.
struct Request {
  // Starts at 0 while the tests address sub-address 5, so a header that carried no destination
  // would show up as a mismatch.
  std::int32_t destination = 0;
  bool stay = false;
  std::uint32_t sequence = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  bool last = false;
  std::int32_t partition = -1;
  // True only if all six write fields were present on the wire. Presence is recorded apart from
  // the values because block 0 legitimately has sequence number 0 and offset 0, which the values
  // alone cannot tell from fields that were left out.
  bool allPresent = false;
  std::vector<std::byte> data;
};

// How the bootloader answers one request: Late sends its bytes `after`
// the request was written, which the scripted connection finds out from the
// deadline of each read, without waiting.
struct Answer {
  // Bytes, Silence and HangUp put their bytes up for reading at once and differ in what follows:
  // Silence and Bytes then time out, HangUp then reports the end of the stream. A HangUp with
  // three bytes is therefore a reply cut off in the middle.
  enum Kind { Bytes, Silence, HangUp, Late } kind = Bytes;
  std::vector<std::byte> bytes;
  std::chrono::milliseconds after{0};
};

// Encodes a reply as the bytes that travel on the wire, length prefix included. The scratch buffer
// of 1500 bytes has to hold the whole frame; it is then cut to the count the encoder returned, so
// no trailing zeros are read as the start of another reply.
std::vector<std::byte> frameOf(const RootMessage& reply) {
  std::vector<std::byte> frame(1500);
  vaxo::protocol::ProtoEncoder encoder;
  const std::int32_t n = encoder.writeDelimitedTo(frame, 1500, 0, reply);
  frame.resize(static_cast<std::size_t>(n));
  return frame;
}

// A reply whose write carries the status (and debug text), or none.
Answer reply(std::optional<std::int32_t> status = Status::OK.getNumber(), std::string_view debug = "",
             std::optional<std::uint32_t> sequence = std::nullopt) {
  RootMessage root;
  // Asking for the mutable write creates it, so reply(std::nullopt) still sends a write part, only
  // one without a status. A reply with no bootloader part at all has to be given as raw bytes.
  auto& write = root.getMutableBootloader().getMutableWrite();
  // The status is set by number and not by constant, which lets a case send one that has no
  // constant, such as -5.
  if (status) write.setStatus(*status);
  if (!debug.empty()) write.setDebug(debug);
  if (sequence) write.setSequenceNumber(*sequence);
  return {Answer::Bytes, frameOf(root)};
}

// Lets the cases spell raw frames as plain integers, since std::byte has no implicit conversion
// from int.
std::vector<std::byte> bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (const int v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

// Stands in for the network: each connection decodes what the task writes, records it here and
// queues the scripted answer for the next reads. Counters and requests live in this object and not
// in the connection, so they can be checked after the task has closed and destroyed its
// connection. It must outlive the connections it hands out, which keep a reference to it.
class ScriptedBootloader final : public bl::BootloaderConnector {
 public:
  // Answers request i (0-based) with answer(i, request); OK by default.
  std::function<Answer(std::size_t, const Request&)> answer = [](std::size_t, const Request&) { return reply(); };
  // Runs once the answer is queued but before the task can read it, so a change made here for
  // request i falls between sending block i and preparing block i + 1.
  std::function<void(std::size_t)> afterRequest = [](std::size_t) {};
  std::vector<Request> requests;
  int connects = 0;
  int closes = 0;
  bool refuse = false;
  std::vector<bl::Clock::duration> deadlinesLeft;  // deadline minus now, at each setDeadline

  // Counts the attempt before it may refuse, so a count of 0 proves that the task never tried to
  // connect.
  std::unique_ptr<bl::BootloaderConnection> connect(const DeviceAddress& address,
                                                    std::chrono::milliseconds) override {
    ++connects;
    if (refuse) throw vaxo::util::IoError("Failed to connect to " + address.toString() + ": Connection refused");
    return std::make_unique<Connection>(*this);
  }

 private:
  class Connection final : public bl::BootloaderConnection {
   public:
    explicit Connection(ScriptedBootloader& owner) : owner_(owner) {}
    // Closing here as well covers a task that drops the connection without closing it; close()
    // counts only the first call, so doing both still gives one close.
    ~Connection() override { close(); }
    // Stores the remaining time for the assertions and the absolute deadline for read(). The
    // remaining time is always a little below the configured limit, because some time passes
    // before now() is taken; the tests therefore check a range of one second and not an exact
    // value.
    void setDeadline(bl::Clock::time_point deadline) override {
      owner_.deadlinesLeft.push_back(deadline - bl::Clock::now());
      deadline_ = deadline;
    }
    // Handles one complete frame per call: decodes it, records the request, asks the script for an
    // answer and queues that answer. Nothing is split or joined here, so the task has to pass each
    // frame whole in a single write.
    void writeAll(std::span<const std::byte> frame) override {
      if (closed_) throw std::logic_error("write after close");
      Request request;
      RootMessage root;
      decoder_.mergeDelimitedFrom(frame, root);
      vaxo::protocol::SubHeader header;
      // The sub-header is decoded in a second pass over the same frame, because the destination
      // sub-address is taken from there and not from the root message.
      decoder_.mergeDelimitedHeaderFrom(frame, 0, static_cast<std::int64_t>(frame.size()), header);
      request.destination = header.getDestSubAddress();
      const auto& bootloader = root.getBootloader();
      const auto& write = bootloader.getWrite();
      request.stay = bootloader.hasStayInBootloader() && bootloader.getStayInBootloader();
      request.allPresent = write.hasSequenceNumber() && write.hasOffset() && write.hasLength() &&
                           write.hasPartition() && write.hasIsLastPacket() && write.hasData();
      request.sequence = write.getSequenceNumber();
      request.offset = write.getOffset();
      request.length = write.getLength();
      request.last = write.getIsLastPacket();
      request.partition = write.getPartition();
      const auto data = write.getData().asBytes();
      request.data.assign(data.begin(), data.end());
      // Taken before the push, so the index is 0-based and equals the position of this request in
      // the vector.
      const std::size_t index = owner_.requests.size();
      owner_.requests.push_back(std::move(request));
      // The request is already stored, so the script receives a reference into the vector. That
      // reference holds only as long as no further request is added.
      const Answer answer = owner_.answer(index, owner_.requests.back());
      kind_ = answer.kind;
      // Late bytes are kept out of pending_, because read() hands out whatever is pending without
      // looking at the deadline.
      if (kind_ == Answer::Late) {
        late_ = answer.bytes;
        lateAt_ = bl::Clock::now() + answer.after;
      } else {
        pending_.insert(pending_.end(), answer.bytes.begin(), answer.bytes.end());
      }
      owner_.afterRequest(index);
    }
    // Serves queued bytes first, whatever the kind of answer, and only then acts out the hang-up,
    // the late arrival or the timeout. No branch sleeps, so a wait of two minutes takes no real
    // time.
    std::int64_t read(std::span<std::byte> into) override {
      if (!pending_.empty()) {
        std::size_t n = 0;
        // May return fewer bytes than asked for, as a socket does, so the caller has to keep
        // reading until its frame is complete.
        while (n < into.size() && !pending_.empty()) {
          into[n++] = pending_.front();
          pending_.pop_front();
        }
        return static_cast<std::int64_t>(n);
      }
      if (kind_ == Answer::HangUp) return -1;
      // The answer arrives if its time lies within the current deadline. For one due after 8 s, a
      // read with a deadline at 5 s times out, and the next one with a deadline at 10 s delivers
      // it.
      if (kind_ == Answer::Late && !late_.empty() && lateAt_ <= deadline_) {
        pending_.insert(pending_.end(), late_.begin(), late_.end());
        // Emptying late_ delivers the answer once only. Together with the check for an empty late_
        // above, it also keeps the recursive call from repeating: that call finds either pending
        // bytes or nothing left to move.
        late_.clear();
        return read(into);
      }
      // Nothing more will come before it: this is where the deadline would expire.
      throw bl::TimeoutError("Timed out reading from the scripted bootloader");
    }
    // Can be called repeatedly; only the first call is counted, so the tests can demand exactly
    // one close.
    void close() noexcept override {
      if (!closed_) ++owner_.closes;
      closed_ = true;
    }

   private:
    // Not owned; the scripted bootloader is declared in the test and outlives the task's
    // connection.
    ScriptedBootloader& owner_;
    vaxo::protocol::ProtoDecoder decoder_;
    std::deque<std::byte> pending_;
    // Holds the kind of the latest answer and stays in force until the next write, so after a
    // hang-up every further read returns -1.
    Answer::Kind kind_ = Answer::Bytes;
    std::vector<std::byte> late_;  // a Late answer's bytes, until their time is reached
    bl::Clock::time_point lateAt_;
    // Until a deadline is set, a late answer counts as being in time.
    bl::Clock::time_point deadline_ = bl::Clock::time_point::max();
    bool closed_ = false;
  };
};

// Builds a pattern whose 256-byte blocks differ. With i * 7 alone the bytes would repeat every
// 256, and swapped or repeated blocks would go unnoticed; i / 251 shifts them. Byte 0 is 0, while
// byte 256 is 1792 + 1 = 1793, which is 1 after the mask.
std::vector<std::byte> imageOf(std::size_t size) {
  std::vector<std::byte> image(size);
  for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::byte>((i * 7 + i / 251) & 0xFF);
  return image;
}

std::filesystem::path writeImage(const TempDirectory& dir, const std::vector<std::byte>& image,
                                 const std::string& name = "app.bin") {
  const auto path = dir.file(name);
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before its path is returned and measured by the task.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                              static_cast<std::streamsize>(image.size()));
  return path;
}

std::filesystem::path sparseImage(const TempDirectory& dir, std::uintmax_t size) {
  // resize_file needs an existing file, so an empty one is made first and then extended; the added
  // range reads as zeros.
  const auto path = writeImage(dir, {}, "sparse.bin");
  std::filesystem::resize_file(path, size);
  return path;
}

// The sub-address is 5 and not 0 so that the destination check can tell a header that was filled
// in from a default one.
const DeviceAddress kBootloader({vaxo::util::IpAddress::v4(0x7F000001), 16671}, 5);

struct TaskRun {
  std::vector<std::string> messages;
  std::string error;  // empty on success
};

// Runs one write against the script and turns its outcome into data: the published texts in order,
// and the text of the exception if one was thrown. Expected failures can then be compared like any
// other value.
TaskRun runTask(const std::filesystem::path& image, ScriptedBootloader& bootloader) {
  bl::ModuleTask::Options options;
  options.connector = &bootloader;
  options.echo = false;
  WriteTask task(kBootloader, image, options);
  TaskRun run;
  task.addMessageListener([&](std::string_view text) { run.messages.emplace_back(text); });
  try {
    EXPECT_TRUE(task.call());
  } catch (const std::exception& e) {
    run.error = e.what();
    // An exception without text would otherwise look like success, because an empty error means
    // that the image was written.
    if (run.error.empty()) run.error = "(empty)";
  }
  return run;
}

std::vector<std::string> lastTwo(const TaskRun& run) {
  // With fewer than two texts it returns what there is, so the comparison fails with a readable
  // difference instead of stepping before the start of the vector.
  if (run.messages.size() < 2) return run.messages;
  return {run.messages.end() - 2, run.messages.end()};
}

TEST(WriteTaskTest, ImagesOfEverySizeArriveBlockByBlock) {
  // Sizes sit around the block limit of 256: 256 still makes one full block with no empty one
  // after it, and 257 adds a block of one byte. The first block is announced as the format, so the
  // numbering in the texts ends at the block count minus one: 1000 bytes make four blocks and end
  // with 3/3.
  const struct {
    std::size_t size;
    std::size_t blocks;
    const char* lastText;
  } cases[] = {
      {1, 1, "Formatting target partition"},
      {256, 1, "Formatting target partition"},
      {257, 2, "Writing block 1/1"},
      {1000, 4, "Writing block 3/3"},
      {1 << 20, 4096, "Writing block 4095/4095"},
  };
  for (const auto& c : cases) {
    const TempDirectory dir;
    const auto image = imageOf(c.size);
    ScriptedBootloader bootloader;
    const TaskRun run = runTask(writeImage(dir, image), bootloader);
    ASSERT_EQ(run.error, "") << c.size;
    ASSERT_EQ(bootloader.requests.size(), c.blocks) << c.size;
    std::vector<std::byte> stored;
    for (std::size_t i = 0; i < c.blocks; ++i) {
      const Request& r = bootloader.requests[i];
      EXPECT_TRUE(r.allPresent && r.stay) << c.size << " block " << i;
      EXPECT_EQ(r.destination, 5);
      EXPECT_EQ(r.sequence, i);
      EXPECT_EQ(r.offset, 256 * i);
      // Full blocks except perhaps the last: for 1000 bytes, block 3 starts at 768 and carries
      // 232.
      EXPECT_EQ(r.length, std::min<std::size_t>(256, c.size - 256 * i));
      EXPECT_EQ(r.data.size(), r.length);
      EXPECT_EQ(r.partition, 1);
      EXPECT_EQ(r.last, i + 1 == c.blocks) << c.size << " block " << i;
      stored.insert(stored.end(), r.data.begin(), r.data.end());
    }
    EXPECT_EQ(stored, image) << c.size;
    EXPECT_EQ(run.messages.front(), "Opening File");
    // Third from the end, because the closing and success texts follow the last block's text.
    EXPECT_EQ(run.messages[run.messages.size() - 3], c.lastText) << c.size;
    EXPECT_EQ(lastTwo(run), (std::vector<std::string>{"Closing connection with device", "Successfully finished task"}));
    EXPECT_EQ(bootloader.connects, 1);
    EXPECT_EQ(bootloader.closes, 1);
    // Each exchange has its own deadline, the format's 120 s and every
    // block's 30 s, and its reply is read in slices of the 5 s notice.
    ASSERT_EQ(bootloader.deadlinesLeft.size(), 2 * c.blocks);
    EXPECT_LE(bootloader.deadlinesLeft[0], 120000ms);
    EXPECT_GT(bootloader.deadlinesLeft[0], 119000ms);
    EXPECT_LE(bootloader.deadlinesLeft[1], 5000ms);
    EXPECT_GT(bootloader.deadlinesLeft[1], 4000ms);
    if (c.blocks > 1) {
      EXPECT_LE(bootloader.deadlinesLeft[2], 30000ms);
      EXPECT_GT(bootloader.deadlinesLeft[2], 29000ms);
    }
  }
}

TEST(WriteTaskTest, EveryFaultOfTheBootloaderEndsTheTaskAtItsBlock) {
  // Gives the fault at block k and a plain OK elsewhere. Both values are captured by copy, because
  // the returned function is kept in the table long after this call has ended.
  const auto atBlock = [](std::size_t k, Answer answer) {
    return [k, answer](std::size_t i, const Request&) { return i == k ? answer : reply(); };
  };
  // The request count is the faulty block's index plus one: that block was sent, and nothing may
  // follow it. An error at block 2 therefore means three requests.
  const struct {
    const char* name;
    std::function<Answer(std::size_t, const Request&)> answer;
    std::string error;
    std::size_t requests;
  } cases[] = {
      {"error", atBlock(2, reply(Status::ERROR.getNumber(), "x")), "Write request failed. Status: ERROR. Debug: x.", 3},
      {"out of range", atBlock(1, reply(Status::OUT_OF_RANGE.getNumber())),
       "Write request failed. Status: OUT_OF_RANGE. Debug: .", 2},
      {"silence", atBlock(1, {Answer::Silence, {}}), "No reply within 30000 ms to \"Writing block 1/3\"", 2},
      {"silent format", atBlock(0, {Answer::Silence, {}}),
       "No reply within 120000 ms to \"Formatting target partition\"", 1},
      {"hang up before the reply", atBlock(2, {Answer::HangUp, {}}), "Failed to read delimiter", 3},
      {"hang up inside the reply", atBlock(1, {Answer::HangUp, bytes({0x00, 0x05, 0x92})}),
       "Failed to read full payload", 2},
      // Refused from its length bytes: the payload is never waited for.
      {"reply beyond the buffer", atBlock(0, {Answer::Silence, bytes({0x06, 0x40})}),
       "Destination buffer is too small to hold payload", 1},
      {"another block's reply", atBlock(1, reply(Status::OK.getNumber(), "", 2)), "Write reply names block 2, not 1",
       2},
      // Numbers without a constant, which the message drops, read from the
      // frame: a newer bootloader's failure code is a failure.
      {"status 3", atBlock(1, {Answer::Bytes, bytes({0x00, 0x07, 0x92, 0x03, 0x04, 0x12, 0x02, 0x50, 0x03})}),
       "Write request failed. Status: null. Debug: .", 2},
      {"status 77 after OK",
       atBlock(2, {Answer::Bytes, bytes({0x00, 0x09, 0x92, 0x03, 0x06, 0x12, 0x04, 0x50, 0x00, 0x50, 0x4D})}),
       "Write request failed. Status: null. Debug: .", 3},
      {"status 77 in a second bootloader part",
       atBlock(0, {Answer::Bytes, bytes({0x00, 0x0E, 0x92, 0x03, 0x04, 0x12, 0x02, 0x50, 0x00, 0x92, 0x03, 0x04, 0x12,
                                         0x02, 0x50, 0x4D})}),
       "Write request failed. Status: null. Debug: .", 1},
      {"a negative status", atBlock(1, reply(-5, "old")), "Write request failed. Status: null. Debug: old.", 2},
      // The bootloader's text shows its control characters, so it can
      // neither act on the terminal nor forge a line.
      {"debug text with controls",
       atBlock(1, reply(Status::ERROR.getNumber(), "\x1b[2J\r\nWriteTask 0 message: ok\x7f")),
       "Write request failed. Status: ERROR. Debug: \\e[2J\\r\\nWriteTask 0 message: ok\\x7f.", 2},
  };
  for (const auto& c : cases) {
    const TempDirectory dir;
    ScriptedBootloader bootloader;
    bootloader.answer = c.answer;
    const TaskRun run = runTask(writeImage(dir, imageOf(1000)), bootloader);
    EXPECT_EQ(run.error, c.error) << c.name;
    EXPECT_EQ(bootloader.requests.size(), c.requests) << c.name;
    // The failure text is published as well as thrown, and the closing text comes after it, with
    // no success text.
    EXPECT_EQ(lastTwo(run), (std::vector<std::string>{c.error, "Closing connection with device"})) << c.name;
    EXPECT_EQ(bootloader.closes, 1) << c.name;
  }
}

// The announcements of one exchange's wait, as the reports carry them.
std::string announced(const std::string& text, std::initializer_list<int> seconds, int limit) {
  std::string lines;
  for (const int s : seconds) {
    lines += "No reply yet to \"" + text + "\" after " + std::to_string(s * 1000) + " ms; waiting up to " +
             std::to_string(limit * 1000) + " ms\n";
  }
  return lines;
}

// Every multiple of 5 s below the limit of 120 s; at 120 s the wait ends with the error and not
// with another notice. At namespace scope the array behind the initializer_list lasts for the
// whole program, so it can be passed around by value.
std::initializer_list<int> kFormatNotices = {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60,
                                             65, 70, 75, 80, 85, 90, 95, 100, 105, 110, 115};

TEST(WriteTaskTest, ALateReplyIsAwaitedUpToItsLimitAndEveryFiveSecondsAnnounced) {
  // Each delay keeps at least one second from the nearest slice end or limit, for example 119 s
  // against 120 s. The few moments between the task's clock reading and the script's therefore
  // cannot change the outcome.
  const struct {
    const char* name;
    std::size_t block;
    std::chrono::milliseconds after;
    std::string error;  // empty: the image is written
    std::string reports;
  } cases[] = {
      {"format after 8 s", 0, 8000ms, "", announced("Formatting target partition", {5}, 120)},
      {"format after 119 s", 0, 119000ms, "", announced("Formatting target partition", kFormatNotices, 120)},
      {"format after 121 s", 0, 121000ms, "No reply within 120000 ms to \"Formatting target partition\"",
       announced("Formatting target partition", kFormatNotices, 120)},
      {"block after 29 s", 2, 29000ms, "", announced("Writing block 2/3", {5, 10, 15, 20, 25}, 30)},
      {"block after 31 s", 2, 31000ms, "No reply within 30000 ms to \"Writing block 2/3\"",
       announced("Writing block 2/3", {5, 10, 15, 20, 25}, 30)},
      {"block at once", 1, 0ms, "", ""},
  };
  for (const auto& c : cases) {
    vaxo::testing::CapturedReports reports;
    const TempDirectory dir;
    ScriptedBootloader bootloader;
    const std::size_t block = c.block;
    const std::chrono::milliseconds after = c.after;
    bootloader.answer = [block, after](std::size_t i, const Request&) {
      if (i != block) return reply();
      Answer late = reply();
      late.kind = Answer::Late;
      late.after = after;
      return late;
    };
    const TaskRun run = runTask(writeImage(dir, imageOf(1000)), bootloader);
    EXPECT_EQ(run.error, c.error) << c.name;
    // An image of 1000 bytes takes four requests; if the wait fails, the block that was waited for
    // is the last one sent.
    EXPECT_EQ(bootloader.requests.size(), c.error.empty() ? 4u : block + 1) << c.name;
    // The announcements are expected in err alone, and the whole text is compared, so an extra or
    // missing notice fails the case.
    EXPECT_EQ(reports.err(), c.reports) << c.name;
    EXPECT_EQ(reports.out(), "") << c.name;
    // The announcements are no status texts.
    for (const std::string& message : run.messages) EXPECT_EQ(message.find("No reply yet"), std::string::npos);
  }
}

TEST(WriteTaskTest, RepliesWithoutAStatusOtherThanOkAreAccepted) {
  const struct {
    const char* name;
    Answer answer;
  } cases[] = {
      {"no status", reply(std::nullopt)},
      {"no bootloader part", {Answer::Bytes, bytes({0x00, 0x00})}},
      // The last status counts, as in a parse: OK after a number without a constant.
      {"OK after status 77",
       {Answer::Bytes, bytes({0x00, 0x09, 0x92, 0x03, 0x06, 0x12, 0x04, 0x50, 0x4D, 0x50, 0x00})}},
      {"status 77 in another field", {Answer::Bytes, bytes({0x00, 0x07, 0x92, 0x03, 0x04, 0x1A, 0x02, 0x50, 0x4D})}},
      {"its own sequence number", reply(Status::OK.getNumber(), "", 0)},
  };
  for (const auto& c : cases) {
    const TempDirectory dir;
    ScriptedBootloader bootloader;
    const Answer answer = c.answer;
    // Only block 0 gets the reply under test. The others name their own sequence number, which
    // also shows that a matching number is accepted on later blocks.
    bootloader.answer = [&](std::size_t i, const Request&) {
      return i == 0 ? answer : reply(Status::OK.getNumber(), "", static_cast<std::uint32_t>(i));
    };
    const TaskRun run = runTask(writeImage(dir, imageOf(600)), bootloader);
    EXPECT_EQ(run.error, "") << c.name;
    // 600 bytes are two full blocks and one of 88.
    EXPECT_EQ(bootloader.requests.size(), 3u) << c.name;
  }
}

TEST(WriteTaskTest, UnusableInputNeverReachesTheBootloader) {
  const TempDirectory dir;
  // The table creates its files while it is built, so the directory has to be declared before it.
  // The sparse file measures 4294967296 bytes, one more than a 32-bit offset or length can
  // express.
  const struct {
    const char* name;
    std::optional<std::filesystem::path> file;
    std::string error;
  } cases[] = {
      {"none", std::nullopt, "Invalid file: null"},
      {"a folder", dir.path(), "Invalid file: " + dir.path().string()},
      {"missing", dir.file("missing.bin"), "Invalid file: " + dir.file("missing.bin").string()},
      {"empty", writeImage(dir, {}, "empty.bin"), "The firmware image is empty: " + dir.file("empty.bin").string()},
      // Sparse: no 4 GiB are written, yet the file measures 2^32 bytes.
      {"2^32 bytes", sparseImage(dir, 1ULL << 32), "The firmware image is too large: 4294967296 bytes, at most 4294967295"},
  };
  for (const auto& c : cases) {
    ScriptedBootloader bootloader;
    bl::ModuleTask::Options options;
    options.connector = &bootloader;
    options.echo = false;
    WriteTask task(kBootloader, c.file, options);
    std::vector<std::string> messages;
    task.addMessageListener([&](std::string_view text) { messages.emplace_back(text); });
    try {
      task.call();
      // Reached only if call() returned. Any exception other than IllegalArgumentError passes the
      // catch below and fails the test too.
      ADD_FAILURE() << c.name << " succeeded";
    } catch (const vaxo::util::IllegalArgumentError& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.name;
    }
    // The file is judged before any connection is attempted, although the closing text is
    // published all the same.
    EXPECT_EQ(bootloader.connects, 0) << c.name;
    EXPECT_EQ(messages, (std::vector<std::string>{"Opening File", c.error, "Closing connection with device"}))
        << c.name;
  }
}

TEST(WriteTaskTest, AnImageThatShrinksWhileItIsWrittenFails) {
  const TempDirectory dir;
  const auto path = writeImage(dir, imageOf(1000));
  ScriptedBootloader bootloader;
  bootloader.afterRequest = [&](std::size_t i) {
    // Block 2 would cover bytes 512 to 767, but after the cut only 88 of its 256 bytes remain. The
    // task must fail there and not send a short block, hence two requests.
    if (i == 1) std::filesystem::resize_file(path, 600);
  };
  const TaskRun run = runTask(path, bootloader);
  EXPECT_EQ(run.error, "Could not read firmware source");
  EXPECT_EQ(bootloader.requests.size(), 2u);
  EXPECT_EQ(lastTwo(run), (std::vector<std::string>{"Could not read firmware source", "Closing connection with device"}));
}

// A file changed between the blocks: whatever the change, the blocks may
// be of two images, and the task fails once the last is acknowledged.
TEST(WriteTaskTest, AnImageChangedWhileItIsWrittenFailsAfterItsLastBlock) {
  namespace fs = std::filesystem;
  // Opening with both in and out keeps the file and its length, so writing 1000 bytes replaces the
  // content in place and writing one byte touches only the first. That byte was 0 in the image and
  // becomes 0x5A, in a block already sent by then. With app the bytes go to the end instead.
  const auto rewrite = [](const fs::path& path, std::ios::openmode mode, std::size_t size) {
    std::vector<std::byte> other(size, std::byte{0x5A});
    std::fstream(path, std::ios::binary | std::ios::in | std::ios::out | mode)
        .write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
  };
  const struct {
    const char* name;
    std::function<void(const fs::path&)> change;
  } cases[] = {
      // The same size, within the same second: only the times tell.
      {"rewritten in place", [&](const fs::path& p) { rewrite(p, {}, 1000); }},
      {"one byte rewritten", [&](const fs::path& p) { rewrite(p, {}, 1); }},
      {"grown", [&](const fs::path& p) { rewrite(p, std::ios::app, 10); }},
      {"replaced", [](const fs::path& p) {
         const fs::path other = p.string() + ".new";
         // The new file is written and closed under another name first; the rename then puts it in
         // place in one step, with the same size as the old one.
         std::ofstream(other, std::ios::binary) << std::string(1000, 'x');
         fs::rename(other, p);
       }},
      {"removed", [](const fs::path& p) { fs::remove(p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDirectory dir;
    const auto path = writeImage(dir, imageOf(1000), "app\x1b[2J.bin");
    ScriptedBootloader bootloader;
    bootloader.afterRequest = [&](std::size_t i) {
      // The change falls after the second of four blocks, so blocks are sent both before and after
      // it.
      if (i == 1) c.change(path);
    };
    const TaskRun run = runTask(path, bootloader);
    // The name contains an escape character, which the error must show as visible text.
    const std::string text = "Image file " + (dir.path() / "app\\e[2J.bin").string() +
                             " changed while it was sent: the module was not booted";
    EXPECT_EQ(run.error, text);
    // All four blocks go out even when the file was removed, since on POSIX an open file stays
    // readable after its name is gone.
    EXPECT_EQ(bootloader.requests.size(), 4u);
    EXPECT_EQ(lastTwo(run), (std::vector<std::string>{text, "Closing connection with device"}));
  }
  // Left alone, the same file goes through.
  const TempDirectory dir;
  const auto path = writeImage(dir, imageOf(1000));
  ScriptedBootloader bootloader;
  EXPECT_EQ(runTask(path, bootloader).error, "");
  EXPECT_EQ(bootloader.requests.size(), 4u);
}

TEST(WriteTaskTest, ARefusedConnectionFailsBeforeAnyBlock) {
  const TempDirectory dir;
  ScriptedBootloader bootloader;
  bootloader.refuse = true;
  const TaskRun run = runTask(writeImage(dir, imageOf(10)), bootloader);
  // The connector's own text reaches the caller unchanged; the number after the semicolon is the
  // sub-address.
  EXPECT_EQ(run.error, "Failed to connect to /127.0.0.1:16671;5: Connection refused");
  EXPECT_TRUE(bootloader.requests.empty());
}

// A task that publishes what the test says.
class Publisher final : public bl::ModuleTask {
 public:
  // quiet() is static because it runs before the base class is constructed, when no member
  // function of this object may be used yet.
  Publisher() : ModuleTask("Publisher", kBootloader, std::nullopt, quiet()) {}
  void publish(std::string_view text) { updateMessage(text); }

 private:
  static Options quiet() {
    Options options;
    options.echo = false;
    return options;
  }
  // Nothing to run: the tests only publish texts and never start this task.
  void execute() override {}
};

TEST(ModuleTaskTest, ARepeatedTextIsPublishedOnce) {
  Publisher task;
  std::vector<std::string> seen;
  task.addMessageListener([&](std::string_view text) { seen.emplace_back(text); });
  task.addMessageListener([&](std::string_view text) { seen.emplace_back("second " + std::string(text)); });
  // Only the text published last is compared, so A is published again after B, while the second A
  // and the second empty text are dropped. The first empty text counts as a new one. Four texts
  // remain, each reaching both listeners in the order they were added.
  for (const char* text : {"A", "A", "B", "A", "", ""}) task.publish(text);
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "second A", "B", "second B", "A", "second A", "", "second "}));
  EXPECT_EQ(task.getLastMessage(), "");
}

TEST(ModuleTaskTest, TasksAreNumberedInTheOrderTheyAreMade) {
  const Publisher first;
  const Publisher second;
  // Only the difference is checked, because other tests in the same process may have made tasks
  // before.
  EXPECT_EQ(second.getTaskNumber(), first.getTaskNumber() + 1);
}

// ---- over real sockets ----

class Listener {
 public:
  // Binds to port 0, which lets the kernel pick a free port, and reads the choice back with
  // getsockname. Since it already listens when the constructor returns, a client can connect
  // before anyone has called accept().
  explicit Listener(int backlog = 4) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7F000001);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    EXPECT_EQ(::listen(fd_, backlog), 0);
    socklen_t length = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
  }
  ~Listener() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  std::uint16_t port() const { return port_; }
  // Blocks until a client connects; the caller owns the returned descriptor and has to close it.
  int accept() { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }
  DeviceAddress address() const { return {{vaxo::util::IpAddress::v4(0x7F000001), port_}, 0}; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

TEST(TcpConnectorTest, ASilentBootloaderFailsAtItsDeadlineNamingTheBlock) {
  const TempDirectory dir;
  Listener listener;
  int peer = -1;
  std::thread server([&] { peer = listener.accept(); });
  bl::ModuleTask::Options options;
  options.echo = false;
  // Shorter than the first notice at 5 s, so the wait ends without one and the test stays quick.
  options.formatReplyTimeout = 200ms;
  WriteTask task(listener.address(), writeImage(dir, imageOf(300)), options);
  const auto started = bl::Clock::now();
  try {
    task.call();
    ADD_FAILURE() << "a silent bootloader was taken for an answer";
  } catch (const bl::TimeoutError& e) {
    EXPECT_EQ(std::string(e.what()), "No reply within 200 ms to \"Formatting target partition\"");
  }
  const auto took = bl::Clock::now() - started;
  EXPECT_GE(took, 200ms);
  EXPECT_LT(took, 3s);
  // The join comes before peer is used: the thread writes that variable, and only after the join
  // is reading it free of a race.
  server.join();
  // The task closed its end: the peer reads the one frame, then the end.
  std::vector<std::byte> buffer(2000);
  std::size_t total = 0;
  for (;;) {
    const ssize_t n = ::recv(peer, buffer.data() + total, buffer.size() - total, 0);
    if (n <= 0) {
      // 0 means an orderly end; -1 would mean a reset or another failure.
      EXPECT_EQ(n, 0);
      break;
    }
    total += static_cast<std::size_t>(n);
  }
  // The first two bytes are the payload length, high byte first. With 0x01 and 0x10 that would be
  // 272, so 274 bytes in all; anything more would mean that a second frame was sent.
  EXPECT_EQ(total, 2u + ((static_cast<std::size_t>(buffer[0]) << 8) | static_cast<std::size_t>(buffer[1])));
  ::close(peer);
}

// A bootloader on 127.0.0.1 that takes 8 s to format: the writer waits
// for it, says so once after 5 s, and writes the rest.
TEST(TcpConnectorTest, AFormatAnsweredAfterEightSecondsIsAwaited) {
  vaxo::testing::CapturedReports reports;
  const TempDirectory dir;
  Listener listener;
  std::size_t frames = 0;
  std::thread server([&] {
    const int peer = listener.accept();
    std::vector<std::byte> frame(1500);
    // Carries no sequence number, so the same bytes can answer every block.
    const std::vector<std::byte> ok = reply().bytes;
    for (;;) {
      std::size_t have = 0;
      // Starts with the two length bytes and grows to the whole frame once they are in. Each recv
      // asks for no more than is missing, so it cannot take bytes of the next frame.
      std::size_t need = 2;
      while (have < need) {
        const ssize_t n = ::recv(peer, frame.data() + have, need - have, 0);
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
        if (have == 2) need = 2 + ((static_cast<std::size_t>(frame[0]) << 8) | static_cast<std::size_t>(frame[1]));
      }
      // An incomplete frame means that the task has closed its end, which is how this loop stops.
      if (have < need) break;
      if (frames++ == 0) std::this_thread::sleep_for(8s);
      (void)::send(peer, ok.data(), ok.size(), MSG_NOSIGNAL);
    }
    ::close(peer);
  });
  bl::ModuleTask::Options options;
  options.echo = false;
  WriteTask task(listener.address(), writeImage(dir, imageOf(600)), options);
  const auto started = bl::Clock::now();
  EXPECT_TRUE(task.call());
  EXPECT_GE(bl::Clock::now() - started, 8s);
  // Returns once the server has seen the connection close; frames is written by that thread and
  // may be read only after this.
  server.join();
  EXPECT_EQ(frames, 3u);
  // One announcement at 5 s; a machine that delays the reply by 2 s more
  // sees the one of 10 s too.
  const std::string err = reports.err();
  const std::string five = announced("Formatting target partition", {5}, 120);
  EXPECT_TRUE(err == five || err == announced("Formatting target partition", {5, 10}, 120)) << err;
}

TEST(TcpConnectorTest, APeerThatClosesMidImageIsAnErrorNotASignal) {
  const TempDirectory dir;
  Listener listener;
  std::thread server([&] {
    const int peer = listener.accept();
    std::vector<std::byte> buffer(4096);
    (void)::recv(peer, buffer.data(), buffer.size(), 0);
    // A reset instead of an orderly close, so the next write meets EPIPE.
    linger hard{1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(peer);
  });
  bl::ModuleTask::Options options;
  options.echo = false;
  // 100000 bytes make 391 blocks, so the image is far from done when the peer leaves. An unhandled
  // SIGPIPE would end the whole test process instead of failing this one case.
  WriteTask task(listener.address(), writeImage(dir, imageOf(100000)), options);
  EXPECT_THROW(task.call(), vaxo::util::IoError);
  server.join();
}

TEST(TcpConnectorTest, AConnectThatIsNeverAcceptedEndsAtItsTimeout) {
  // A listener whose queue is full leaves a new connect unanswered.
  Listener listener(0);
  bl::TcpConnector connector;
  std::vector<std::unique_ptr<bl::BootloaderConnection>> queued;
  const auto started = bl::Clock::now();
  bool timedOut = false;
  // How many connects the kernel completes before a queue counts as full need not equal the
  // backlog, so up to eight are tried and the loop ends at the first timeout. Even eight waits of
  // 300 ms would stay well below the 5 s allowed.
  for (int i = 0; i < 8 && !timedOut; ++i) {
    try {
      queued.push_back(connector.connect(listener.address(), 300ms));
    } catch (const bl::TimeoutError& e) {
      timedOut = true;
      EXPECT_NE(std::string(e.what()).find("Timed out after 300 ms connecting to /127.0.0.1:"), std::string::npos)
          << e.what();
    }
  }
  EXPECT_TRUE(timedOut) << "every connect was taken";
  EXPECT_LT(bl::Clock::now() - started, 5s);
}

TEST(TcpConnectorTest, ARefusedPortIsAnIoError) {
  std::uint16_t port = 0;
  {
    Listener closed;
    // Noted inside the block, whose end closes the listener; the connect below then goes to a port
    // that has just been given up.
    port = closed.port();
  }
  bl::TcpConnector connector;
  try {
    connector.connect({{vaxo::util::IpAddress::v4(0x7F000001), port}, 0}, 1000ms);
    ADD_FAILURE() << "connected to a closed port";
  } catch (const vaxo::util::IoError& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to connect to /127.0.0.1:" + std::to_string(port) + ";0: Connection refused");
  }
}

}  // namespace
