/*
 * Reads a material library line by line into Phong materials kept by name. The constructor
 * resolves the library against the OBJ file's folder and hands each line to parse, which looks the
 * keyword up in kKeywords and sets a property of the active material. That material changes only
 * when a newmtl line brings a new name. Failing to read the library is caught apart from failing
 * to parse it, because the first is only reported and the second throws. listFiles uses the same
 * table but only collects paths.
 */
#include "importers/mtl_reader.hpp"

#include <fmt/format.h>

#include <array>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "core/messages/double_text.hpp"
#include "importers/model_images.hpp"
#include "importers/number_text.hpp"
#include "importers/resource_url.hpp"
#include "importers/text_file.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"
#include "util/shown.hpp"

namespace vaxo::importers {

namespace {

enum class Action { NewMaterial, Ignore, Diffuse, Specular, SpecularPower, DiffuseMap, SpecularMap, BumpMap };

struct Keyword {
  std::string_view text;
  Action action;
};

// An entry's position is its bit number in keywordsSeen_, a 32-bit mask, so the table can grow to
// 32 entries at most. The space that ends each text keeps one keyword from matching the start of
// another, such as "d " and "disp ", so the order does not decide which one matches.
constexpr std::array<Keyword, 21> kKeywords = {{
    {"newmtl ", Action::NewMaterial},  {"Ka ", Action::Ignore},          {"Kd ", Action::Diffuse},
    {"Ks ", Action::Specular},         {"Ns ", Action::SpecularPower},   {"Ni ", Action::Ignore},
    {"d ", Action::Ignore},            {"Tr ", Action::Ignore},          {"Tf ", Action::Ignore},
    {"illum ", Action::Ignore},        {"sharpness ", Action::Ignore},   {"map_Ka ", Action::Ignore},
    {"map_Kd ", Action::DiffuseMap},   {"map_Ks ", Action::SpecularMap}, {"map_Ns ", Action::Ignore},
    {"map_d ", Action::Ignore},        {"map_aat ", Action::Ignore},     {"bump ", Action::BumpMap},
    {"disp ", Action::Ignore},         {"decal ", Action::Ignore},       {"refl ", Action::Ignore},
}};

// Both comparisons are false for NaN, which is how it gets through.
void checkRange(std::string_view component, float value) {
  if (value < 0.0f || value > 1.0f) {
    throw vaxo::util::IllegalArgumentError(fmt::format("Color's {} value ({}) must be in the range 0.0-1.0", component,
                                                       core::messages::doubleToString(static_cast<double>(value))));
  }
}

}  // namespace

Color readColor(std::string_view value) {
  while (!value.empty() && static_cast<unsigned char>(value.front()) <= 0x20) value.remove_prefix(1);
  while (!value.empty() && static_cast<unsigned char>(value.back()) <= 0x20) value.remove_suffix(1);
  std::array<std::string_view, 3> pieces;
  std::size_t count = 0;
  std::size_t at = 0;
  // A run of spaces separates once, and the scan stops at the third piece. Only the space
  // separates: "0.1", a tab, then "0.2 0.3" makes two pieces and fails the count below.
  while (at < value.size() && count < pieces.size()) {
    while (at < value.size() && value[at] == ' ') ++at;
    const std::size_t end = std::min(value.find(' ', at), value.size());
    if (end > at) pieces[count++] = value.substr(at, end - at);
    at = end;
  }
  if (count < pieces.size()) {
    throw vaxo::util::IndexOutOfBoundsError(fmt::format("Colour \"{}\" has {} of its 3 components", value, count));
  }
  const Color color{parseFloat(pieces[0]), parseFloat(pieces[1]), parseFloat(pieces[2]), 1.0f};
  checkRange("red", color.red);
  checkRange("green", color.green);
  checkRange("blue", color.blue);
  return color;
}

// Only the address of ownImages_ is taken here, before it is constructed. The constructor
// delegated to builds it with the other members, before its body loads any image.
MtlReader::MtlReader(std::string_view name, std::string_view objUrl) : MtlReader(name, objUrl, ownImages_) {}

MtlReader::MtlReader(std::string_view name, std::string_view objUrl, ModelImages& images)
    : folderUrl_(folderOf(objUrl)), images_(&images) {
  const std::string url = folderUrl_ + std::string(name);
  std::string text;
  std::filesystem::path library;
  try {
    const std::optional<std::filesystem::path> path = pathOfUrl(url);
    if (!path) throw vaxo::util::IoError(fmt::format("{}: not a file URL", vaxo::util::shown(url)));
    library = *path;
    // Noted before the read, so that a library that exists but cannot be read is still listed in
    // filesRead_.
    noteFile(*path);
    text = readTextFile(*path);
  } catch (const vaxo::util::IoError& e) {
    vaxo::util::report::err(fmt::format("[Error]: material library not read: {}\n", e.what()));
    return;
  }
  try {
    forEachLine(text, [this](std::string_view line) { parse(line); });
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the library's content, so it passes on unchanged
    // instead of becoming an IllegalArgumentError below.
    throw;
  } catch (const std::exception& e) {
    // The model's error names the model: its library's words name the
    // library they are about.
    throw vaxo::util::IllegalArgumentError(fmt::format("{}: {}", vaxo::util::shown(library.native()), e.what()));
  }
}

void MtlReader::listFiles(std::string_view name, std::string_view objUrl, std::vector<std::filesystem::path>& into) {
  const std::string folderUrl = folderOf(objUrl);
  const auto note = [&](std::string_view url) {
    // Whether or not a file stands there yet: an output of the run may be
    // about to make one.
    const std::optional<std::filesystem::path> path = pathOfUrl(std::string(url));
    if (path) into.push_back(*path);
    return path;
  };
  const std::optional<std::filesystem::path> library = note(folderUrl + std::string(name));
  if (!library) return;
  std::string text;
  try {
    text = readTextFile(*library);
  } catch (const vaxo::util::IoError&) {
    return;
  }
  forEachLine(text, [&](std::string_view line) {
    for (const Keyword& keyword : kKeywords) {
      const bool map = keyword.action == Action::DiffuseMap || keyword.action == Action::SpecularMap ||
                       keyword.action == Action::BumpMap;
      // No seen bits are kept here, so the list can hold more paths than a read would open, and
      // the same path more than once.
      if (map && line.substr(0, keyword.text.size()) == keyword.text) {
        note(folderUrl + std::string(line.substr(keyword.text.size())));
        return;
      }
    }
  });
}

void MtlReader::parse(std::string_view line) {
  for (std::size_t i = 0; i < kKeywords.size(); ++i) {
    const Keyword& keyword = kKeywords[i];
    if (line.substr(0, keyword.text.size()) != keyword.text) continue;
    const std::string_view value = line.substr(keyword.text.size());
    if (keyword.action == Action::NewMaterial) {
      parseNewMaterial(value);
      return;
    }
    // "Kd " is entry 2, so its bit is 4. A second Kd line of the same material finds the bit set
    // and returns before its value is parsed, so even a malformed repeat raises no error.
    const std::uint32_t bit = std::uint32_t{1} << i;
    if ((keywordsSeen_ & bit) != 0) return;
    keywordsSeen_ |= bit;
    // The value is evaluated first, so a bad value is the error raised even
    // when no material is active.
    switch (keyword.action) {
      case Action::Diffuse: {
        const Color color = readColor(value);
        active(keyword.text).diffuseColor = color;
        break;
      }
      case Action::Specular: {
        const Color color = readColor(value);
        active(keyword.text).specularColor = color;
        break;
      }
      case Action::SpecularPower: {
        const double power = parseDouble(value);
        active(keyword.text).specularPower = power;
        break;
      }
      case Action::DiffuseMap: {
        auto loaded = image(value);
        active(keyword.text).diffuseMap = std::move(loaded);
        break;
      }
      case Action::SpecularMap: {
        auto loaded = image(value);
        active(keyword.text).specularMap = std::move(loaded);
        break;
      }
      case Action::BumpMap: {
        auto loaded = image(value);
        active(keyword.text).bumpMap = std::move(loaded);
        break;
      }
      case Action::NewMaterial:
      case Action::Ignore: break;
    }
    return;
  }
}

void MtlReader::parseNewMaterial(std::string_view name) {
  const auto [it, added] = materialsByName_.try_emplace(std::string(name), nullptr);
  // A repeated name leaves the active material and its seen bits alone. After newmtl A, newmtl B,
  // newmtl A, a Kd line therefore still belongs to B.
  if (!added) return;
  it->second = std::make_shared<PhongMaterial>();
  // The map's shared pointer owns the material, and the reader erases no entry, so this plain
  // pointer stays valid while the reader lives.
  activeMaterial_ = it->second.get();
  keywordsSeen_ = 0;
}

void MtlReader::noteFile(const std::filesystem::path& path) {
  // Whatever kind of file it is: one that is there may be opened.
  std::error_code error;
  // The overload with an error code does not throw for a path it cannot examine; such a path
  // counts as absent.
  if (std::filesystem::exists(path, error)) filesRead_.push_back(path);
}

PhongMaterial& MtlReader::active(std::string_view keyword) {
  if (activeMaterial_ == nullptr) {
    throw vaxo::util::IllegalStateError(fmt::format("\"{}\" line before any newmtl line", keyword.substr(0, keyword.size() - 1)));
  }
  return *activeMaterial_;
}

std::shared_ptr<const Image> MtlReader::image(std::string_view value) {
  const std::string url = folderUrl_ + std::string(value);
  // Entered before loading, so an image that then fails to decode is listed too, and a file named
  // twice is listed twice.
  if (const std::optional<std::filesystem::path> path = pathOfUrl(url)) noteFile(*path);
  return images_->load(url);
}

}  // namespace vaxo::importers
