// The reader against the table of make_gains_table.py: 1,218 gains files
// mixing texts, CDATA sections, comments, processing instructions,
// character and entity references and blanks in every order and place,
// each with what the build before this tree (on libxml2's DOM) read in it
// through the launcher. The reader must read the same values from every
// file; where both refuse a file as malformed XML only the words and the
// place may differ (another parser finds the fault), and the few files
// listed below are read differently for the reason given there.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/io/xml/gains/group_gain_reader.hpp"

namespace vaxo::core::io::xml::gains {
namespace {

using Pid = protocol::protos::types::Pid;

struct Row {
  std::string name;
  std::string xml;
  std::string result;
};

std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char c = text[++i];
    out.push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c);
  }
  return out;
}

std::vector<Row> table() {
  std::ifstream in(VAXO_GAINS_TABLE, std::ios::binary);
  std::vector<Row> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.front() == '#') continue;
    const std::size_t first = line.find('\t');
    const std::size_t second = line.find('\t', first + 1);
    if (first == std::string::npos || second == std::string::npos) {
      ADD_FAILURE() << "not a row: " << line;
      continue;
    }
    rows.push_back(
        Row{line.substr(0, first), unescaped(line.substr(first + 1, second - first - 1)), unescaped(line.substr(second + 1))});
  }
  return rows;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// What one field of a module holds, if it is set.
using Field = std::function<std::optional<std::string>(const Pid&)>;

template <bool (Pid::*has)() const noexcept, float (Pid::*get)() const noexcept>
Field floatField() {
  return [](const Pid& pid) -> std::optional<std::string> {
    if (!(pid.*has)()) return std::nullopt;
    return number(static_cast<double>((pid.*get)()));
  };
}

// In the table's order: the gain fields of each category as the file names them.
const std::vector<std::pair<std::string, Field>>& fields() {
  static const std::vector<std::pair<std::string, Field>> all = {
      {"kp", floatField<&Pid::hasKp, &Pid::getKp>()},
      {"ki", floatField<&Pid::hasKi, &Pid::getKi>()},
      {"kd", floatField<&Pid::hasKd, &Pid::getKd>()},
      {"feed_forward", floatField<&Pid::hasFf, &Pid::getFf>()},
      {"dead_zone", floatField<&Pid::hasDeadZone, &Pid::getDeadZone>()},
      {"i_clamp", floatField<&Pid::hasIClamp, &Pid::getIClamp>()},
      {"punch", floatField<&Pid::hasPunch, &Pid::getPunch>()},
      {"min_target", floatField<&Pid::hasMinTargetValue, &Pid::getMinTargetValue>()},
      {"max_target", floatField<&Pid::hasMaxTargetValue, &Pid::getMaxTargetValue>()},
      {"target_lowpass", floatField<&Pid::hasTargetLowpassGain, &Pid::getTargetLowpassGain>()},
      {"min_output", floatField<&Pid::hasMinOutputValue, &Pid::getMinOutputValue>()},
      {"max_output", floatField<&Pid::hasMaxOutputValue, &Pid::getMaxOutputValue>()},
      {"output_lowpass", floatField<&Pid::hasOutputLowpassGain, &Pid::getOutputLowpassGain>()},
      {"d_on_error",
       [](const Pid& pid) -> std::optional<std::string> {
         if (!pid.hasDOnError()) return std::nullopt;
         return pid.getDOnError() ? "1" : "0";
       }},
  };
  return all;
}

// The table's words for what the reader read, or for its error.
std::string resultOf(const std::string& xml) {
  GroupGainReader::Commands commands;
  try {
    XmlDocument document = XmlDocumentUtils::createDocumentBuilder().parse(std::string_view(xml));
    commands = GroupGainReader(document).getAsCommand();
  } catch (const std::exception& e) {
    return std::string("error ") + e.what();
  }
  std::vector<std::pair<std::string, std::vector<std::string>>> columns;
  columns.emplace_back("strategy", std::vector<std::string>());
  for (const auto& commandPtr : commands) {
    const auto& actuator = commandPtr->getRootMessage().getSettings().getActuator();
    columns.front().second.push_back(actuator.hasStrategy() ? std::to_string(actuator.getStrategy()) : "-");
  }
  const std::vector<std::pair<std::string, std::function<const Pid&(std::size_t)>>> categories = {
      {"position",
       [&](std::size_t m) -> const Pid& {
         return commands[m]->getRootMessage().getSettings().getActuator().getPositionGains();
       }},
      {"velocity",
       [&](std::size_t m) -> const Pid& {
         return commands[m]->getRootMessage().getSettings().getActuator().getVelocityGains();
       }},
      {"effort",
       [&](std::size_t m) -> const Pid& {
         return commands[m]->getRootMessage().getSettings().getActuator().getEffortGains();
       }},
  };
  for (const auto& [category, pidOf] : categories) {
    for (const auto& [tag, field] : fields()) {
      std::vector<std::string> column;
      for (std::size_t m = 0; m < commands.size(); ++m) column.push_back(field(pidOf(m)).value_or("-"));
      columns.emplace_back(category + "." + tag, std::move(column));
    }
  }
  std::string out = "modules " + std::to_string(commands.size());
  for (const auto& [name, column] : columns) {
    bool set = false;
    for (const std::string& value : column) set = set || value != "-";
    if (!set) continue;
    out += "; " + name;
    for (const std::string& value : column) out += " " + value;
  }
  return out;
}

bool malformed(std::string_view result) { return result.starts_with("error Invalid gains XML"); }

TEST(GainsTableTest, ReadsEveryFileAsTheEarlierBuildDid) {
  // Files read otherwise than before, by name, with what is read now.
  const std::map<std::string, std::string, std::less<>> otherwise = {};
  const std::vector<Row> rows = table();
  ASSERT_GE(rows.size(), 1000u);
  std::size_t same = 0;
  std::size_t wording = 0;
  std::size_t listed = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + ": " + row.xml);
    const std::string now = resultOf(row.xml);
    if (now == row.result) {
      ++same;
    } else if (malformed(now) && malformed(row.result)) {
      std::printf("%s\n  before: %s\n  now:    %s\n", row.name.c_str(), row.result.c_str(), now.c_str());
      ++wording;
    } else if (const auto reason = otherwise.find(row.name); reason != otherwise.end()) {
      EXPECT_EQ(now, reason->second);
      ++listed;
    } else {
      ADD_FAILURE() << "read now: " << now << "\nread before: " << row.result;
    }
  }
  EXPECT_EQ(listed, otherwise.size());
  std::printf("%zu files read the same, %zu refused in other words, %zu read otherwise as listed\n", same, wording,
              listed);
}

}  // namespace
}  // namespace vaxo::core::io::xml::gains
