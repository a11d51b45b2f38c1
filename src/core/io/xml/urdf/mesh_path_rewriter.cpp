#include "core/io/xml/urdf/mesh_path_rewriter.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>

#include "util/shown.hpp"

namespace vaxo::core::io::xml::urdf {
namespace {

// Bounds on one match: far above what a path pattern needs, far below a hang.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;

std::string pcreMessage(int code) {
  std::array<PCRE2_UCHAR, 256> buffer{};
  const int length = pcre2_get_error_message(code, buffer.data(), buffer.size());
  if (length < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length));
}

// The length of the UTF-8 sequence that starts with this byte; 1 for a byte
// that starts none, so a scan always moves on.
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  if (lead >= 0xe0) return lead <= 0xef ? 3 : 1;
  if (lead >= 0xc2) return 2;
  return 1;
}

// The compiled matcher's stack, one for each thread, as a stack serves one
// match at a time: up to 1 MiB, where the default of 32 KiB on the machine
// stack ends a group repeated over a path of 3,000 characters that the
// interpreter's depth limit lets through. Without one (it could not be
// made) the default serves.
pcre2_jit_stack* threadJitStack(void* /*unused*/) {
  struct Stack {
    pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
    ~Stack() { pcre2_jit_stack_free(stack); }
  };
  thread_local const Stack held;
  return held.stack;
}

}  // namespace

struct MeshPathRewriter::Compiled {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  ~Compiled() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
};

MeshPathRewriter::MeshPathRewriter(std::string_view pattern, std::string_view replacement)
    : pattern_(pattern), compiled_(std::make_unique<Compiled>()) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  compiled_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                  PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
  if (compiled_->code == nullptr) {
    throw MeshPatternError("Invalid mesh pattern '" + vaxo::util::shown(pattern_) + "': " + pcreMessage(error) +
                           " at offset " + std::to_string(offset));
  }
  // Compiled to machine code where the platform lets it: the interpreter
  // checks the subject's UTF-8 from the start offset to its end on every
  // call, which makes a path of n matches take n times its length, while
  // the compiled matcher meets invalid sequences as it goes. Where it cannot
  // be compiled the interpreter matches alike.
  pcre2_jit_compile(compiled_->code, PCRE2_JIT_COMPLETE);
  compiled_->context = pcre2_match_context_create(nullptr);
  if (compiled_->context == nullptr) throw std::bad_alloc();
  pcre2_set_match_limit(compiled_->context, kMatchLimit);
  pcre2_set_depth_limit(compiled_->context, kDepthLimit);
  pcre2_jit_stack_assign(compiled_->context, threadJitStack, nullptr);

  std::uint32_t groups = 0;
  pcre2_pattern_info(compiled_->code, PCRE2_INFO_CAPTURECOUNT, &groups);
  const std::string quoted = "'" + vaxo::util::shown(replacement) + "'";
  std::string literal;
  auto flush = [&] {
    if (!literal.empty()) pieces_.push_back({std::move(literal), -1});
    literal.clear();
  };
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    if (c == '\\') {
      if (++i == replacement.size()) {
        throw MeshPatternError("Character to be escaped is missing at the end of the mesh replacement " + quoted);
      }
      literal += replacement[i];
    } else if (c == '$') {
      if (++i == replacement.size()) throw MeshPatternError("Illegal group reference at the end of the mesh replacement " + quoted);
      int group = 0;
      if (replacement[i] == '{') {
        const std::size_t close = replacement.find('}', i);
        if (close == std::string_view::npos || close == i + 1) {
          throw MeshPatternError("Illegal named group reference in the mesh replacement " + quoted);
        }
        const std::string name(replacement.substr(i + 1, close - i - 1));
        group = pcre2_substring_number_from_name(compiled_->code, reinterpret_cast<PCRE2_SPTR>(name.c_str()));
        if (group < 0) {
          throw MeshPatternError("No group with name {" + vaxo::util::shown(name) + "} in the mesh pattern '" +
                                 vaxo::util::shown(pattern_) + "'");
        }
        i = close;
      } else {
        if (replacement[i] < '0' || replacement[i] > '9') {
          throw MeshPatternError("Illegal group reference in the mesh replacement " + quoted);
        }
        group = replacement[i] - '0';
        // The longest number that still names a group.
        while (i + 1 < replacement.size() && replacement[i + 1] >= '0' && replacement[i + 1] <= '9') {
          const long longer = group * 10L + (replacement[i + 1] - '0');
          if (longer > static_cast<long>(groups)) break;
          group = static_cast<int>(longer);
          ++i;
        }
        if (group > static_cast<int>(groups)) {
          throw MeshPatternError("No group " + std::to_string(group) + " in the mesh pattern '" +
                                 vaxo::util::shown(pattern_) + "'");
        }
      }
      flush();
      pieces_.push_back({"", group});
    } else {
      literal += c;
    }
  }
  flush();
}

MeshPathRewriter::~MeshPathRewriter() = default;

std::string MeshPathRewriter::apply(std::string_view path) const {
  return *applyWithin(path, std::string::npos);
}

std::optional<std::string> MeshPathRewriter::applyWithin(std::string_view path, std::size_t maxBytes) const {
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(compiled_->code, nullptr);
  if (data == nullptr) throw std::bad_alloc();
  struct Release {
    pcre2_match_data* data;
    ~Release() { pcre2_match_data_free(data); }
  } release{data};

  const auto* subject = reinterpret_cast<PCRE2_SPTR>(path.data());
  std::string out;
  std::size_t copied = 0;  // the path up to here is in out
  std::size_t from = 0;
  while (from <= path.size()) {
    const int rc = pcre2_match(compiled_->code, subject, path.size(), from, 0, data, compiled_->context);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) {
      throw MeshPatternError("Mesh pattern '" + vaxo::util::shown(pattern_) + "' failed on '" +
                             vaxo::util::shown(path) + "': " + pcreMessage(rc));
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    const std::size_t start = ovector[0];
    const std::size_t end = ovector[1];
    out.append(path, copied, start - copied);
    for (const Piece& piece : pieces_) {
      if (piece.group < 0) {
        out += piece.text;
        continue;
      }
      const auto g = static_cast<std::size_t>(piece.group);
      if (g < static_cast<std::size_t>(rc) && ovector[2 * g] != PCRE2_UNSET) {
        out.append(path, ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g]);
      }
    }
    if (out.size() > maxBytes) return std::nullopt;
    copied = end;
    if (end == start) {
      // An empty match: the next search starts one character further on.
      if (end >= path.size()) break;
      from = end + sequenceLength(static_cast<unsigned char>(path[end]));
    } else {
      from = end;
    }
  }
  out.append(path, copied, std::string_view::npos);
  if (out.size() > maxBytes) return std::nullopt;
  return out;
}

}  // namespace vaxo::core::io::xml::urdf
