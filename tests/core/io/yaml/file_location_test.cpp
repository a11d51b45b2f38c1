/*
 * Checks how file references and `file:` URLs turn into paths, and back. Relative references are
 * resolved both here and by Python's `urljoin`, and the two outputs must agree as one text. The
 * path and error cases are tables of exact expected strings, each run by a loop that names the
 * failing row.
 */
#include "core/io/yaml/file_location.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "subprocess.hpp"
#include "util/errors.hpp"

namespace vaxo::core::io::yaml {
namespace {

using vaxo::util::IllegalArgumentError;

constexpr const char* kBase = "file:///robots/r1/config.yaml";

// References a configuration file holds, resolved as Python's urllib does.
constexpr const char* kReferences[] = {
    "gains/arm.xml", "../common/arm.kinml", "/opt/g.xml", "./a.xml", "a/./b/../c.xml", "../../../../x.xml", "..",
    ".", "a/", "file:///elsewhere/b.xml", "%41rm.xml", "a;b.xml", "~user/x", "a:b/c",
};

TEST(FileLocationTest, ResolvesReferencesAsPythonsUrllibDoes) {
  std::string script = "import urllib.parse\nfor r in [";
  for (const char* reference : kReferences) script += std::string("'") + reference + "', ";
  script += "]:\n    print(urllib.parse.urljoin('" + std::string(kBase) + "', r))\n";
  const auto result = vaxo::testing::runProcess({VAXO_PYTHON, "-c", script});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::string mine;
  for (const char* reference : kReferences) {
    // "a:b/c" has a scheme of its own for both readers.
    mine += resolveReference(kBase, reference) + "\n";
  }
  EXPECT_EQ(mine, result.out);
}

struct PathCase {
  const char* url;
  const char* path;
};

// The scheme matches in either case, %C3%A9 decodes to two raw bytes, and doubled or trailing
// slashes go, except the root's own.
constexpr PathCase kPaths[] = {
    {"file:///robots/r1/gains/arm.xml", "/robots/r1/gains/arm.xml"},
    {"file:/robots/x.yaml", "/robots/x.yaml"},
    {"FILE:///a%20b/%C3%A9.yaml", "/a b/\xC3\xA9.yaml"},
    {"file:///a//b/", "/a/b"},
    {"file:///", "/"},
};

TEST(FileLocationTest, FileUrlsBecomeAbsolutePaths) {
  for (const PathCase& c : kPaths) EXPECT_EQ(filePathOf(c.url), c.path) << c.url;
}

TEST(FileLocationTest, PathsRoundTripThroughTheirUrl) {
  for (const char* path : {"/robots/r1/config.yaml", "/a b/c#d?e%f.yaml", "/\xC3\xA9t\xC3\xA9/x", "/x:y;z"}) {
    const std::string url = fileUrlOf(path);
    // '%' is not among the characters looked for, because the escapes themselves begin with it.
    EXPECT_EQ(url.find_first_of(" #?\x80\xC3"), std::string::npos) << url;
    EXPECT_EQ(filePathOf(url), path) << url;
  }
}

struct BadCase {
  const char* base;
  const char* reference;
  const char* message;
};

// Syntax errors quote the reference as written and count from 0, so the space in "a b.xml" is at
// index 1. Errors about a component quote the resolved URL.
constexpr BadCase kBad[] = {
    {kBase, "a b.xml", "Illegal character in path at index 1: a b.xml"},
    {kBase, "a%zz.xml", "Malformed escape pair at index 1: a%zz.xml"},
    {kBase, "a%4", "Malformed escape pair at index 1: a%4"},
    {kBase, "x.xml?q=1", "URI has a query component: file:///robots/r1/x.xml?q=1"},
    {kBase, "x.xml#f", "URI has a fragment component: file:///robots/r1/x.xml#f"},
    {kBase, "http://host/x.xml", "URI scheme is not \"file\": http://host/x.xml"},
    {kBase, "//host/x.xml", "URI has an authority component: file://host/x.xml"},
    {kBase, "mailto:a@b", "URI is not hierarchical: mailto:a@b"},
    {kBase, "%00.xml", "URI path holds a NUL character: file:///robots/r1/%00.xml"},
    {kBase, ":x", "Expected scheme name at index 0: :x"},
    {"robots/config.yaml", "x.xml", "Base URI is not absolute and hierarchical: robots/config.yaml"},
};

TEST(FileLocationTest, BadReferencesAreArgumentErrorsThatNameThem) {
  for (const BadCase& c : kBad) {
    try {
      filePathOf(resolveReference(c.base, c.reference));
      ADD_FAILURE() << c.reference << " resolved";
    } catch (const IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace vaxo::core::io::yaml
