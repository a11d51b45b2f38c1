#pragma once
// The small tools every emitter shares: the printer with its variables, the
// error a schema outside the pattern raises, and the spelling of tags, casts
// and hexadecimal constants in the generated text. One place, so that every
// emitter writes a tag or a mask the same way.

#include <google/protobuf/io/printer.h>
#include <google/protobuf/io/zero_copy_stream.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace vaxo::tools::protoc_gen {

namespace pb = google::protobuf;

// A schema that the pattern cannot express; reported to protoc as the error.
// Thrown from wherever the model or an emitter finds the problem, so that no
// emitter has to pass an error back through its callers; Generate catches it
// and hands its text to protoc.
class SchemaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The variables of one Print: name to replacement text.
using Vars = std::map<std::string, std::string>;

// base with extra's entries added, extra's winning.
Vars with(const Vars& base, const Vars& extra);

// Printer with a set of variables that every Print sees. The emitters hand
// it text with $name$ placeholders; the indentation set by indent() and
// outdent() applies to every line start, so a block of text can be written
// in pieces without changing what comes out.
class Writer {
 public:
  explicit Writer(pb::io::ZeroCopyOutputStream* output) : printer_(output, '$') {}
  void operator()(const char* text) { printer_.Print(vars_, text); }
  void operator()(const Vars& extra, const char* text) {
    Vars all = vars_;
    for (const auto& [key, value] : extra) all[key] = value;
    printer_.Print(all, text);
  }
  void set(const std::string& key, std::string value) { vars_[key] = std::move(value); }
  void indent() { printer_.Indent(); }
  void outdent() { printer_.Outdent(); }

 private:
  pb::io::Printer printer_;
  Vars vars_;
};

std::uint32_t makeTag(int number, int wireType);
// Bytes of the varint of value.
int varintSize(std::uint32_t value);
// "0x" and value in at least `digits` upper-case hexadecimal digits.
std::string hex(std::uint32_t value, int digits);
// The tag written as raw bytes: one byte, or the two bytes as one
// little-endian 16-bit store, or (field numbers above 2047) as a varint.
std::string writeTagStatement(std::uint32_t tag);
// expression converted from C++ type `from` to `to`; unchanged when either is
// missing or both are the same.
std::string cast(const std::string& expression, const char* from, const char* to);

}  // namespace vaxo::tools::protoc_gen
