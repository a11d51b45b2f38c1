// Arbitrary bytes as a URDF file: read through the lenient URDF schemas,
// translated into kinml with and without a mesh rewrite, and the result
// written and read back through the kinml schemas. The invariants: no crash,
// no sanitizer report, no exhausted stack or memory; every failure is one of
// the named errors (the binding's XmlStreamError, the translation's
// UrdfTranslationError, NestingError, MeshPatternError); a model equals and
// hashes like itself read again; a translation that can be written reads
// back equal to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "core/io/xml/kinml/kinml_format.hpp"
#include "core/io/xml/urdf/urdf_format.hpp"
#include "core/io/xml/urdf/urdf_translator.hpp"
#include "util/report.hpp"

namespace {

namespace xml = vaxo::core::io::xml;
using xml::kinml::KinmlFormat;
using xml::urdf::UrdfFormat;
using xml::urdf::UrdfTranslator;
using xml::util::XSchemaBase;

// The translator's warnings (an axis along no axis of its frame) would fill
// the fuzzer's output.
class Silent final : public vaxo::util::report::Sink {
 public:
  void write(vaxo::util::report::Stream, std::string_view) override {}
};

void require(bool condition) {
  if (!condition) std::abort();
}

void translate(const std::string& document, const UrdfTranslator& translator) {
  std::istringstream in(document);
  UrdfFormat::Robot urdf = XSchemaBase::readXml(UrdfFormat::SCHEMA(), in);
  {
    std::istringstream again(document);
    const UrdfFormat::Robot second = XSchemaBase::readXml(UrdfFormat::SCHEMA(), again);
    require(urdf == second && urdf.hashCode() == second.hashCode() && urdf.toString() == second.toString());
  }
  const KinmlFormat::Robot robot = translator.translateUrdf(urdf);
  KinmlFormat::checkNesting(robot);
  std::ostringstream out;
  try {
    XSchemaBase::writeXml(KinmlFormat::SCHEMA(), robot, out);
  } catch (const xml::util::XmlStreamError&) {
    return;  // an unsupported joint's body has no mass
  }
  std::istringstream written(out.str());
  const KinmlFormat::Robot back = XSchemaBase::readXml(KinmlFormat::SCHEMA(), written);
  require(back == robot && back.hashCode() == robot.hashCode());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Silent silent;
  static const vaxo::util::report::ScopedSink quiet(silent);
  const std::string document(reinterpret_cast<const char*>(data), size);
  // Links reached by several joints are copied under each: a small bound
  // keeps every run short, the bound itself being tested elsewhere.
  constexpr std::size_t kElements = 20'000;
  static const UrdfTranslator plain(std::nullopt, std::nullopt, false, kElements);
  static const UrdfTranslator rewriting("^package://([^/]*)/(.*)\\.(stl|dae)$", "meshes/$2.obj", false, kElements);
  for (const UrdfTranslator* translator : {&plain, &rewriting}) {
    try {
      translate(document, *translator);
    } catch (const xml::util::XmlStreamError&) {
    } catch (const xml::urdf::UrdfTranslationError&) {
    } catch (const xml::kinml::NestingError&) {
    } catch (const xml::urdf::MeshPatternError&) {
    }
  }
  return 0;
}
