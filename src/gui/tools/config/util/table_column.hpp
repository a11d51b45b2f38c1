#pragma once
// A named column of a console table over rows of type T: its header text
// and, for each row, a value whose text fills the cell. The value is
// anything with a text form (CellValue); the cell text is:
//
//   absent value             -> "" (an empty cell, not the table's "N/A")
//   IP or device address     -> its text without one leading "/"
//   text, number, other      -> its text form unchanged (the %s text of
//                               formatPrintf; enumerations name theirs
//                               with a free toString)
//
// Columns made by column() hold their header and value function only,
// never change and may be shared between threads; a value function brings
// its own locking where its rows are shared.
//
//   auto name = TableColumn<Device>::column("Name", [](const Device& d) { return d.name(); });

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "gui/tools/config/util/printf_format.hpp"
#include "util/ip_address.hpp"

namespace vaxo::core::ipc::network {
class DeviceAddress;
}

namespace vaxo::gui::tools::config::util {

// Value types whose text form begins with a "/" that a cell leaves out.
template <class V>
inline constexpr bool kIsAddressValue = false;
template <>
inline constexpr bool kIsAddressValue<vaxo::util::IpAddress> = true;
template <>
inline constexpr bool kIsAddressValue<core::ipc::network::DeviceAddress> = true;

// One cell's value, reduced to its text form; may be absent.
class CellValue {
 public:
  CellValue() = default;
  CellValue(std::nullopt_t) {}
  template <class V>
    requires(!std::same_as<std::remove_cvref_t<V>, CellValue>)
  CellValue(const V& value) : text_(FormatArgument::textOf(value)), address_(kIsAddressValue<V>) {}
  template <class V>
  CellValue(const std::optional<V>& value) {
    if (value) *this = CellValue(*value);
  }
  CellValue(const char* text) {
    if (text != nullptr) text_ = text;
  }

  bool isPresent() const { return text_.has_value(); }
  bool isAddress() const { return address_; }
  // The value's text form, or empty when absent.
  const std::optional<std::string>& text() const { return text_; }

  // The text of the cell (see the rules above).
  std::string cellText() const {
    if (!text_) return {};
    if (address_ && !text_->empty() && text_->front() == '/') return text_->substr(1);
    return *text_;
  }

 private:
  std::optional<std::string> text_;  // absent: an empty cell
  bool address_ = false;             // drop one leading "/"
};

template <class T>
class TableColumn {
 public:
  virtual ~TableColumn() = default;

  // The header text, without markup.
  virtual std::string getName() const = 0;
  // The value of this column for the row.
  virtual CellValue getValue(const T& row) const = 0;

  std::string getStringValue(const T& row) const { return getValue(row).cellText(); }

  // A column of the given header over the value function (row -> value).
  template <class F>
  static std::shared_ptr<const TableColumn> column(std::string name, F valueFunction);
};

namespace detail {

template <class T, class F>
class FunctionColumn final : public TableColumn<T> {
 public:
  FunctionColumn(std::string name, F valueFunction) : name_(std::move(name)), valueFunction_(std::move(valueFunction)) {}

  std::string getName() const override { return name_; }
  CellValue getValue(const T& row) const override { return CellValue(valueFunction_(row)); }

 private:
  std::string name_;  // the header text
  F valueFunction_;   // row -> value
};

}  // namespace detail

template <class T>
template <class F>
std::shared_ptr<const TableColumn<T>> TableColumn<T>::column(std::string name, F valueFunction) {
  return std::make_shared<const detail::FunctionColumn<T, F>>(std::move(name), std::move(valueFunction));
}

}  // namespace vaxo::gui::tools::config::util
