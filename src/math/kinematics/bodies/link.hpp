#pragma once
// The five link types of the catalogue and their labels ("K4" for K4_8,
// "M27-M7" for M27_M7). A constexpr table (ordinal = index) of constants that
// compare by identity; immutable, shared by all threads.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vaxo::math::kinematics::bodies {

class Link {
 public:
  enum Ordinal : std::uint8_t { K4_8, M7, M27, M27_M7, W27 };
  static constexpr std::size_t kCount = 5;

  static const Link& of(Ordinal ordinal);
  static std::vector<const Link*> values();
  static const Link& valueOf(std::string_view name);

  std::string_view name() const { return name_; }
  int ordinal() const { return ordinal_; }
  std::string_view label() const { return label_; }

  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

 private:
  struct Table;
  constexpr Link(std::string_view name, std::uint8_t ordinal, std::string_view label)
      : name_(name), label_(label), ordinal_(ordinal) {}

  std::string_view name_;
  std::string_view label_;
  std::uint8_t ordinal_;
};

}  // namespace vaxo::math::kinematics::bodies
