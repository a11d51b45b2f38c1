#pragma once
// The adapters every XML format shares. The shared instances are constants,
// usable from any thread and at any time, so schemas borrow them:
//   XmlAdapters::STRING         text, unchanged both ways
//   XmlAdapters::INTEGER        int32: [+-]digits, whole text, in range; else
//                               NumberFormatError "For input string: \"<text>\""
//   XmlAdapters::BOOLEAN        true for "true" in any letter case, else false; never fails
//   XmlAdapters::STRING_VECTOR  whitespace-separated tokens, written with single spaces
//   XmlAdapters::NUMBER_VECTOR  whitespace-separated TextFormats numbers, any count
// The factories make the enumeration adapters, kept by the schema that
// declares them:
//   forEnum(values, toLabel)       one constant by its exact label; no label: absent
//   forEnumArray(values, toLabel)  one constant per token; an unknown token is the
//                                  XmlStreamError "Unknown enum label: <token>"
//   forProtoEnum(converter)        a protocol constant by its exact name; none: absent
// When two constants share a label, reading gives the later one.
// The number adapters that accept formulas (double, three-vector, rotation)
// live beside the formula evaluator, in core/io/xml/kinml.

#include "core/io/xml/util/attribute_adapter.hpp"
#include "core/io/xml/util/text_formats.hpp"
#include "core/io/xml/util/text_words.hpp"
#include "core/io/xml/util/whitespace_items.hpp"
#include "core/io/xml/util/x_schema_base.hpp"
#include "wirelet/proto_enum.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vaxo::core::io::xml::util {

class StringAdapter final : public XmlAdapter<std::string> {
 public:
  constexpr StringAdapter() noexcept = default;
  std::optional<std::string> marshal(const std::string& value) const override;
  std::optional<std::string> unmarshal(std::string_view text) const override;
};

class IntegerAdapter final : public XmlAdapter<std::int32_t> {
 public:
  constexpr IntegerAdapter() noexcept = default;
  std::optional<std::string> marshal(const std::int32_t& value) const override;
  std::optional<std::int32_t> unmarshal(std::string_view text) const override;
};

class BooleanAdapter final : public XmlAdapter<bool> {
 public:
  constexpr BooleanAdapter() noexcept = default;
  std::optional<std::string> marshal(const bool& value) const override;
  std::optional<bool> unmarshal(std::string_view text) const override;
};

class StringVectorAdapter final : public XmlAdapter<std::vector<std::string>> {
 public:
  constexpr StringVectorAdapter() noexcept = default;
  std::optional<std::string> marshal(const std::vector<std::string>& value) const override;
  std::optional<std::vector<std::string>> unmarshal(std::string_view text) const override;
};

class NumberVectorAdapter final : public XmlAdapter<std::vector<double>> {
 public:
  constexpr explicit NumberVectorAdapter(const StringVectorAdapter& strings) noexcept : strings_(&strings) {}
  std::optional<std::string> marshal(const std::vector<double>& value) const override;
  std::optional<std::vector<double>> unmarshal(std::string_view text) const override;

 private:
  const StringVectorAdapter* strings_;  // the shared one; kept for the join and split
};

// The labels of an enum's constants, a later constant taking a label an
// earlier one had. An enum has a handful, so a scan that compares lengths
// first finds one faster than a hash of the text would; where the text lets
// sixteen bytes be read from the token on, only the labels of its length
// are compared, as two words each.
template <typename E>
class LabelTable {
 public:
  template <typename ToLabel>
  LabelTable(const std::vector<E>& values, const ToLabel& toLabel) {
    for (E value : values) {
      std::string label = toLabel(value);
      const auto same = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == label; });
      if (same != entries_.end()) {
        same->second = value;
      } else {
        entries_.emplace_back(std::move(label), value);
      }
    }
    // The short labels by length, each as two words, zero after its bytes.
    for (std::size_t length = 0; length <= kWordLabel; ++length) {
      firstOfLength_[length] = static_cast<std::uint8_t>(words_.size());
      for (const auto& [label, value] : entries_) {
        if (label.size() != length || words_.size() == kMaxWordLabels) continue;
        char padded[kWordLabel] = {};
        std::memcpy(padded, label.data(), label.size());
        words_.push_back({loadTextWord(padded), loadTextWord(padded + 8), value});
      }
    }
    firstOfLength_[kWordLabel + 1] = static_cast<std::uint8_t>(words_.size());
    std::size_t shortLabels = 0;
    for (const auto& entry : entries_) {
      if (entry.first.size() <= kWordLabel) ++shortLabels;
    }
    complete_ = words_.size() == shortLabels;
  }
  const E* find(std::string_view text) const noexcept {
    for (const auto& [label, value] : entries_) {
      if (label.size() == text.size() && std::string_view(label) == text) return &value;
    }
    return nullptr;
  }
  // The same for a text whose bytes may be read up to limit.
  const E* find(std::string_view text, const char* limit) const noexcept {
    const std::size_t n = text.size();
    if (n > kWordLabel || limit - text.data() < static_cast<std::ptrdiff_t>(kWordLabel) || !complete_) {
      return find(text);
    }
    // The token's bytes, those past it zero, as the labels are kept.
    const auto keep = [](std::size_t bytes) {
      return bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
    };
    const std::uint64_t first = loadTextWord(text.data()) & keep(n);
    const std::uint64_t second = n > 8 ? loadTextWord(text.data() + 8) & keep(n - 8) : 0;
    for (std::size_t i = firstOfLength_[n]; i < firstOfLength_[n + 1]; ++i) {
      if (words_[i].first == first && words_[i].second == second) return &words_[i].value;
    }
    return nullptr;
  }

 private:
  static constexpr std::size_t kWordLabel = 16;       // the longest label kept as words
  static constexpr std::size_t kMaxWordLabels = 255;  // so an index fits a byte


  struct Words {
    std::uint64_t first;
    std::uint64_t second;
    E value;
  };
  std::vector<std::pair<std::string, E>> entries_;
  std::vector<Words> words_;                        // by length, then as declared
  std::uint8_t firstOfLength_[kWordLabel + 2] = {};  // where each length's labels start in words_
  bool complete_ = false;                           // every label up to kWordLabel bytes is in words_
};

