// Arbitrary bytes as a kinml robot description: read through the strict
// kinml schemas, written, read again and written again. The invariants: no
// crash, no sanitizer report, no exhausted stack or memory; every failure is
// the binding's XmlStreamError; whatever reads writes, and after one round
// trip the model is a fixed point: it reads back equal with an equal hash
// and text and writes the same document again. (The first trip may change
// it: an end effector whose type matches no label is written without one
// and reads back as Custom.)

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/io/xml/kinml/kinml_format.hpp"

namespace {

namespace xml = vaxo::core::io::xml;
using xml::kinml::KinmlFormat;
using xml::util::XSchemaBase;

void require(bool condition) {
  if (!condition) std::abort();
}

std::string write(const KinmlFormat::Robot& robot) {
  std::ostringstream out;
  XSchemaBase::writeXml(KinmlFormat::SCHEMA(), robot, out);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const KinmlFormat::Robot robot = XSchemaBase::readXml(KinmlFormat::SCHEMA(), in);
    KinmlFormat::checkNesting(robot);
    std::istringstream again(write(robot));
    const KinmlFormat::Robot back = XSchemaBase::readXml(KinmlFormat::SCHEMA(), again);
    const std::string second = write(back);
    std::istringstream third(second);
    const KinmlFormat::Robot fixed = XSchemaBase::readXml(KinmlFormat::SCHEMA(), third);
    require(fixed == back && fixed.hashCode() == back.hashCode() && fixed.toString() == back.toString());
    require(write(fixed) == second);
  } catch (const xml::util::XmlStreamError&) {
  }
  return 0;
}
