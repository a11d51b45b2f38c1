/*
 * Turns a URL into an image shared by all the maps that name the same file. A request looks up the
 * file's identity in files_, first from stat and then from the opened file, and decodes the bytes
 * only when both miss. Refusals are stored like images, so asking again repeats neither the work
 * nor the warning.
 */
#include "importers/model_images.hpp"

#include <sys/stat.h>

#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>

#include "importers/resource_url.hpp"
#include "importers/text_file.hpp"
#include "util/normal_path.hpp"

namespace vaxo::importers {

std::shared_ptr<const Image> ModelImages::load(std::string_view url) {
  const std::optional<std::filesystem::path> path = pathOfUrl(url);
  // A name is looked up by the file it leads to before anything is opened,
  // then by the file the open found, which is the one read.
  std::optional<Identity> identity;
  std::string reason;
  if (!path) {
    reason = "not a file URL";
  } else {
    struct stat named {};
    if (::stat(path->c_str(), &named) == 0) {
      identity = Identity::of(named);
      if (const auto known = files_.find(*identity); known != files_.end()) return share(known->second, url);
    }
    try {
      OpenFile file(*path);
      identity = Identity::of(file.status());
      if (const auto known = files_.find(*identity); known != files_.end()) return share(known->second, url);
      const std::string bytes = file.readAll(kMaxImageFileBytes);
      std::shared_ptr<const Image> image = decodeImage(bytes, url, kMaxImageSide, budget_);
      files_.insert_or_assign(*identity, File{image});
      return image;
    } catch (const FileTooLargeError&) {
      reason = kFileTooLarge;
    } catch (const std::bad_alloc&) {
      reason = "there is not enough memory to read it";
    } catch (const std::exception& e) {
      reason = e.what();
    }
  }
  // An examined file is remembered by identity, so its other names meet the same refusal.
  // operator[] makes an empty entry the first time, which the null test below tells from one
  // already answered.
  File& refused = identity ? files_[*identity]
                           : unexamined_[path ? vaxo::util::normalPath(*path).native() : std::string(url)];
  if (refused.image != nullptr) return refused.image;
  refused.image = notLoaded(url, reason);
  return refused.image;
}

std::shared_ptr<const Image> ModelImages::share(File& file, std::string_view url) {
  const Image& image = *file.image;
  if (image.pixelsArgb.empty()) return file.image;
  if (image.pixelsArgb.size() > budget_.left()) {
    // Only the first map past the budget gets the told refusal; later ones of this file get a
    // silent empty image.
    if (file.toldPastBudget) return std::make_shared<const Image>();
    file.toldPastBudget = true;
    return notLoaded(url, pastModelPixels(image.width, image.height, budget_));
  }
  budget_.charge(image.pixelsArgb.size());
  return file.image;
}

std::shared_ptr<const Image> loadImage(std::string_view url) {
  ModelImages images;
  return images.load(url);
}

}  // namespace vaxo::importers
