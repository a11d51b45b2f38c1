#include "gui/scene3d/fx_model_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gui/scene3d/fx_protos.hpp"
#include "protocol/ui/model3d.hpp"
#include "wirelet/varint_store.hpp"
#include "wirelet/wire_format.hpp"

// A message's wire form is its fields one after the other, each a tag and
// its value, a nested message as its length and then its own fields. The
// generated writer writes the fields of FxPhongMaterial in declaration
// order (doc/fxobj_format.md): the power and the colours, the four images,
// the name; and of FxImage the size, the flags, then the pixels. So a
// material is written as the bytes of a material holding only what comes
// before its images, then each image as its tag, its length and the bytes
// of an image without pixels, followed by the pixel field, then the bytes
// of a material holding only its name. A model's materials come before its
// mesh views, and each of those is a model of that one field encoded.

namespace vaxo::gui::scene3d {

namespace {

using protocol::ui::FxImage;
using protocol::ui::FxModel3D;
using protocol::ui::FxPhongMaterial;
using Out = std::function<void(std::string_view)>;

std::uint64_t varintSize(std::uint64_t value) noexcept {
  return static_cast<std::uint64_t>(wirelet::VarintStore::size32(static_cast<std::uint32_t>(value)));
}

// A length-delimited field's tag (of a field below 16: one byte) and length.
void writeTagAndLength(int field, std::uint64_t length, const Out& out) {
  if (length > FxProtos::kMaxModelBytes) FxProtos::failModelTooLarge();
  std::array<std::byte, 1 + 5 + wirelet::VarintStore::kReach32> head{};
  std::byte* p = head.data();
  *p++ = static_cast<std::byte>(wirelet::WireFormat::makeTag(field, wirelet::WireFormat::WIRETYPE_LENGTH_DELIMITED));
  p = wirelet::VarintStore::store32(p, static_cast<std::uint32_t>(length));
  out(std::string_view(reinterpret_cast<const char*>(head.data()), static_cast<std::size_t>(p - head.data())));
}

// The wire form of a message in a buffer reused from one call to the next.
std::string_view encoded(const wirelet::ProtoMessage& message, std::vector<std::byte>& buffer) {
  const auto size = static_cast<std::size_t>(message.getSerializedSize());
  if (buffer.size() < size) buffer.resize(size);
  wirelet::ProtoMessage::toByteArray(message, std::span<std::byte>(buffer.data(), size));
  return {reinterpret_cast<const char*>(buffer.data()), size};
}

// Little-endian 32-bit words, as the pixel field holds them: the words
// themselves on a little-endian machine, turned round a block at a time on
// another.
void writePixels(const std::vector<std::uint32_t>& pixels, const Out& out) {
  if constexpr (std::endian::native == std::endian::little) {
    out(std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 4));
  } else {
    std::array<std::uint32_t, 4096> block{};
    for (std::size_t at = 0; at < pixels.size(); at += block.size()) {
      const std::size_t n = std::min(block.size(), pixels.size() - at);
      for (std::size_t i = 0; i < n; ++i) block[i] = __builtin_bswap32(pixels[at + i]);
      out(std::string_view(reinterpret_cast<const char*>(block.data()), n * 4));
    }
  }
}

// An image of the model and its message converted without pixels.
struct ImageField {
  int field;
  const importers::Image* image;
  const FxImage* message;
};

void writeMaterial(const importers::Model3D& model, std::string_view name, FxModel3D& scratch,
                   std::vector<std::byte>& buffer, const Out& out) {
  // The material converted as FxProtos converts it, over images that stand
  // for the model's, their pixels left out.
  const std::shared_ptr<importers::PhongMaterial>& material = model.getMaterial(name);
  importers::Model3D alone;
  std::shared_ptr<importers::PhongMaterial> bare;
  if (material != nullptr) {
    bare = std::make_shared<importers::PhongMaterial>(*material);
    for (std::shared_ptr<const importers::Image>* map :
         {&bare->bumpMap, &bare->diffuseMap, &bare->specularMap, &bare->selfIlluminationMap}) {
      if (*map == nullptr) continue;
      *map = std::make_shared<const importers::Image>(
          importers::Image{(*map)->width, (*map)->height, (*map)->smooth, (*map)->preserveRatio, {}});
    }
  }
  alone.addMaterial(name, bare);
  scratch.clear();
  FxProtos::convertMaterialToProto(alone, scratch, name);
  const FxPhongMaterial& converted = scratch.getMaterials().get(0);

  const ImageField images[] = {
      {5, material->bumpMap.get(), converted.hasBumpMap() ? &converted.getBumpMap() : nullptr},
      {6, material->diffuseMap.get(), converted.hasDiffuseMap() ? &converted.getDiffuseMap() : nullptr},
      {7, material->specularMap.get(), converted.hasSpecularMap() ? &converted.getSpecularMap() : nullptr},
      {8, material->selfIlluminationMap.get(),
       converted.hasSelfIlluminationMap() ? &converted.getSelfIlluminationMap() : nullptr},
  };
  FxPhongMaterial before(converted);
  before.clearBumpMap().clearDiffuseMap().clearSpecularMap().clearSelfIlluminationMap().clearName();
  FxPhongMaterial named;
  if (converted.hasName()) named.setName(converted.getName());
  // Each image's fields before its pixels, and its length with them.
  std::vector<FxImage> fields;
  std::vector<std::uint64_t> lengths;
  std::uint64_t size = static_cast<std::uint64_t>(before.getSerializedSize()) +
                       static_cast<std::uint64_t>(named.getSerializedSize());
  for (const ImageField& image : images) {
    if (image.message == nullptr) continue;
    FxImage& head = fields.emplace_back(*image.message);
    head.clearPixelsArgb();
    std::uint64_t length = static_cast<std::uint64_t>(head.getSerializedSize());
    if (image.message->hasPixelsArgb()) {
      const std::uint64_t pixelBytes = 4 * std::uint64_t{image.image->pixelsArgb.size()};
      if (pixelBytes > FxProtos::kMaxModelBytes) FxProtos::failModelTooLarge();
      length += 1 + varintSize(pixelBytes) + pixelBytes;
    }
    lengths.push_back(length);
    size += 1 + varintSize(length) + length;
  }
  writeTagAndLength(1, size, out);
  out(encoded(before, buffer));
  std::size_t next = 0;
  for (const ImageField& image : images) {
    if (image.message == nullptr) continue;
    writeTagAndLength(image.field, lengths[next], out);
    out(encoded(fields[next], buffer));
    if (image.message->hasPixelsArgb()) {
      writeTagAndLength(5, 4 * std::uint64_t{image.image->pixelsArgb.size()}, out);
      writePixels(image.image->pixelsArgb, out);
    }
    ++next;
  }
  out(encoded(named, buffer));
}

}  // namespace

void FxModelWriter::write(const importers::Model3D& model, const Out& out) {
  FxProtos::checkModelSize(model);
  FxModel3D scratch;
  std::vector<std::byte> buffer;
  std::uint64_t written = 0;
  const Out counted = [&](std::string_view bytes) {
    written += bytes.size();
    if (written > FxProtos::kMaxModelBytes) FxProtos::failModelTooLarge();
    out(bytes);
  };
  for (const auto& entry : model.materials().entries()) writeMaterial(model, entry.first, scratch, buffer, counted);
  for (const auto& entry : model.meshViews().entries()) {
    scratch.clear();
    FxProtos::convertMeshViewToProto(model, scratch, entry.first);
    counted(encoded(scratch, buffer));
  }
}

}  // namespace vaxo::gui::scene3d
