#pragma once
// The options and positional parameters of one command, each bound to a
// field of the command object (or of an option group it holds). The command
// declares them once, when the tree is built; the parser then writes parsed
// values straight into the fields, so a field's initial value is its
// default. The fields must outlive the tree (members of the command object
// do).
//
//   void declareOptions(Options& o) override {
//     o.flag({"-stats", "--statistics"}, "Adds runtime/statistics data", statistics_);
//     o.value({"-p", "--port"}, "Port on which the server should be reachable", port_);
//     o.list({"-ip", "--ip-address"}, "IP address of target device.", ipAddresses_).split(",");
//     o.value({"-i", "--input"}, "Path to input .vaxolog file.", input_).required();
//     o.positional("mode", "Chooses the operating mode", mode_, modeWords);
//     o.add(deviceLookup_);  // an OptionGroup's options join this command's
//   }
//
// Names are matched exactly as written, single-dash names of several
// letters included; there is no clustering of one-letter names. A name
// declared twice on one command, or one of the standard -h/--help/-V/
// --version, is a programming error (std::logic_error at declaration).

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "gui/tools/cli/parser/command.hpp"
#include "gui/tools/cli/parser/value_converters.hpp"

namespace vaxo::gui::tools::cli::parser {

using Names = std::initializer_list<std::string_view>;

namespace detail {

template <class T>
struct Unwrapped {
  using type = T;
};
template <class T>
struct Unwrapped<std::optional<T>> {
  using type = T;
};
template <class T>
struct Element;
template <class T>
struct Element<std::vector<T>> {
  using type = T;
};
template <class T>
struct Element<std::optional<std::vector<T>>> {
  using type = T;
};
template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::vector<T>> : std::true_type {};
template <class T>
struct IsList<std::optional<std::vector<T>>> : std::true_type {};

}  // namespace detail

class Option {
 public:
  enum class Kind { Flag, Value, List };

  // A missing required option is a usage error unless help or version was asked.
  Option& required(bool required = true);
  // The placeholder of the value in usage help, without brackets.
  Option& label(std::string label);
  // Each value of a list option is cut at every occurrence of the separator.
  Option& split(std::string separator);

  const std::vector<std::string>& names() const { return names_; }
  // The last (longest-form) name, used in messages.
  const std::string& displayName() const { return names_.back(); }
  const std::string& description() const { return description_; }
  const std::string& valueLabel() const { return label_; }
  Kind kind() const { return kind_; }
  bool takesValue() const { return kind_ != Kind::Flag; }
  bool isRequired() const { return required_; }
  const std::string& separator() const { return separator_; }

  // Stores one value (a piece, after splitting); ConversionError for a bad one.
  void accept(std::string_view value) const { accept_(value); }

 private:
  friend class Options;
  Option(std::vector<std::string> names, std::string description, Kind kind,
         std::function<void(std::string_view)> accept);

  std::vector<std::string> names_;
  std::string description_;
  Kind kind_;
  std::function<void(std::string_view)> accept_;  // for flags: called with ""
  std::string label_;                             // usage placeholder
  std::string separator_;                         // lists: "" keeps each value whole
  bool required_ = false;
};

class Positional {
 public:
  // An optional parameter may be left out (required is the default).
  Positional& optional();

  const std::string& label() const { return label_; }
  const std::string& description() const { return description_; }
  bool isRequired() const { return required_; }
  // Takes every remaining positional argument.
  bool isVariadic() const { return variadic_; }
  void accept(std::string_view value) const { accept_(value); }

 private:
  friend class Options;
  Positional(std::string label, std::string description, bool variadic,
             std::function<void(std::string_view)> accept);

  std::string label_;
  std::string description_;
  bool variadic_;
  std::function<void(std::string_view)> accept_;
  bool required_ = true;
};

class Options {
 public:
  Options() = default;
  Options(const Options&) = delete;
  Options& operator=(const Options&) = delete;

  // A switch without value: present sets the field to true.
  Option& flag(Names names, std::string_view description, bool& field);

  // One value, given at most once. T may be std::optional<V> (absent until given).
  template <class T>
  Option& value(Names names, std::string_view description, T& field) {
    return value(names, description, field, defaultConverter<typename detail::Unwrapped<T>::type>());
  }
  template <class T, class F>
  Option& value(Names names, std::string_view description, T& field, F convert) {
    return addOption(names, description, Option::Kind::Value,
                     [&field, convert = std::move(convert)](std::string_view text) { field = convert(text); });
  }

  // Values appended in command-line order, from every occurrence. The field
  // is a std::vector<V> or a std::optional<std::vector<V>>, which stays
  // absent while the option is not given.
  template <class T>
  Option& list(Names names, std::string_view description, T& field) {
    return list(names, description, field, defaultConverter<typename detail::Element<T>::type>());
  }
  template <class T, class F>
  Option& list(Names names, std::string_view description, T& field, F convert) {
    return addOption(names, description, Option::Kind::List,
                     [&field, convert = std::move(convert)](std::string_view text) {
                       appendTo(field, convert(text));
                     });
  }

  // The next positional parameter, in declaration order. A vector field
  // takes all remaining positional arguments.
  template <class T>
  Positional& positional(std::string_view label, std::string_view description, T& field) {
    if constexpr (detail::IsList<T>::value) {
      return positional(label, description, field, defaultConverter<typename detail::Element<T>::type>());
    } else {
      return positional(label, description, field, defaultConverter<typename detail::Unwrapped<T>::type>());
    }
  }
  template <class T, class F>
  Positional& positional(std::string_view label, std::string_view description, T& field, F convert) {
    if constexpr (detail::IsList<T>::value) {
      return addPositional(label, description, true,
                           [&field, convert = std::move(convert)](std::string_view text) {
                             appendTo(field, convert(text));
                           });
    } else {
      return addPositional(label, description, false,
                           [&field, convert = std::move(convert)](std::string_view text) { field = convert(text); });
    }
  }

  // The group's options join this command's, in the group's declaration order.
  Options& add(OptionGroup& group);

  const std::vector<std::unique_ptr<Option>>& options() const { return options_; }
  const std::vector<std::unique_ptr<Positional>>& positionals() const { return positionals_; }
  // The option of this exact name, or nullptr.
  const Option* find(std::string_view name) const;

 private:
  template <class V, class T>
  static void appendTo(std::vector<T>& field, V&& value) {
    field.push_back(std::forward<V>(value));
  }
  template <class V, class T>
  static void appendTo(std::optional<std::vector<T>>& field, V&& value) {
    if (!field) field.emplace();
    field->push_back(std::forward<V>(value));
  }

  Option& addOption(Names names, std::string_view description, Option::Kind kind,
                    std::function<void(std::string_view)> accept);
  Positional& addPositional(std::string_view label, std::string_view description, bool variadic,
                            std::function<void(std::string_view)> accept);

  std::vector<std::unique_ptr<Option>> options_;
  std::vector<std::unique_ptr<Positional>> positionals_;
};

// The standard options every command has; the parser handles them itself.
inline constexpr std::string_view kHelpNames[] = {"-h", "--help"};
inline constexpr std::string_view kVersionNames[] = {"-V", "--version"};
inline constexpr std::string_view kHelpDescription = "Show this help message and exit.";
inline constexpr std::string_view kVersionDescription = "Print version information and exit.";

}  // namespace vaxo::gui::tools::cli::parser
