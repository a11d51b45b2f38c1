#include "core/io/xml/gains/group_gain_reader.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "captured_streams.hpp"
#include "peak_memory.hpp"
#include "sanitized.hpp"
#include "subprocess.hpp"
#include "temp_directory.hpp"
#include "util/errors.hpp"

namespace vaxo::core::io::xml::gains {
namespace {

using vaxo::util::IllegalArgumentError;
using vaxo::util::NumberFormatError;
using Pid = protocol::protos::types::Pid;
using RootMessage = messages::nano::RootMessageWrapper::RootMessage;

GroupGainReader::Commands read(std::string_view xml) {
  XmlDocument document = XmlDocumentUtils::createDocumentBuilder().parse(xml);
  return GroupGainReader(document).getAsCommand();
}

const RootMessage& root(const GroupGainReader::Commands& commands, std::size_t i) {
  return commands.at(i)->getRootMessage();
}

const Pid& position(const GroupGainReader::Commands& c, std::size_t i) {
  return root(c, i).getSettings().getActuator().getPositionGains();
}
const Pid& velocity(const GroupGainReader::Commands& c, std::size_t i) {
  return root(c, i).getSettings().getActuator().getVelocityGains();
}
const Pid& effort(const GroupGainReader::Commands& c, std::size_t i) {
  return root(c, i).getSettings().getActuator().getEffortGains();
}

template <typename Error>
std::string errorOf(std::string_view xml) {
  try {
    read(xml);
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(GroupGainReaderTest, ReadsOneVectorEntryPerModule) {
  auto c = read(
      "<gains>\n"
      "  <control_strategy>3 4</control_strategy>\n"
      "  <position>\n    <kp>1\t2</kp>\n    <feed_forward>\n      0.5\n      0.25\n    </feed_forward>\n"
      "    <d_on_error>0 1</d_on_error>\n  </position>\n"
      "  <velocity><max_output>10 20</max_output><target_lowpass>1e39 -1e39</target_lowpass></velocity>\n"
      "  <effort><i_clamp>NaN 5</i_clamp><min_target>-inf Infinity</min_target></effort>\n"
      "</gains>");
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(root(c, 0).getSettings().getActuator().getStrategy(), 3);
  EXPECT_EQ(root(c, 1).getSettings().getActuator().getStrategy(), 4);
  EXPECT_EQ(position(c, 0).getKp(), 1.0f);
  EXPECT_EQ(position(c, 1).getKp(), 2.0f);
  EXPECT_EQ(position(c, 0).getFf(), 0.5f);
  EXPECT_EQ(position(c, 1).getFf(), 0.25f);
  EXPECT_TRUE(position(c, 0).hasDOnError());
  EXPECT_FALSE(position(c, 0).getDOnError());
  EXPECT_TRUE(position(c, 1).getDOnError());
  EXPECT_EQ(velocity(c, 1).getMaxOutputValue(), 20.0f);
  EXPECT_EQ(velocity(c, 0).getTargetLowpassGain(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(velocity(c, 1).getTargetLowpassGain(), -std::numeric_limits<float>::infinity());
  EXPECT_FALSE(effort(c, 0).hasIClamp());
  EXPECT_EQ(effort(c, 1).getIClamp(), 5.0f);
  EXPECT_EQ(effort(c, 0).getMinTargetValue(), -std::numeric_limits<float>::infinity());
  // Nothing but the gains and the strategy is set.
  EXPECT_FALSE(root(c, 0).hasCommand());
  EXPECT_FALSE(position(c, 0).hasKi());
}

// One module's command, built alone, holds what the whole list holds for
// it, repeated fields taking the later value as the setters would.
TEST(GroupGainReaderTest, ACommandBuiltAloneEqualsItsEntryOfTheList) {
  XmlDocument document = XmlDocumentUtils::createDocumentBuilder().parse(std::string_view(
      "<gains><control_strategy>3 nan 4</control_strategy>"
      "<position><kp>1 2 3</kp><KP>nan 5 6</KP><d_on_error>0 1 0</d_on_error></position>"
      "<effort><ki>7 8 9</ki></effort></gains>"));
  const GroupGainReader reader(document);
  ASSERT_EQ(reader.size(), 3u);
  const GroupGainReader::Commands all = reader.getAsCommand();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(reader.getAsCommand()[2], all[2]);  // shared, built once
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto alone = reader.getCommand(i);
    EXPECT_EQ(alone->getRootMessage().toString(), all[i]->getRootMessage().toString());
  }
  EXPECT_FLOAT_EQ(position(all, 0).getKp(), 1.0F);
  EXPECT_FLOAT_EQ(position(all, 1).getKp(), 5.0F);
  EXPECT_FALSE(root(all, 1).getSettings().getActuator().hasStrategy());
  EXPECT_EQ(root(all, 2).getSettings().getActuator().getStrategy(), 4);
  EXPECT_THROW(reader.getCommand(3), vaxo::util::IndexOutOfBoundsError);
}

// 200,000 entries in 400 KB: their numbers are read and counted, and no
// module message is made until one is asked for (the count of allocations
// that shows it is in gains_allocation_test.cpp).
TEST(GroupGainReaderTest, AHugeCountCostsItsNumbersNotItsMessages) {
  std::string xml = "<gains><position><kp>";
  for (int i = 0; i < 200000; ++i) xml.append(i == 0 ? "1" : " 1");
  xml.append("</kp></position></gains>");
  const long before = vaxo::testing::peakResidentKiB();
  XmlDocument document = XmlDocumentUtils::createDocumentBuilder().parse(std::string_view(xml));
  const GroupGainReader reader(document);
  EXPECT_EQ(reader.size(), 200000u);
  // About 10 MB; one message per entry took 2.5 GB.
  if (!vaxo::testing::kSanitized) {
    EXPECT_LT(vaxo::testing::peakResidentKiB() - before, 100 * 1024);
  }
  EXPECT_FLOAT_EQ(reader.getCommand(199999)->getRootMessage().getSettings().getActuator().getPositionGains().getKp(),
                  1.0F);
}

TEST(GroupGainReaderTest, EveryFieldTagReachesItsSetter) {
  const std::vector<std::pair<const char*, std::function<float(const Pid&)>>> fields = {
      {"kp", &Pid::getKp},
      {"ki", &Pid::getKi},
      {"kd", &Pid::getKd},
      {"feed_forward", &Pid::getFf},
      {"dead_zone", &Pid::getDeadZone},
      {"i_clamp", &Pid::getIClamp},
      {"punch", &Pid::getPunch},
      {"min_target", &Pid::getMinTargetValue},
      {"max_target", &Pid::getMaxTargetValue},
      {"target_lowpass", &Pid::getTargetLowpassGain},
      {"min_output", &Pid::getMinOutputValue},
      {"max_output", &Pid::getMaxOutputValue},
      {"output_lowpass", &Pid::getOutputLowpassGain},
  };
  float value = 1.0f;
  for (const auto& [tag, getter] : fields) {
    SCOPED_TRACE(tag);
    std::string t(tag);
    std::string v = std::to_string(value);
    auto c = read("<g><effort><" + t + ">" + v + "</" + t + "></effort><velocity><" + t + ">" + v + "</" + t +
                  "></velocity><position><" + t + ">" + v + "</" + t + "></position></g>");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(getter(position(c, 0)), value);
    EXPECT_EQ(getter(velocity(c, 0)), value);
    EXPECT_EQ(getter(effort(c, 0)), value);
    value += 1.0f;
  }
}

struct StrategyCase {
  const char* vector;
  std::vector<int> wire;  // -1: left unset
};

TEST(GroupGainReaderTest, MapsStrategyCodesWithinTheirTolerance) {
  const std::vector<StrategyCase> cases = {
      {"0 1 6", {0, 1, 6}},
      {"2.00005 -0 NaN", {2, 0, -1}},
      {"Inf 5 -inf", {-1, 5, -1}},
  };
  for (const auto& sc : cases) {
    SCOPED_TRACE(sc.vector);
    auto c = read(std::string("<gains><control_strategy>") + sc.vector + "</control_strategy></gains>");
    ASSERT_EQ(c.size(), sc.wire.size());
    for (std::size_t i = 0; i < c.size(); ++i) {
      const auto& actuator = root(c, i).getSettings().getActuator();
      if (sc.wire[i] < 0) {
        EXPECT_FALSE(actuator.hasStrategy());
        EXPECT_FALSE(root(c, i).hasSettings());
      } else {
        EXPECT_EQ(actuator.getStrategy(), sc.wire[i]);
      }
    }
  }
}

struct ErrorCase {
  const char* xml;
  const char* message;
};

TEST(GroupGainReaderTest, RefusesBadVectorsWithTheirMessages) {
  const std::vector<ErrorCase> cases = {
      {"<gains><control_strategy>2.0002</control_strategy></gains>",
       "Input cannot be mapped to a valid control strategy: 2.0002"},
      {"<gains><control_strategy>7</control_strategy></gains>",
       "Input cannot be mapped to a valid control strategy: 7.0"},
      {"<gains><position/><x><position/></x></gains>", "Expected tag position no more than once"},
      {"<gains><velocity/><velocity/></gains>", "Expected tag velocity no more than once"},
      {"<control_strategy><control_strategy>1</control_strategy></control_strategy>",
       "Expected tag control_strategy no more than once"},
      {"<gains><control_strategy>1 2 3</control_strategy><position><kp>1 2</kp></position></gains>",
       "Unexpected vector length in <kp>"},
      {"<gains><position><kp>1 2 3</kp></position><effort><Max_Output>1 2</Max_Output></effort></gains>",
       "Unexpected vector length in <max_output>"},
      {"<gains><effort><ki>1 2</ki><kd>1 2</kd></effort><position><kp>1 2 3</kp></position></gains>",
       "Unexpected vector length in <ki>"},
      {"<gains><kp>1 2</kp><control_strategy>1</control_strategy><position><kp>1 2</kp></position></gains>",
       "Unexpected vector length in <kp>"},
      // A field without text, and a file without any vector.
      {"<gains><position><kp/></position></gains>", "Expected a vector of numbers in <kp>"},
      {"<gains><position><kp>  \n </kp></position></gains>", "Expected a vector of numbers in <kp>"},
      {"<gains><position><kp><v>1</v></kp></position></gains>", "Expected a vector of numbers in <kp>"},
      {"<gains><control_strategy/></gains>", "Expected a vector of numbers in <control_strategy>"},
      {"<gains><position><kq>1</kq></position><kp>1</kp><Position><kp>1</kp></Position></gains>",
       "The gains file holds no control_strategy and no gain field with values"},
      {"<gains/>", "The gains file holds no control_strategy and no gain field with values"},
  };
  for (const auto& ec : cases) {
    SCOPED_TRACE(ec.xml);
    EXPECT_EQ(errorOf<IllegalArgumentError>(ec.xml), ec.message);
  }
  EXPECT_EQ(errorOf<NumberFormatError>("<gains><position><kp>1,2</kp></position></gains>"),
            "For input string: \"1,2\"");
  EXPECT_EQ(errorOf<NumberFormatError>("<gains><position><kp>1 x</kp></position></gains>"),
            "For input string: \"x\"");
}

TEST(GroupGainReaderTest, FindsTheNamesAsTheFileWritesThem) {
  // The document element itself may be the category.
  auto c = read("<position><kp>4</kp></position>");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(position(c, 0).getKp(), 4.0f);
  // A field outside a category, or below a field-less level, is no field;
  // a strategy inside a category is still the strategy; prefixes are names.
  c = read(
      "<gains><kp>9</kp><position><x><kp>9</kp></x><control_strategy>2</control_strategy><kp>3</kp></position>"
      "<g:velocity xmlns:g='urn:x'><kp>9</kp></g:velocity></gains>");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(root(c, 0).getSettings().getActuator().getStrategy(), 2);
  EXPECT_EQ(position(c, 0).getKp(), 3.0f);
  EXPECT_FALSE(root(c, 0).getSettings().getActuator().hasVelocityGains());
  // The same field twice: the later one wins except at its NaN entries.
  c = read("<gains><position><kp>1 2</kp><KP>NaN 3</KP></position></gains>");
  EXPECT_EQ(position(c, 0).getKp(), 1.0f);
  EXPECT_EQ(position(c, 1).getKp(), 3.0f);
  // d_on_error is true for anything but zero.
  c = read("<gains><position><d_on_error>0 1 -0 0.5 Inf</d_on_error></position></gains>");
  ASSERT_EQ(c.size(), 5u);
  const std::vector<bool> expected = {false, true, false, true, true};
  for (std::size_t i = 0; i < c.size(); ++i) EXPECT_EQ(position(c, i).getDOnError(), expected[i]) << i;
  // NaN touches nothing of its module.
  c = read("<gains><position><kp>NaN 5</kp></position></gains>");
  EXPECT_FALSE(root(c, 0).hasSettings());
  EXPECT_EQ(position(c, 1).getKp(), 5.0f);
}

TEST(GroupGainReaderTest, ReadsCommentsAndCdataAsTheFirstChild) {
  auto c = read(
      "<gains><position><kp>1 2<!-- cut -->3</kp><!-- between --><ki><!--7 8--></ki>"
      "<kd><![CDATA[5 6]]></kd><punch>&#49; &#x32;</punch></position></gains>");
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(position(c, 1).getKp(), 2.0f);
  EXPECT_EQ(position(c, 1).getKi(), 8.0f);
  EXPECT_EQ(position(c, 0).getKd(), 5.0f);
  EXPECT_EQ(position(c, 1).getPunch(), 2.0f);
}

// A CDATA section is a node of its own, as in libxml2's tree (xmllint
// --debug shows the same children): only the first child holds the vector.
// Adjacent sections are one node, as adjacent text is one, whatever their
// boundaries cut; anything between two sections, a blank too, keeps them
// apart.
TEST(GroupGainReaderTest, ReadsAdjacentCdataSectionsAsOneNodeApartFromTheTextAroundThem) {
  struct Case {
    const char* kp;
    const char* read;  // kp of each module, or the error
  };
  const Case cases[] = {
      {"1 2<![CDATA[ 3]]>", "1 2"},
      {"<![CDATA[1]]> 2 3", "1"},
      {"  <![CDATA[1 2]]>", "1 2"},
      {"1 &amp;&#32;2", "For input string: \"&\""},
      {"1 2<?pi x?>3", "1 2"},
      {"<![CDATA[1]]><![CDATA[ ]]><![CDATA[2]]>", "1 2"},
      {"<![CDATA[1 ]]><![CDATA[2]]>", "1 2"},
      {"<![CDATA[]]><![CDATA[1]]><![CDATA[]]>", "1"},
      {"<![CDATA[1]]><![CDATA[ 2]]>3", "1 2"},
      {"<![CDATA[1]]> <![CDATA[ 2]]>", "1"},
      {"<![CDATA[1]]><!-- --><![CDATA[ 2]]>", "1"},
      {"<![CDATA[1]]><?pi?><![CDATA[ 2]]>", "1"},
      {"<![CDATA[1]]>&#32;<![CDATA[ 2]]>", "1"},
      {"<![CDATA[5]]]]><![CDATA[>]]>", "For input string: \"5]]>\""},
      {"<![CDATA[ 1\r\n]]><![CDATA[\r2 ]]>", "1 2"},
      // An empty section is still the first child: an empty vector, no number in it.
      {"<![CDATA[]]>1", "empty String"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kp);
    const std::string xml = std::string("<gains><position><kp>") + c.kp + "</kp></position></gains>";
    std::string got;
    try {
      const auto commands = read(xml);
      for (std::size_t i = 0; i < commands.size(); ++i) {
        got += (i == 0 ? "" : " ") + std::to_string(static_cast<int>(position(commands, i).getKp()));
      }
    } catch (const NumberFormatError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.read);
  }
  // Joined sections are one node of the bound, however many there are.
  std::string many = "<gains><position><kp><![CDATA[1]]>";
  for (std::size_t i = 0; i < DocumentBuilder::kMaxNodes; ++i) many += "<![CDATA[]]>";
  const auto joined = read(many + "</kp></position></gains>");
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(position(joined, 0).getKp(), 1.0f);
}

// What a document may cost: attributes on one element are read in time
// linear in their bytes (four times as many take about four times the time
// of this thread, where libxml2, comparing each attribute with every
// earlier one, took sixteen), 200,000 of them are read as well, a document
// of more than kMaxNodes nodes is refused where it passes the bound, and
// more than kMaxFileBytes bytes are refused before they are parsed.
TEST(GroupGainReaderTest, ADocumentCostsItsBytesWithinItsBounds) {
  // Names of one width, so that eight times the attributes are eight times the bytes.
  const auto withAttributes = [](int count) {
    std::string attributes;
    char attribute[32];
    for (int i = 0; i < count; ++i) {
      std::snprintf(attribute, sizeof attribute, " a%06d='%d'", i, i % 10);
      attributes += attribute;
    }
    return "<gains><position" + attributes + "><kp>1 2</kp></position></gains>";
  };
  // Linear reading costs the larger about eight times the smaller (twice
  // that where the larger's table of names outgrows the caches, as it does
  // on a busy machine), quadratic sixty-four times; the least of five
  // reads of each, taken in turns, is what a read costs when nothing else
  // gets in its way (a first read pays for page faults, an emulator for
  // its translations).
  const std::string once = withAttributes(5000);
  const std::string eightTimes = withAttributes(40000);
  const auto cpuSeconds = [] {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  };
  double least[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 2; ++i) {
      const double start = cpuSeconds();
      auto c = read(i == 0 ? once : eightTimes);
      least[i] = std::min(least[i], cpuSeconds() - start);
      ASSERT_EQ(c.size(), 2u);
    }
  }
  EXPECT_LT(least[1], 24.0 * least[0]) << least[0] << " s for 5,000 attributes, " << least[1] << " s for 40,000";
  auto c = read(withAttributes(200000));
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(position(c, 1).getKp(), 2.0f);

  // The root, a category, a field, its text: four nodes, then blank elements.
  const auto nodes = [](std::size_t count) {
    std::string xml = "<gains><position><kp>1</kp></position>";
    for (std::size_t i = 4; i < count; ++i) xml += "<x/>";
    return xml + "</gains>";
  };
  EXPECT_EQ(read(nodes(DocumentBuilder::kMaxNodes)).size(), 1u);
  try {
    read(nodes(DocumentBuilder::kMaxNodes + 1));
    ADD_FAILURE() << "read";
  } catch (const XmlParseError& e) {
    // The first <x/> at column 39 is the fifth node.
    const std::size_t column = 39 + 4 * (DocumentBuilder::kMaxNodes + 1 - 5);
    EXPECT_EQ(std::string(e.what()), "Invalid gains XML at line 1, column " + std::to_string(column) +
                                         ": more than 100000 elements, texts and comments");
  }

  std::string large = "<gains><position><kp>1</kp></position></gains>";
  large.resize(DocumentBuilder::kMaxFileBytes, ' ');
  EXPECT_EQ(read(large).size(), 1u);
  large.push_back(' ');
  EXPECT_EQ(errorOf<XmlParseError>(large), "Invalid gains XML: the file is too large");
}

TEST(GroupGainReaderTest, RefusesMalformedXmlWithItsPlace) {
  // Bytes that are not of the declared encoding: refused, and nothing printed.
  auto streams = testing::captured([] {
    EXPECT_THROW(read("<?xml version='1.0' encoding='ISO-2022-JP'?><gains>\x1b$B\xd4\xd4\xd4></gains>"),
                 XmlParseError);
    EXPECT_THROW(read("<gains><position><kp>1 \xff\xfe</kp></position></gains>"), XmlParseError);
  });
  EXPECT_EQ(streams.err, "");
  EXPECT_EQ(streams.out, "");
  EXPECT_THROW(read("<gains><kp>1</gains>"), XmlParseError);
  EXPECT_THROW(read("<gains><position><kp>1</kp></position></gains><gains/>"), XmlParseError);
  EXPECT_THROW(read(""), XmlParseError);
  EXPECT_THROW(read("<?xml version='1.0'?>"), XmlParseError);
  try {
    read("<gains>\n  <position>\n    <kp>1</kq>\n</gains>");
    FAIL();
  } catch (const XmlParseError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Invalid gains XML at line 3, column ", 0), 0u) << e.what();
  }
}

// The hostile files, built by lxml, each refused with its place, while the
// marker file stays unopened and the listener sees no connection.
TEST(GroupGainReaderHostileTest, LoadsNothingFromOutsideTheFile) {
  testing::TempDirectory dir;
  auto marker = dir.file("marker.txt");
  std::ofstream(marker) << "5";

  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));

  auto made = testing::runProcess({VAXO_PYTHON, VAXO_FIXTURE_SCRIPT, dir.path().string(), port, marker.string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;

  const std::vector<std::string> hostile = {"xxe.xml", "dtd_url.xml", "billion_laughs.xml", "deep.xml"};
  for (const auto& name : {"mixed_case.xml", "cdata.xml", "cdata_vector.xml", "xxe.xml", "dtd_url.xml",
                           "billion_laughs.xml", "deep.xml"}) {
    auto lint = testing::runProcess({"/usr/bin/xmllint", "--noout", "--nonet", "--huge", dir.file(name).string()});
    EXPECT_EQ(lint.exitCode, 0) << name << ": " << lint.err;
  }

  int watch = ::inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, marker.c_str(), IN_OPEN | IN_ACCESS), 0);

  for (const auto& name : hostile) {
    SCOPED_TRACE(name);
    try {
      GroupGainReader::readFile(dir.file(name));
      ADD_FAILURE() << "read";
    } catch (const XmlParseError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Invalid gains XML at line ", 0), 0u) << e.what();
      if (name != "deep.xml") {
        EXPECT_NE(std::string(e.what()).find("a DOCTYPE is not accepted"), std::string::npos);
      }
    }
  }
  auto mixed = GroupGainReader::readFile(dir.file("mixed_case.xml"));
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_FALSE(root(mixed, 0).getSettings().getActuator().hasStrategy());
  EXPECT_EQ(position(mixed, 1).getKp(), 2.0f);
  EXPECT_EQ(position(mixed, 1).getKd(), 0.25f);
  auto cdata = GroupGainReader::readFile(dir.file("cdata_vector.xml"));
  ASSERT_EQ(cdata.size(), 2u);
  EXPECT_EQ(velocity(cdata, 1).getKi(), 4.0f);
  EXPECT_THROW(GroupGainReader::readFile(dir.file("cdata.xml")), NumberFormatError);
  EXPECT_THROW(GroupGainReader::readFile(dir.file("missing.xml")), vaxo::util::IoError);

  char events[4096];
  EXPECT_LT(::read(watch, events, sizeof(events)), 0) << "the marker file was opened";
  pollfd pending{listener, POLLIN, 0};
  EXPECT_EQ(::poll(&pending, 1, 0), 0) << "the listener was contacted";
  ::close(watch);
  ::close(listener);
}

}  // namespace
}  // namespace vaxo::core::io::xml::gains
