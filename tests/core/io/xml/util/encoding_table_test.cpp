// The XML reader against libxml2 on files in every encoding a declaration
// may name, by each of its usual spellings: encoding_table.txt, made by
// make_encoding_table.py with Debian's libxml2, holds each file and what
// libxml2 read in it. A file that libxml2 read is read the same, item for
// item, from memory and from a stream; one that it refused is refused; and
// one in an encoding that is read by neither rule (several bytes a
// character other than UTF-8 and UTF-16, or a state) is refused by its
// name, whatever libxml2 made of it.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/xml/util/xml_pull_reader.hpp"

namespace vaxo::core::io::xml::util {
namespace {

struct Case {
  std::string name;
  std::string kind;
  std::string klass;
  std::string bytes;
  std::string libxml2;
};

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = line.find(separator, at);
    fields.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return fields;
    at = end + 1;
  }
}

std::vector<Case> table() {
  std::ifstream in(VAXO_ENCODING_TABLE);
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = split(line, '\t');
    if (fields.size() != 5) {
      ADD_FAILURE() << "a line of " << fields.size() << " fields: " << line;
      continue;
    }
    std::string bytes;
    for (std::size_t i = 0; i + 1 < fields[3].size(); i += 2) {
      bytes.push_back(static_cast<char>(std::stoi(fields[3].substr(i, 2), nullptr, 16)));
    }
    cases.push_back({fields[0], fields[1], fields[2], bytes, fields[4]});
  }
  return cases;
}

std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == '|') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// What the reader reads in the document, in the table's words.
std::string readItems(XmlPullReader& reader) {
  std::vector<std::string> items;
  int open = 0;
  bool inRoot = false;
  while (reader.hasNext()) {
    const XmlEventType type = reader.next();
    if (type == XmlEventType::StartElement) {
      inRoot = true;
      ++open;
      std::string item = "<" + std::string(reader.localName());
      for (std::size_t i = 0; i < reader.attributeCount(); ++i) {
        item += " " + std::string(reader.attributeLocalName(i)) + "=" + escaped(reader.attributeValue(i));
      }
      items.push_back(item + ">");
      continue;
    }
    if (!inRoot || open == 0) continue;
    switch (type) {
      case XmlEventType::EndElement:
        items.push_back("</" + std::string(reader.localName()) + ">");
        --open;
        break;
      case XmlEventType::Characters:
        if (!reader.text().empty()) items.push_back(escaped(reader.text()));
        break;
      case XmlEventType::Comment:
        items.push_back("!" + escaped(reader.text()));
        break;
      case XmlEventType::ProcessingInstruction:
        items.push_back("?" + escaped(reader.localName()) + " " + escaped(reader.text()));
        break;
      default:
        break;
    }
  }
  std::string joined;
  for (const std::string& item : items) joined += (joined.empty() ? "" : "|") + item;
  return "read " + joined;
}

// "read ITEMS", or "error " and the reader's message.
std::string readFrom(const std::string& bytes, bool stream) {
  try {
    if (stream) {
      std::istringstream in(bytes);
      XmlPullReader reader(in);
      return readItems(reader);
    }
    XmlPullReader reader(bytes);
    return readItems(reader);
  } catch (const std::exception& e) {
    return std::string("error ") + e.what();
  }
}

TEST(EncodingTableTest, EveryEncodingReadsAsLibxml2ReadIt) {
  const std::vector<Case> cases = table();
  ASSERT_GT(cases.size(), 300u);
  std::size_t read = 0;
  std::size_t named = 0;
  for (const Case& c : cases) {
    for (const bool stream : {false, true}) {
      const std::string ours = readFrom(c.bytes, stream);
      const std::string where = c.name + (stream ? " from a stream" : " from memory");
      if (c.klass == "other") {
        const std::string declared = c.name.substr(c.name.rfind(':') + 1);
        EXPECT_TRUE(ours.starts_with("error ") && ours.find('"' + declared + '"') != std::string::npos)
            << where << ": " << ours;
        named += stream ? 0 : 1;
      } else if (c.libxml2.starts_with("read ")) {
        EXPECT_EQ(ours, c.libxml2) << where;
        read += stream ? 0 : 1;
      } else {
        EXPECT_TRUE(ours.starts_with("error ")) << where << ": " << ours << "; libxml2: " << c.libxml2;
      }
    }
  }
  // Every kind of case is there: a table cut short would pass on what is left.
  EXPECT_GT(read, 200u);
  EXPECT_GT(named, 30u);
}

}  // namespace
}  // namespace vaxo::core::io::xml::util
