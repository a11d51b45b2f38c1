/*
 * Splits URI references into their components, resolves one against a base, and converts between
 * file URLs and absolute paths. Whatever reads a URI goes through parse(), which checks the
 * characters of each component and throws IllegalArgumentError with the offending index. Percent
 * escapes stay encoded through parsing and resolving; filePathOf() alone decodes them and
 * fileUrlOf() alone creates them. The functions share no state.
 */
#include "core/io/yaml/file_location.hpp"

#include <algorithm>
#include <optional>

#include "util/errors.hpp"
#include "util/shown.hpp"

namespace vaxo::core::io::yaml {
namespace {

using vaxo::util::IllegalArgumentError;

struct Uri {
  std::optional<std::string> scheme;
  std::optional<std::string> authority;
  std::string path;  // the scheme-specific part of an opaque URI
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  bool opaque = false;
};

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || std::string_view("-_.!~*'()").find(c) != std::string_view::npos;
}
// fileUrlOf() also uses this set to decide what it leaves unescaped. "?" and "#" must stay out of
// it, or a file name holding them would be cut there when the URL is parsed.
bool isPathChar(char c) {
  return isUnreserved(c) || std::string_view("/;:@&=+$,").find(c) != std::string_view::npos;
}
bool isUriChar(char c) { return isPathChar(c) || c == '?'; }
bool isAuthorityChar(char c) { return isPathChar(c) || c == '[' || c == ']'; }
// Characters beyond ASCII, as later URI rules allow them.
bool isOther(char c) { return static_cast<unsigned char>(c) >= 0x80; }

[[noreturn]] void syntaxError(std::string_view reason, std::size_t index, std::string_view text) {
  throw IllegalArgumentError(std::string(reason) + " at index " + std::to_string(index) + ": " + util::shown(text));
}

// Checks text[begin, end) against one component's characters.
void checkComponent(std::string_view text, std::size_t begin, std::size_t end, bool (*allowed)(char),
                    std::string_view component) {
  for (std::size_t i = begin; i < end; ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie inside this component, not merely inside the text: for "%41" starting
      // at 0, end must be at least 3.
      if (i + 2 >= end || !isHex(text[i + 1]) || !isHex(text[i + 2])) syntaxError("Malformed escape pair", i, text);
      i += 2;
    } else if (!allowed(c) && !isOther(c)) {
      syntaxError("Illegal character in " + std::string(component), i, text);
    }
  }
}

Uri parse(std::string_view text) {
  Uri uri;
  std::size_t i = 0;
  const std::size_t colon = text.find(':');
  const std::size_t stop = text.find_first_of("/?#");
  if (colon == 0) syntaxError("Expected scheme name", 0, text);
  // A colon ends a scheme only when it comes before any "/", "?" or "#": "a:b" has the scheme "a",
  // while "./a:b" is a plain path. With no such delimiter stop is npos, the largest value, so the
  // comparison still holds.
  if (colon != std::string_view::npos && colon < stop) {
    if (!isAlpha(text[0])) syntaxError("Illegal character in scheme name", 0, text);
    for (std::size_t k = 1; k < colon; ++k) {
      const char c = text[k];
      if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
        syntaxError("Illegal character in scheme name", k, text);
      }
    }
    uri.scheme = std::string(text.substr(0, colon));
    i = colon + 1;
    if (i == text.size()) syntaxError("Expected scheme-specific part", i, text);
    // Without a slash after the colon the rest is opaque: a "?" stays part of path, and only a
    // fragment is split off.
    if (text[i] != '/') {
      uri.opaque = true;
      const std::size_t hash = text.find('#', i);
      const std::size_t end = hash == std::string_view::npos ? text.size() : hash;
      checkComponent(text, i, end, &isUriChar, "opaque part");
      uri.path = std::string(text.substr(i, end - i));
      if (hash != std::string_view::npos) {
        checkComponent(text, hash + 1, text.size(), &isUriChar, "fragment");
        uri.fragment = std::string(text.substr(hash + 1));
      }
      return uri;
    }
  }
  if (text.substr(i).starts_with("//")) {
    const std::size_t begin = i + 2;
    const std::size_t end = std::min(text.find_first_of("/?#", begin), text.size());
    checkComponent(text, begin, end, &isAuthorityChar, "authority");
    uri.authority = std::string(text.substr(begin, end - begin));
    i = end;
  }
  const std::size_t pathEnd = std::min(text.find_first_of("?#", i), text.size());
  checkComponent(text, i, pathEnd, &isPathChar, "path");
  uri.path = std::string(text.substr(i, pathEnd - i));
  i = pathEnd;
  if (i < text.size() && text[i] == '?') {
    const std::size_t end = std::min(text.find('#', i), text.size());
    checkComponent(text, i + 1, end, &isUriChar, "query");
    uri.query = std::string(text.substr(i + 1, end - i - 1));
    i = end;
  }
  // Whatever is left starts with "#", as path and query leave nothing else behind. A second "#" is
  // refused, since isUriChar() does not admit it.
  if (i < text.size()) {
    checkComponent(text, i + 1, text.size(), &isUriChar, "fragment");
    uri.fragment = std::string(text.substr(i + 1));
  }
  return uri;
}

