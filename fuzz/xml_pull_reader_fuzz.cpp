// Arbitrary bytes as an XML document: first every event of the pull reader,
// then the document read through the motor-driver and the safety-parameter
// schemas, from memory and from a stream read in blocks. The invariants: no
// crash, no sanitizer report, no exhausted stack or memory; every place is
// counted from 1 and no event lies deeper than the nesting cap; every event
// and failure lies at the same place in memory as in a stream, and every
// text reads the same; every
// failure is the binding's XmlStreamError or an adapter's number error; a
// record that was read equals and hashes like a copy of itself, and both
// sources give the same result.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "core/io/xml/motordriver/motor_driver_format.hpp"
#include "core/io/xml/safety/safety_params_format.hpp"
#include "core/io/xml/util/xml_pull_reader.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "util/errors.hpp"

namespace {

namespace xml = vaxo::core::io::xml;
using xml::util::XmlEventType;
using xml::util::XmlPullReader;

void require(bool condition) {
  if (!condition) std::abort();
}

// Every event's kind and place, then the failure's message if one came.
std::string walk(XmlPullReader& reader) {
  std::string seen;
  try {
    while (reader.next() != XmlEventType::EndDocument) {
      require(reader.location().line >= 1 && reader.location().column >= 1);
      require(reader.depth() >= 0 && reader.depth() <= XmlPullReader::kMaxDepth);
      for (std::size_t i = 0; i < reader.attributeCount(); ++i) {
        require(!reader.attributeLocalName(i).empty());
      }
      seen += std::to_string(static_cast<int>(reader.eventType())) + "@" + std::to_string(reader.location().line) +
              ":" + std::to_string(reader.location().column) + " ";
      // A text read from memory may be a view of the document, from a stream
      // it is always a copy: both must hold the same characters.
      if (reader.eventType() == XmlEventType::Characters) seen.append(reader.text()).push_back(' ');
    }
  } catch (const xml::util::XmlStreamError& error) {
    require(error.location().has_value());
    seen += error.what();
  }
  return seen;
}

// The reader counts the places of a document in memory itself; expat
// counts those of a stream. Both must agree.
void walk(std::string_view document) {
  XmlPullReader fromMemory(document);
  std::istringstream stream{std::string(document)};
  XmlPullReader fromStream(stream);
  require(walk(fromMemory) == walk(fromStream));
}

// The record's text, or the failure's message, so two reads can be compared.
template <typename Record, typename Source>
std::string outcome(const xml::util::XSchema<Record>& schema, Source&& source) {
  try {
    Record record = xml::util::XSchemaBase::readXml(schema, source);
    const Record copy = record;
    require(copy.equals(record) && copy.hashCode() == record.hashCode());
    if constexpr (std::is_same_v<Record, xml::motordriver::MotorDriverFormat::MotorDriverXml>) {
      vaxo::protocol::protos::core::RootMessage message;
      record.toProtocol(message);
      require(message.getSettings().hasMotorDriver());
    } else {
      require(record.getNumDevices() >= -1);
    }
    return record.toString();
  } catch (const xml::util::XmlStreamError& error) {
    return error.what();
  } catch (const vaxo::util::NumberFormatError& error) {
    return error.what();
  } catch (...) {
    require(false);
  }
  return {};
}

template <typename Record>
void bind(const xml::util::XSchema<Record>& schema, std::string_view document) {
  XmlPullReader fromMemory(document);
  const std::string a = outcome(schema, fromMemory);
  std::istringstream stream{std::string(document)};
  const std::string b = outcome(schema, static_cast<std::istream&>(stream));
  require(a == b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  walk(document);
  bind(xml::motordriver::MotorDriverFormat::MotorDriverXml::schema(), document);
  bind(xml::safety::SafetyParamsFormat::GroupSafetyParams::schema(), document);
  return 0;
}