template <typename E>
class EnumAdapter final : public XmlAdapter<E> {
 public:
  using ToLabel = std::function<std::string(E)>;
  EnumAdapter(const std::vector<E>& values, ToLabel toLabel) : toLabel_(std::move(toLabel)), labels_(values, toLabel_) {}
  std::optional<std::string> marshal(const E& value) const override { return toLabel_(value); }
  std::optional<E> unmarshal(std::string_view text) const override {
    const E* found = labels_.find(text);
    if (found == nullptr) return std::nullopt;
    return *found;
  }

 private:
  ToLabel toLabel_;
  LabelTable<E> labels_;
};

// The XmlStreamError "Unknown enum label: <token>".
[[noreturn]] void refuseEnumLabel(std::string_view token);

template <typename E>
class EnumArrayAdapter final : public XmlAdapter<std::vector<E>> {
 public:
  using ToLabel = std::function<std::string(E)>;
  EnumArrayAdapter(const std::vector<E>& values, ToLabel toLabel)
      : valueArray_(values), toLabel_(std::move(toLabel)), labels_(values, toLabel_) {}
  std::optional<std::string> marshal(const std::vector<E>& value) const override {
    std::vector<std::string> labels;
    labels.reserve(value.size());
    for (E constant : value) labels.push_back(toLabel_(constant));
    return StringVectorAdapter().marshal(labels);
  }
  std::optional<std::vector<E>> unmarshal(std::string_view text) const override;

 private:
  std::vector<E> valueArray_;
  ToLabel toLabel_;
  LabelTable<E> labels_;
};

class ProtoEnumAdapter final : public XmlAdapter<const wirelet::ProtoEnum*> {
 public:
  explicit ProtoEnumAdapter(const wirelet::EnumConverter& converter) noexcept : converter_(&converter) {}
  std::optional<std::string> marshal(const wirelet::ProtoEnum* const& value) const override;
  std::optional<const wirelet::ProtoEnum*> unmarshal(std::string_view text) const override;

 private:
  const wirelet::EnumConverter* converter_;  // a generated enum's converter, alive for the program
};

struct XmlAdapters {
  static const StringAdapter STRING;
  static const IntegerAdapter INTEGER;
  static const BooleanAdapter BOOLEAN;
  static const StringVectorAdapter STRING_VECTOR;
  static const NumberVectorAdapter NUMBER_VECTOR;

  template <typename E>
  static std::shared_ptr<const EnumAdapter<E>> forEnum(const std::vector<E>& values,
                                                       typename EnumAdapter<E>::ToLabel toLabel) {
    return std::make_shared<const EnumAdapter<E>>(values, std::move(toLabel));
  }
  template <typename E>
  static std::shared_ptr<const EnumArrayAdapter<E>> forEnumArray(const std::vector<E>& values,
                                                                 typename EnumArrayAdapter<E>::ToLabel toLabel) {
    return std::make_shared<const EnumArrayAdapter<E>>(values, std::move(toLabel));
  }
  static std::shared_ptr<const ProtoEnumAdapter> forProtoEnum(const wirelet::EnumConverter& converter) {
    return std::make_shared<const ProtoEnumAdapter>(converter);
  }
};

template <typename E>
std::optional<std::vector<E>> EnumArrayAdapter<E>::unmarshal(std::string_view text) const {
  std::vector<E> result;
  const WhitespaceItems runs(text);
  result.reserve(runs.count());
  const char* const limit = text.data() + text.size();
  runs.forEach([&](const char* first, const char* last) {
    const std::string_view run(first, static_cast<std::size_t>(last - first));
    // A run of printable bytes is its item; another is stripped first.
    if (static_cast<unsigned char>(*first) > 0x20 && static_cast<unsigned char>(last[-1]) > 0x20) {
      const E* found = labels_.find(run, limit);
      if (found == nullptr) refuseEnumLabel(run);
      result.push_back(*found);
      return;
    }
    TextFormats::forEachWhitespaceSeparatedValue(run, [&](std::string_view token) {
      const E* found = labels_.find(token, limit);
      if (found == nullptr) refuseEnumLabel(token);
      result.push_back(*found);
    });
  });
  return result;
}

}  // namespace vaxo::core::io::xml::util