std::string toText(const Uri& uri) {
  std::string out;
  if (uri.scheme) out += *uri.scheme + ":";
  if (uri.authority) out += "//" + *uri.authority;
  out += uri.path;
  if (uri.query) out += "?" + *uri.query;
  if (uri.fragment) out += "#" + *uri.fragment;
  return out;
}

void dropLastSegment(std::string& output) {
  const std::size_t slash = output.rfind('/');
  output.erase(slash == std::string::npos ? 0 : slash);
}

// Moves one segment at a time, with its leading slash, from input to output. "/a/b/../c" first
// gives "/a/b"; the remaining "/../c" then shrinks to "/c" and drops "/b", which ends in "/a/c". A
// ".." with nothing left to drop is ignored, so the result never climbs above the root.
std::string removeDotSegments(std::string_view input) {
  std::string output;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      // Two characters go, not three, so the slash that begins the next segment remains.
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {
      input.remove_prefix(3);
      dropLastSegment(output);
    } else if (input == "/..") {
      input = "/";
      dropLastSegment(output);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      const std::size_t next = input.find('/', input[0] == '/' ? 1 : 0);
      const std::size_t length = next == std::string_view::npos ? input.size() : next;
      output.append(input.substr(0, length));
      input.remove_prefix(length);
    }
  }
  return output;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

}  // namespace

void checkReference(std::string_view text) { (void)parse(text); }

std::string resolveReference(std::string_view baseText, std::string_view referenceText) {
  const Uri base = parse(baseText);
  const Uri reference = parse(referenceText);
  // The base has been parsed by now, so a malformed one throws even when an absolute reference
  // makes it irrelevant. Such a reference is returned as written, dot segments included.
  if (reference.scheme) return std::string(referenceText);
  if (!base.scheme || base.opaque) throw IllegalArgumentError("Base URI is not absolute and hierarchical: " + util::shown(baseText));
  Uri target;
  target.scheme = base.scheme;
  target.fragment = reference.fragment;
  if (reference.authority) {
    target.authority = reference.authority;
    target.path = removeDotSegments(reference.path);
    target.query = reference.query;
  } else {
    target.authority = base.authority;
    // An empty path means the base document itself: "#x" keeps the base's path and query, and "?q"
    // replaces just the query. The base's fragment is never inherited.
    if (reference.path.empty()) {
      target.path = base.path;
      target.query = reference.query ? reference.query : base.query;
    } else {
      if (reference.path.front() == '/') {
        target.path = removeDotSegments(reference.path);
      } else if (base.authority && base.path.empty()) {
        target.path = removeDotSegments("/" + reference.path);
      } else {
        const std::size_t slash = base.path.rfind('/');
        const std::string directory = slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1);
        target.path = removeDotSegments(directory + reference.path);
      }
      target.query = reference.query;
    }
  }
  return toText(target);
}

std::string filePathOf(std::string_view url) {
  const Uri uri = parse(url);
  if (!uri.scheme) throw IllegalArgumentError("URI is not absolute: " + util::shown(url));
  if (uri.opaque) throw IllegalArgumentError("URI is not hierarchical: " + util::shown(url));
  if (!equalsIgnoringCase(*uri.scheme, "file")) throw IllegalArgumentError("URI scheme is not \"file\": " + util::shown(url));
  if (uri.authority && !uri.authority->empty()) {
    throw IllegalArgumentError("URI has an authority component: " + util::shown(url));
  }
  if (uri.fragment) throw IllegalArgumentError("URI has a fragment component: " + util::shown(url));
  if (uri.query) throw IllegalArgumentError("URI has a query component: " + util::shown(url));
  if (uri.path.empty() || uri.path.front() != '/') throw IllegalArgumentError("URI path component is empty: " + util::shown(url));
  std::string path;
  // Decoding waits until the components are split, so "%3F" becomes a "?" in the file name instead
  // of starting a query.
  for (std::size_t i = 0; i < uri.path.size(); ++i) {
    char c = uri.path[i];
    if (c == '%') {
      // parse() checked that two hexadecimal digits follow.
      c = static_cast<char>(hexValue(uri.path[i + 1]) * 16 + hexValue(uri.path[i + 2]));
      i += 2;
      if (c == '\0') throw IllegalArgumentError("URI path holds a NUL character: " + util::shown(url));
    }
    // A path names the same file with one slash where the URL has several.
    if (c == '/' && !path.empty() && path.back() == '/') continue;
    path += c;
  }
  // "/a/" becomes "/a", while the root "/" keeps its one character.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string fileUrlOf(std::string_view absolutePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (const char c : absolutePath) {
    if (isPathChar(c)) {
      out += c;
    } else {
      // A plain char may be signed, and a negative value shifted would index before kHex.
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace vaxo::core::io::yaml
