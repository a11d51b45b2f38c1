#pragma once
// The model of one level-5 MAT file before it is written: the 116-byte
// header text and the root variables in the order they were added. It
// writes its own 128-byte header; the writer (Mat5Writer) writes the
// entries after it. close() releases the arrays. One thread at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "matlab/mat/types/mat_file.hpp"
#include "matlab/mat/types/sink.hpp"

namespace vaxo::matlab::mat::format {

class Mat5File final : public types::AbstractMatFile {
 public:
  // "MATLAB 5.0 MAT-file" + getDefaultDescription(), taken now.
  Mat5File();
  // IllegalArgumentError as checkMat5Identifier says.
  explicit Mat5File(std::string description);

  // ", Platform: <OS name>, Created on: <Thu Dec 19 14:38:05 UTC 2024>".
  static std::string getDefaultDescription();
  // The three refusals of descriptions that are not MATLAB 5.0 ones.
  static void checkMat5Identifier(const std::string& description);

  Mat5File& addArray(std::string name, bool isGlobal, std::shared_ptr<types::Array> array);
  void writeFileHeader(types::Sink& sink) const;

  const std::string& getDescription() const noexcept { return description_; }
  std::int64_t getSubsysOffset() const noexcept { return subsysOffset_; }
  util::ByteOrder getByteOrder() const noexcept { return byteOrder_; }
  std::int16_t getVersion() const noexcept { return version_; }

  bool equals(const types::MatFile& other) const override;
  std::int32_t hashCode() const override;
  std::string toString() const override;

 private:
  std::string description_;
  std::int64_t subsysOffset_ = 0;
  util::ByteOrder byteOrder_ = util::ByteOrder::LittleEndian;
  std::int16_t version_ = 1;
};

}  // namespace vaxo::matlab::mat::format
