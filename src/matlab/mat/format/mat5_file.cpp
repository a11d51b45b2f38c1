/*
 * Builds and checks the descriptive text of a MAT file and writes the fixed header that starts
 * with it. A description is either generated from the platform and the local time or supplied by
 * the caller, and must begin with the MATLAB 5.0 identifier. writeFileHeader() repeats that check
 * before its first write, then emits text, subsystem offset, version and endian indicator in that
 * order. Comparison, hashing and printing also take in the entries, which addArray() appends.
 */
#include "matlab/mat/format/mat5_file.hpp"

#include <sys/utsname.h>

#include <ctime>
#include <functional>
#include <vector>

#include "matlab/mat/format/mat5_format.hpp"
#include "matlab/mat/types/string_helper.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"

namespace vaxo::matlab::mat::format {

using vaxo::util::IllegalArgumentError;

namespace {

constexpr std::string_view kMat5 = "MATLAB 5.0 MAT-file";

// Falls back to "Linux" when uname fails, so a description can always be built.
std::string osName() {
  utsname name{};
  if (::uname(&name) != 0) return "Linux";
  return name.sysname;
}

// "Thu Dec 19 14:38:05 UTC 2024" in English, whatever the locale.
std::string localDateText() {
  // Spelled out here because strftime's own day and month names follow the current locale. tm_wday
  // counts from 0 = Sunday and tm_mon from 0 = January.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char zone[32] = "GMT";
  // strftime returns 0 when the zone is empty or does not fit, and the buffer may then hold
  // anything, so it is filled again.
  if (std::strftime(zone, sizeof zone, "%Z", &local) == 0 || zone[0] == '\0') std::snprintf(zone, sizeof zone, "GMT");
  char text[96];
  std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %s %d", kDays[local.tm_wday % 7],
                kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, zone,
                local.tm_year + 1900);
  return text;
}

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// Needs no identifier check, as the text starts with kMat5 by construction.
Mat5File::Mat5File() : description_(std::string(kMat5) + getDefaultDescription()) {}

// The check reads the member because the parameter has already been moved from.
Mat5File::Mat5File(std::string description) : description_(std::move(description)) {
  checkMat5Identifier(description_);
}

std::string Mat5File::getDefaultDescription() {
  return ", Platform: " + osName() + ", Created on: " + localDateText();
}

// The order of the tests matters: a 7.3 description also starts with "MATLAB", so it must be
// tested before the general case to get its own message.
void Mat5File::checkMat5Identifier(const std::string& description) {
  if (startsWith(description, kMat5)) return;
  if (startsWith(description, "MATLAB 7.3 MAT-file")) {
    throw IllegalArgumentError(
        "This file was saved using the unsupported MATLAB 7.3 MAT-file version ('-v7.3' flag). Only files saved with "
        "the '-v7' version flag can be loaded.");
  }
  if (startsWith(description, "MATLAB")) {
    throw IllegalArgumentError(
        "This file was saved using an unknown MAT-file format. Only files saved with the '-v7' version flag can be "
        "loaded.");
  }
  throw IllegalArgumentError("The input is not a valid MATLAB 5.0 MAT-file.");
}

Mat5File& Mat5File::addArray(std::string name, bool isGlobal, std::shared_ptr<types::Array> array) {
  addEntry(Entry{std::move(name), isGlobal, std::move(array)});
  return *this;
}

void Mat5File::writeFileHeader(types::Sink& sink) const {
  checkMat5Identifier(description_);
  std::vector<std::byte> bytes(description_.size());
  for (std::size_t i = 0; i < description_.size(); ++i) {
    const auto c = static_cast<unsigned char>(description_[i]);
    bytes[i] = static_cast<std::byte>(c < 128 ? c : '?');
  }
  const auto size = static_cast<std::size_t>(kDescriptionSize);
  // The text always fills 116 bytes: 100 characters are followed by 16 zeros, while of 120
  // characters the last 4 are dropped with a warning, not an error.
  sink.writeBytes(bytes, 0, std::min(bytes.size(), size));
  if (bytes.size() < size) {
    const std::vector<std::byte> zeros(size - bytes.size());
    sink.writeBytes(zeros);
  } else if (bytes.size() > size) {
    vaxo::util::report::err("Warning: Description is " + std::to_string(bytes.size() - size) +
                            " bytes too long and will be concatenated.\n");
  }
  // 8 + 2 + 2 bytes after the 116 of text complete the 128-byte header.
  sink.writeLong(subsysOffset_);
  sink.writeShort(kVersion);
  sink.writeShort(kEndianIndicator);
}

bool Mat5File::equals(const types::MatFile& other) const {
  const auto* that = dynamic_cast<const Mat5File*>(&other);
  if (that == nullptr) return false;
  if (description_ != that->description_ || byteOrder_ != that->byteOrder_ || version_ != that->version_ ||
      entries_.size() != that->entries_.size()) {
    return false;
  }
  // Entries are compared pairwise by position, so the same variables added in another order make
  // the files unequal.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].equals(that->entries_[i])) return false;
  }
  return true;
}

std::int32_t Mat5File::hashCode() const {
  // Unsigned arithmetic wraps on overflow, where signed arithmetic would be undefined.
  std::uint32_t h = 1;
  h = 31 * h + static_cast<std::uint32_t>(std::hash<std::string>{}(description_));
  // Folds the upper half of the 64-bit offset into the lower before narrowing.
  h = 31 * h + static_cast<std::uint32_t>(subsysOffset_ ^ (subsysOffset_ >> 32));
  h = 31 * h + static_cast<std::uint32_t>(byteOrder_);
  h = 31 * h + static_cast<std::uint32_t>(version_);
  for (const Entry& entry : entries_) h = 31 * h + static_cast<std::uint32_t>(entry.hashCode());
  return static_cast<std::int32_t>(h);
}

std::string Mat5File::toString() const {
  return "Mat5File{description='" + description_ + "', subsysOffset=" + std::to_string(subsysOffset_) +
         ", byteOrder=" + std::string(util::orderName(byteOrder_)) + ", version=" + std::to_string(version_) + "}\n" +
         types::StringHelper::toString(entries_);
}

}  // namespace vaxo::matlab::mat::format
