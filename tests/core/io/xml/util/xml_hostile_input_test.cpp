// Documents built to attack a reader, made by lxml (hostile_fixtures.py)
// and read through the binding from their files: each hostile one is
// refused with its place, and nothing outside the document is touched: the
// file an entity names is a FIFO that notices being opened, the DTD URL
// points at a listener on 127.0.0.1 that notices a connection.

#include "core/io/xml/util/x_schema.hpp"

#include "core/io/xml/util/xml_adapters.hpp"
#include "subprocess.hpp"
#include "temp_directory.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vaxo::core::io::xml::util {
namespace {

struct Node {
  std::optional<std::int32_t> a;
  std::optional<std::int32_t> b;
  std::vector<std::string> values;
  std::vector<Node> children;
};

const XSchema<Node>& nodeSchema() {
  static const XSchema<Node> schema = [] {
    XSchema<Node> s("n");
    s.addAttribute<std::int32_t>(
        "b", [](const Node& n) { return n.b; }, [](Node& n, std::optional<std::int32_t> v) { n.b = v; },
        XmlAdapters::INTEGER);
    return s;
  }();
  return schema;
}

// n elements nested to any depth: the reader's cap is what stops them.
const XSchema<Node>& deepSchema() {
  static XSchema<Node> schema("n");
  static const bool built = [] {
    schema.addElementList<Node>("n", [](Node& n) { return &n.children; }, &schema);
    return true;
  }();
  static_cast<void>(built);
  return schema;
}

// Accepts root, CHILD and value children, and n children nested freely.
const XSchema<Node>& rootSchema() {
  static const XSchema<Node> schema = [] {
    XSchema<Node> s = nodeSchema().extend<Node>("root");
    s.addAttribute<std::int32_t>(
        "a", [](const Node& n) { return n.a; }, [](Node& n, std::optional<std::int32_t> v) { n.a = v; },
        XmlAdapters::INTEGER);
    s.addElementList<Node>("child", [](Node& n) { return &n.children; }, &nodeSchema());
    s.addElement<std::string>(
        "value", [](const Node&) { return std::optional<std::string>(); },
        [](Node& n, std::optional<std::string> v) { n.values.push_back(*v); }, XmlAdapters::STRING);
    s.addElementList<Node>("n", [](Node& n) { return &n.children; }, &deepSchema());
    return s;
  }();
  return schema;
}

// A listening TCP socket on 127.0.0.1 at a free port.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("no listener");
    }
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  std::uint16_t port() const { return port_; }
  bool connected() const {
    const int client = ::accept(fd_, nullptr, nullptr);
    if (client >= 0) ::close(client);
    return client >= 0;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A FIFO whose writer side waits for a reader: opening it to read, which is
// what loading the file would do, lets the waiting thread through.
class Tripwire {
 public:
  explicit Tripwire(std::filesystem::path path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("no fifo");
    waiter_ = std::thread([this] {
      const int fd = ::open(path_.c_str(), O_WRONLY);
      if (!released_) opened_ = true;
      if (fd >= 0) ::close(fd);
    });
  }
  ~Tripwire() {
    released_ = true;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    waiter_.join();
    if (fd >= 0) ::close(fd);
  }
  bool opened() const { return opened_; }

 private:
  std::filesystem::path path_;
  std::atomic<bool> opened_{false};
  std::atomic<bool> released_{false};
  std::thread waiter_;
};

// Line and column of the first occurrence of the text, both from 1.
XmlLocation placeOf(const std::string& document, const std::string& text, std::size_t occurrence = 1) {
  std::size_t at = std::string::npos;
  for (std::size_t k = 0; k < occurrence; ++k) at = document.find(text, at == std::string::npos ? 0 : at + 1);
  XmlLocation place;
  for (std::size_t i = 0; i < at; ++i) {
    if (document[i] == '\n') {
      ++place.line;
      place.column = 1;
    } else {
      ++place.column;
    }
  }
  return place;
}

class XmlHostileInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const testing::ProcessResult made = testing::runProcess(
        {"/usr/bin/python3", VAXO_XML_FIXTURES, folder_.path().string(), std::to_string(listener_.port()),
         marker_.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }
  void TearDown() override {
    EXPECT_FALSE(listener_.connected()) << "a reader connected to the DTD listener";
    EXPECT_FALSE(tripwire_.opened()) << "a reader opened the entity's file";
  }

  std::filesystem::path file(const std::string& name) const { return folder_.file(name); }

  testing::TempDirectory folder_;
  std::filesystem::path marker_ = folder_.file("marker");
  Tripwire tripwire_{marker_};
  Listener listener_;
};

TEST_F(XmlHostileInputTest, MixedCaseNamesAndCdataReadAsDeclared) {
  const Node mixed = XSchemaBase::readXml(rootSchema(), file("mixed_case.xml"));
  EXPECT_EQ(mixed.a, 1);
  ASSERT_EQ(mixed.children.size(), 1u);
  EXPECT_EQ(mixed.children[0].b, 2);
  EXPECT_EQ(mixed.values, std::vector<std::string>{"3"});

  const Node cdata = XSchemaBase::readXml(rootSchema(), file("cdata.xml"));
  EXPECT_EQ(cdata.values, (std::vector<std::string>{"1 ", " 2 <&> "}));
}

TEST_F(XmlHostileInputTest, EveryHostileDocumentIsRefusedWhereItsAttackBegins) {
  struct Case {
    const char* file;
    const char* at;  // where the error points
    std::size_t occurrence;
    const char* message;
  };
  const Case cases[] = {
      {"xxe.xml", "<!DOCTYPE", 1, "DOCTYPE declarations are not allowed"},
      {"dtd_url.xml", "<!DOCTYPE", 1, "DOCTYPE declarations are not allowed"},
      {"parameter_entity.xml", "<!DOCTYPE", 1, "DOCTYPE declarations are not allowed"},
      {"billion_laughs.xml", "<!DOCTYPE", 1, "DOCTYPE declarations are not allowed"},
      {"deep.xml", "<n>", 256, "Elements nest deeper than 256 levels"},
  };
  for (const Case& c : cases) {
    const std::string document = testing::readText(file(c.file));
    const XmlLocation place = placeOf(document, c.at, c.occurrence);
    try {
      XSchemaBase::readXml(rootSchema(), file(c.file));
      ADD_FAILURE() << c.file << " was read";
    } catch (const XmlStreamError& error) {
      ASSERT_TRUE(error.location()) << c.file;
      EXPECT_EQ(*error.location(), place) << c.file << ": " << error.what();
      EXPECT_EQ(error.text(), c.message) << c.file;
    }
  }
}

}  // namespace
}  // namespace vaxo::core::io::xml::util
