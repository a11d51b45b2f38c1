// The pull reader: event order and places, coalesced text, names as written,
// encodings from the document, the nesting cap, malformed input, and the
// same events from a stream read in blocks.

#include "core/io/xml/util/xml_pull_reader.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vaxo::core::io::xml::util {
namespace {

// Holds copies, so the events of two readers can be compared after both have moved on. The
// defaulted comparison includes line and column, so equal lists also mean equal places.
struct Seen {
  XmlEventType type;
  std::string value;  // name of a tag, else the text
  std::uint64_t line;
  std::uint64_t column;
  friend bool operator==(const Seen&, const Seen&) = default;
};

// GoogleTest uses this to print an event when a comparison fails; the type appears as its number.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << static_cast<int>(s.type) << " '" << s.value << "' " << s.line << ":" << s.column;
}

// Starts after the event the reader stands on, so a test can take the first ones itself.
// EndDocument is not in the list, and if next throws, the events gathered so far are lost.
std::vector<Seen> eventsOf(XmlPullReader& reader) {
  std::vector<Seen> seen;
  while (reader.next() != XmlEventType::EndDocument) {
    const XmlEventType type = reader.eventType();
    // The type decides which accessor carries the value: a tag or instruction is known by its
    // name, while a comment, text or CDATA section has only text.
    const bool tag = type == XmlEventType::StartElement || type == XmlEventType::EndElement ||
                     type == XmlEventType::ProcessingInstruction;
    seen.push_back({type, std::string(tag ? reader.localName() : reader.text()), reader.location().line,
                    reader.location().column});
  }
  return seen;
}

std::vector<Seen> eventsOf(std::string_view document) {
  XmlPullReader reader(document);
  return eventsOf(reader);
}

// Reads to the end and drops the events; only the first error's message, with its place, comes
// back.
std::string errorOf(std::string_view document) {
  try {
    eventsOf(document);
  } catch (const XmlStreamError& error) {
    return error.what();
  }
  return "no error";
}

using E = XmlEventType;

TEST(XmlPullReaderTest, EventsBeginWhereTheirFirstCharacterIs) {
  // The XML declaration gives no event. An empty tag gives two, both at its "<": b starts and ends
  // at 4:3. On that line t is at column 7, and the instruction takes 8 to 14, so the end tag is at
  // 15.
  const std::vector<Seen> expected = {
      {E::Comment, " c ", 2, 1},      {E::StartElement, "a", 3, 1}, {E::Characters, "\n  ", 3, 4},
      {E::StartElement, "b", 4, 3},   {E::EndElement, "b", 4, 3},   {E::Characters, "t", 4, 7},
      {E::ProcessingInstruction, "p", 4, 8}, {E::EndElement, "a", 4, 15},
  };
  EXPECT_EQ(eventsOf("<?xml version='1.0'?>\n<!-- c -->\n<a>\n  <b/>t<?p d?></a>"), expected);
}

TEST(XmlPullReaderTest, TextAndCdataArriveAsOneEvent) {
  // Five pieces make the one text: a, the section's <b>, the reference for &, c, and &#65;, which
  // is A.
  XmlPullReader reader("<v>a<![CDATA[<b>]]>&amp;c&#65;</v>");
  ASSERT_EQ(reader.next(), E::StartElement);
  ASSERT_EQ(reader.next(), E::Characters);
  EXPECT_EQ(reader.text(), "a<b>&cA");
  EXPECT_EQ(reader.next(), E::EndElement);
}

// Kept apart, a section is an event between the texts around it, an empty
// one included, each where it begins; attributes left out are not handed out.
TEST(XmlPullReaderTest, CdataSectionsKeptApartAreEventsOfTheirOwn) {
  std::istringstream stream("<v a='1' b='2'>a\r\n<![CDATA[<b>\r\n]]>&amp;c<![CDATA[]]><![CDATA[d]]></v>");
  XmlPullReader reader(stream, XmlPullOptions{.cdataApart = true, .attributes = false});
  ASSERT_EQ(reader.next(), E::StartElement);
  EXPECT_EQ(reader.attributeCount(), 0u);
  const std::vector<Seen> expected = {
      {E::Characters, "a\n", 1, 16}, {E::CData, "<b>\n", 2, 1}, {E::Characters, "&c", 3, 4},
      {E::CData, "", 3, 10},         {E::CData, "d", 3, 22},     {E::EndElement, "v", 3, 35},
  };
  EXPECT_EQ(eventsOf(reader), expected);
}

TEST(XmlPullReaderTest, NamesKeepTheirPrefixesAndAttributesTheirOrder) {
  // Namespaces are not resolved: the prefix stays in the name, and the xmlns declaration counts as
  // an ordinary attribute at index 0. References in values are resolved.
  XmlPullReader reader(R"(<x:a xmlns:x="urn:u" x:b="1" c='2 &lt; 3'/>)");
  ASSERT_EQ(reader.next(), E::StartElement);
  EXPECT_EQ(reader.localName(), "x:a");
  ASSERT_EQ(reader.attributeCount(), 3u);
  EXPECT_EQ(reader.attributeLocalName(0), "xmlns:x");
  EXPECT_EQ(reader.attributeLocalName(1), "x:b");
  EXPECT_EQ(reader.attributeValue(2), "2 < 3");
}

TEST(XmlPullReaderTest, TheEncodingComesFromTheDocument) {
  // Whatever the document's encoding, the reader hands out UTF-8: the single byte E9 becomes C3
  // A9.
  const std::string latin1 = "<?xml version='1.0' encoding='ISO-8859-1'?><a v='\xE9'/>";
  XmlPullReader reader(latin1);
  ASSERT_EQ(reader.next(), E::StartElement);
  EXPECT_EQ(reader.attributeValue(0), "\xC3\xA9");

  // The byte order mark for little-endian UTF-16. With no XML declaration, it alone tells the
  // encoding.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("<a>z</a>")) utf16 += std::string{c, '\0'};
  XmlPullReader wide(utf16);
  wide.next();
  EXPECT_EQ(wide.elementText(), "z");
}

std::string nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<n>";
  for (int i = 0; i < depth; ++i) text += "</n>";
  return text;
}

TEST(XmlPullReaderTest, NestingStopsAtItsCapWithThePlaceOfTheDeepestTag) {
  // At the cap itself everything is still read: one start and one end for each level.
  EXPECT_EQ(eventsOf(nested(XmlPullReader::kMaxDepth)).size(), 2u * XmlPullReader::kMaxDepth);
  // Each "<n>" takes three columns, so the 257th begins at 256 * 3 + 1 = 769.
  EXPECT_EQ(errorOf(nested(XmlPullReader::kMaxDepth + 1)),
            "ParseError at [row,col]:[1,769]\nMessage: Elements nest deeper than 256 levels");
}

TEST(XmlPullReaderTest, MalformedInputIsAPositionedError) {
  struct Case {
    const char* document;
    const char* message;
  };
  // Where an error points depends on its kind: a mismatched end tag at its name (column 9, after
  // "</"), an undefined entity at its "&", and a missing end just past the last character.
  const Case cases[] = {
      {"<a><b></a>", "ParseError at [row,col]:[1,9]\nMessage: mismatched tag"},
      {"<a>&foo;</a>", "ParseError at [row,col]:[1,4]\nMessage: undefined entity"},
      {"<a/><b/>", "ParseError at [row,col]:[1,5]\nMessage: junk after document element"},
      {"<a>", "ParseError at [row,col]:[1,4]\nMessage: no element found"},
      {"<a/>text", "ParseError at [row,col]:[1,5]\nMessage: junk after document element"},
      {"<a>\n\x01</a>", "ParseError at [row,col]:[2,1]\nMessage: not well-formed (invalid token)"},
      {"<!DOCTYPE a>\n<a/>", "ParseError at [row,col]:[1,1]\nMessage: DOCTYPE declarations are not allowed"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.document), c.message) << c.document;
}

TEST(XmlPullReaderTest, SingleByteEncodingsAreReadThroughIconvsTable) {
  // The euro sign is 0x80 in windows-1252 and 0xA4 in ISO-8859-15; the
  // letters of the names differ between the tables.
  struct Case {
    const char* encoding;
    std::string text;      // as written, then in UTF-8
    std::string textUtf8;
    std::string name;
    std::string nameUtf8;
  };
  const Case cases[] = {
      {"windows-1252", "\x80\xE9", "\xE2\x82\xAC\xC3\xA9", "\xE9\x8A", "\xC3\xA9\xC5\xA0"},
      {"ISO-8859-15", "\xA4\xE9", "\xE2\x82\xAC\xC3\xA9", "\xA6\xE9", "\xC5\xA0\xC3\xA9"},
      {"windows-1250", "\x80\xE8", "\xE2\x82\xAC\xC4\x8D", "\x8A\xE8", "\xC5\xA0\xC4\x8D"},
      {"ISO-8859-2", "\xA9\xE8", "\xC5\xA0\xC4\x8D", "\xA9\xE8", "\xC5\xA0\xC4\x8D"},
  };
  for (const Case& c : cases) {
    const std::string document = std::string("<?xml version='1.0' encoding='") + c.encoding + "'?>\n<!-- " + c.text +
                                 " -->\n<a" + c.name + " v='" + c.text + "'>" + c.text + "\n<b/></a" + c.name + ">";
    // Both readers are made anew in each round, because reading uses up the stream.
    for (int from = 0; from < 2; ++from) {
      std::istringstream stream(document);
      XmlPullReader memory(document);
      XmlPullReader streamed(stream);
      XmlPullReader& reader = from == 0 ? memory : streamed;
      ASSERT_EQ(reader.next(), E::Comment) << c.encoding;
      EXPECT_EQ(reader.text(), " " + c.textUtf8 + " ");
      ASSERT_EQ(reader.next(), E::StartElement);
      EXPECT_EQ(reader.localName(), "a" + c.nameUtf8);
      EXPECT_EQ(reader.attributeValue(0), c.textUtf8);
      EXPECT_EQ(reader.next(), E::Characters);
      EXPECT_EQ(reader.text(), c.textUtf8 + "\n");
      ASSERT_EQ(reader.next(), E::StartElement);
      EXPECT_EQ(reader.location(), (XmlLocation{4, 1})) << c.encoding;
    }
  }
}

TEST(XmlPullReaderTest, AnEncodingThatIsNotSingleByteIsRefusedByName) {
  struct Case {
    const char* encoding;
    const char* message;
  };
  // IBM037 is refused here because the declaration naming it is itself written in ASCII, which
  // contradicts that code page. A document really written in it is read, as a later test shows.
  const Case cases[] = {
      {"Shift_JIS", "Unsupported encoding \"Shift_JIS\": only single-byte encodings are read besides UTF-8 and UTF-16"},
      {"EUC-JP", "Unsupported encoding \"EUC-JP\": only single-byte encodings are read besides UTF-8 and UTF-16"},
      {"IBM037", "Unsupported encoding \"IBM037\": its bytes below 0x80 are not ASCII"},
      {"no-such-encoding", "Unknown encoding \"no-such-encoding\""},
  };
  for (const Case& c : cases) {
    const std::string document = std::string("<?xml version='1.0' encoding='") + c.encoding + "'?><a/>";
    // The text up to the opening quote has 30 characters, so column 31 is the first letter of the
    // encoding's name.
    EXPECT_EQ(errorOf(document), std::string("ParseError at [row,col]:[1,31]\nMessage: ") + c.message) << c.encoding;
  }
}

TEST(XmlPullReaderTest, ADocumentWithoutElementsEndsAndASecondRootIsHandedOut) {
  // An empty document is no error for the reader; it simply ends. One with an unclosed element
  // does fail, as shown above.
  EXPECT_TRUE(eventsOf("").empty());
  EXPECT_EQ(eventsOf("<?xml version='1.0'?>\n<!-- c -->\n"), (std::vector<Seen>{{E::Comment, " c ", 2, 1}}));
  // The second root comes as a start event with name, place and depth, but its attribute is not
  // reported, and the next call throws. A caller that stops at the start tag therefore never sees
  // the error.
  XmlPullReader reader("<a/>\n<b x='1'>");
  EXPECT_EQ(reader.next(), E::StartElement);
  EXPECT_EQ(reader.next(), E::EndElement);
  EXPECT_EQ(reader.next(), E::StartElement);
  EXPECT_EQ(reader.localName(), "b");
  EXPECT_EQ(reader.attributeCount(), 0u);
  EXPECT_EQ(reader.location(), (XmlLocation{2, 1}));
  EXPECT_EQ(reader.depth(), 1);
  EXPECT_THROW(reader.next(), XmlStreamError);
  // From a stream, also when the name runs past the end of a 64 KiB block.
  const std::string split = "<a/>" + std::string(65530, ' ') + "<second/>";
  for (const std::string& document : {split, std::string("<a/><second/>")}) {
    std::istringstream stream(document);
    XmlPullReader streamed(stream);
    EXPECT_EQ(streamed.next(), E::StartElement);
    EXPECT_EQ(streamed.next(), E::EndElement);
    ASSERT_EQ(streamed.next(), E::StartElement) << document.size();
    EXPECT_EQ(streamed.localName(), "second");
    // The tag has 9 characters at the very end, so it starts at column size - 9 + 1.
    EXPECT_EQ(streamed.location(), (XmlLocation{1, document.size() - 8}));
    EXPECT_THROW(streamed.next(), XmlStreamError);
  }
}

TEST(XmlPullReaderTest, EventsBeforeAnErrorAreDeliveredFirstAndTheErrorStays) {
  // The wrong end tag spoils only the events after it. The second throw shows that the reader
  // stays failed and does not go on past the error.
  XmlPullReader reader("<a><b/></c>");
  EXPECT_EQ(reader.next(), E::StartElement);
  EXPECT_EQ(reader.next(), E::StartElement);
  EXPECT_EQ(reader.next(), E::EndElement);
  EXPECT_THROW(reader.next(), XmlStreamError);
  EXPECT_THROW(reader.next(), XmlStreamError);
}

// From memory a text is handed out where it lies in the document while its
// pieces are the document's own bytes; line ends, references and CDATA
// sections make it a copy. Both must read as a stream reads them (the
// texts as lxml gives them).
TEST(XmlPullReaderTest, TextsReadTheSameFromMemoryAndFromAStream) {
  struct Case {
    std::string document;
    std::string text;
  };
  // Every kind of line end becomes LF, and comments and instructions are dropped without ending
  // the text. The texts of 70,000 characters are longer than a 64 KiB block and have a CR LF to
  // convert between them.
  const Case cases[] = {
      {"<v>1 2 3</v>", "1 2 3"},
      {"<v>1 2\n3\n</v>", "1 2\n3\n"},
      {"<v>1 2\n3\r\n4\r5&amp;6<![CDATA[7\r\n8]]>9&#10;<!-- c -->\xC3\xA9</v>", "1 2\n3\n4\n5&67\n89\n\xC3\xA9"},
      {"<v><![CDATA[a]]>b</v>", "ab"},
      {"<v>a<?p x?>b</v>", "ab"},
      {"<v>" + std::string(70'000, 'x') + "\r\n" + std::string(70'000, 'y') + "</v>",
       std::string(70'000, 'x') + "\n" + std::string(70'000, 'y')},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><v>\xE9\xE9</v>", "\xC3\xA9\xC3\xA9"},
  };
  // The text of a document whose pieces are its own bytes, LF included, is not copied.
  for (const std::string document : {"<v>1 2 3</v>", "<v>1 2\n3\n</v>", "<v>a\n\n\xC3\xA9<!-- c --></v>"}) {
    XmlPullReader reader(document);
    reader.next();
    // The text starts after the three bytes of "<v>". Equal addresses prove that it is a view into
    // the document, so the document must outlive what elementText returns.
    EXPECT_EQ(reader.elementText().data(), document.data() + 3) << document;
  }
  for (const Case& c : cases) {
    std::istringstream stream(c.document);
    XmlPullReader fromStream(stream);
    XmlPullReader fromMemory(c.document);
    for (XmlPullReader* reader : {&fromStream, &fromMemory}) {
      ASSERT_EQ(reader->next(), E::StartElement);
      // Only the first 80 characters are printed, since one document is over 140,000 long.
      EXPECT_EQ(reader->elementText(), c.text) << c.document.substr(0, 80);
      // elementText leaves the reader on the end tag, so a caller goes on with next as usual.
      EXPECT_EQ(reader->eventType(), E::EndElement);
    }
    // The same text gathered event by event. An instruction in the middle splits it, so "a<?p
    // x?>b" gives two text events, which must join to what elementText returned.
    XmlPullReader events(c.document);
    ASSERT_EQ(events.next(), E::StartElement);
    std::string joined;
    while (events.next() != E::EndElement) {
      if (events.eventType() == E::Characters) joined += events.text();
    }
    EXPECT_EQ(joined, c.text);
  }
}

// A document in EBCDIC goes through its code page's table into UTF-8 before
// expat reads it, a stream a quarter block at a time: a large one, its
// characters of two and three bytes in UTF-8 across every block's end,
// gives from memory and from a stream the events and places of the same
// document written in UTF-8.
TEST(XmlPullReaderTest, AnEbcdicDocumentReadsAsItsUtf8Twin) {
  // IBM037's bytes of the characters used, from the code page's chart.
  const std::vector<std::pair<std::string, char>> code = {
      {"<", '\x4C'}, {"?", '\x6F'}, {"x", '\xA7'}, {"m", '\x94'}, {"l", '\x93'}, {" ", '\x40'},
      {"v", '\xA5'}, {"e", '\x85'}, {"r", '\x99'}, {"s", '\xA2'}, {"i", '\x89'}, {"o", '\x96'},
      {"n", '\x95'}, {"=", '\x7E'}, {"'", '\x7D'}, {"1", '\xF1'}, {".", '\x4B'}, {"0", '\xF0'},
      {"c", '\x83'}, {"d", '\x84'}, {"g", '\x87'}, {"I", '\xC9'}, {"B", '\xC2'}, {"M", '\xD4'},
      {"3", '\xF3'}, {"7", '\xF7'}, {">", '\x6E'}, {"a", '\x81'}, {"/", '\x61'}, {"\n", '\x25'},
      {"\xC3\xA9", '\x51'}, {"\xC2\xA2", '\x4A'}, {"\xC2\xAC", '\x5F'}, {"!", '\x5A'}, {"-", '\x60'}};
  // The declaration names IBM037 although this string is UTF-8; it becomes true once the loop
  // below has translated it.
  std::string utf8 = "<?xml version='1.0' encoding='IBM037'?>\n<a>";
  std::string ebcdic;
  for (int i = 0; i < 40'000; ++i) utf8 += i % 7 == 0 ? "<c v='\xC3\xA9\xC2\xA2'/>\n" : i % 5 == 0 ? "<!--\xC2\xAC-->" : "e\xC3\xA9";
  utf8 += "</a>\n";
  // Each character of one or two UTF-8 bytes becomes one byte. Every entry is a whole character,
  // so the order of the table does not matter.
  for (std::size_t at = 0; at < utf8.size();) {
    bool found = false;
    for (const auto& [text, byte] : code) {
      if (utf8.compare(at, text.size(), text) == 0) {
        ebcdic.push_back(byte);
        at += text.size();
        found = true;
        break;
      }
    }
    // Without this stop a character missing from the table would leave the position unchanged and
    // the loop would never end.
    ASSERT_TRUE(found) << "no byte for " << utf8.substr(at, 4);
  }
  std::string twin = utf8;
  twin.replace(twin.find("IBM037"), 6, "UTF-8");
  const std::vector<Seen> expected = eventsOf(twin);
  // Makes sure the comparison is about a long list and not two that are short or empty.
  ASSERT_GT(expected.size(), 20'000u);
  EXPECT_EQ(eventsOf(ebcdic), expected);
  std::istringstream stream(ebcdic);
  XmlPullReader fromStream(stream);
  EXPECT_EQ(eventsOf(fromStream), expected);
}

// Another spelling of UTF-8 or UTF-16 is read as that encoding, its places
// counted as in a document that names it UTF-8 or UTF-16; a document in
// UTF-32 is refused by the name it declares.
TEST(XmlPullReaderTest, OtherSpellingsOfUtf8AndUtf16AreRead) {
  const std::string body = "'?>\r\n<a v='\xC3\xA9'>\xF0\x9D\x84\x9E<b/>\n</a>";
  const std::vector<Seen> expected = eventsOf("<?xml version='1.0' encoding='UTF-8" + body);
  for (const char* name : {"utf8", "UTF8", "Utf8"}) {
    EXPECT_EQ(eventsOf(std::string("<?xml version='1.0' encoding='") + name + body), expected) << name;
  }
  const auto utf16 = [](const std::string& ascii, bool big) {
    // The mark and the byte order must agree: big-endian puts the zero byte before each ASCII
    // character, little-endian after it.
    std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) {
      out += big ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return out;
  };
  const std::string plain = "'?>\n<a v='x'><b/>\n</a>";
  for (const bool big : {false, true}) {
    const std::vector<Seen> named = eventsOf(utf16("<?xml version='1.0' encoding='UTF-16" + plain, big));
    // Start a, start b, end b, the line break, end a: the count shows that the reference list is
    // complete before the spellings are compared with it.
    ASSERT_EQ(named.size(), 5u);
    for (const char* name : {"UTF16", "utf16", big ? "UTF16BE" : "UTF16LE"}) {
      EXPECT_EQ(eventsOf(utf16(std::string("<?xml version='1.0' encoding='") + name + plain, big)), named) << name;
    }
  }
  // The length is given because the literal contains zero bytes, at which the constructor would
  // otherwise stop. The first two bytes are also the mark of little-endian UTF-16.
  std::string utf32 = std::string("\xFF\xFE\0\0", 4);
  for (const char c : std::string("<?xml version='1.0' encoding='UTF-32'?><a/>")) utf32 += std::string{c, '\0', '\0', '\0'};
  EXPECT_EQ(errorOf(utf32), "ParseError at [row,col]:[1,1]\nMessage: Unsupported encoding \"UTF-32\": only single-byte "
                            "encodings are read besides UTF-8 and UTF-16");
}

TEST(XmlPullReaderTest, ElementTextRefusesAChildElement) {
  XmlPullReader reader("<v>1<!-- x -->2\n<w/></v>");
  reader.next();
  try {
    reader.elementText();
    FAIL();
  } catch (const XmlStreamError& error) {
    EXPECT_STREQ(error.what(), "ParseError at [row,col]:[2,1]\nMessage: Expected text only inside <v> but found the element <w>");
  }
}

TEST(XmlPullReaderTest, AStreamReadInBlocksGivesTheSameEvents) {
  std::string document = "<root>";
  // The items alone make more than 64 KiB, so tags, references and text fall across the ends of
  // blocks.
  for (int i = 0; i < 3000; ++i) document += "<item k=\"" + std::to_string(i) + "\">text &amp; more</item>\n";
  document += std::string(200'000, 'x') + "</root>";
  std::istringstream stream(document);
  XmlPullReader fromStream(stream);
  const std::vector<Seen> streamed = eventsOf(fromStream);
  EXPECT_EQ(streamed, eventsOf(document));
  EXPECT_EQ(streamed.back().type, E::EndElement);
  // The extra character is the line break after the last item: it joins the x's in one text event,
  // although that text runs over several blocks.
  EXPECT_EQ(streamed[streamed.size() - 2].value.size(), 200'000u + 1);
}

// A document in memory has its places counted by the reader, one from a
// stream by expat: both must agree on every event and on every error, line
// breaks of each kind, characters of several bytes and other encodings
// included.
TEST(XmlPullReaderTest, MemoryAndStreamAgreeOnEveryPlace) {
  // If a document is malformed, both lists stay empty, because eventsOf throws before it returns;
  // then only the messages, with their places, are compared.
  const auto both = [](const std::string& document) {
    std::istringstream stream(document);
    XmlPullReader fromStream(stream);
    XmlPullReader fromMemory(document);
    std::vector<Seen> streamed;
    std::vector<Seen> read;
    std::string streamError = "none";
    std::string memoryError = "none";
    try {
      streamed = eventsOf(fromStream);
    } catch (const XmlStreamError& e) {
      streamError = e.what();
    }
    try {
      read = eventsOf(fromMemory);
    } catch (const XmlStreamError& e) {
      memoryError = e.what();
    }
    EXPECT_EQ(read, streamed) << document;
    EXPECT_EQ(memoryError, streamError) << document;
  };
  // Covers CR LF, a lone CR, LF followed by CR, characters of two to four bytes, a byte order mark
  // and a one-byte encoding. Four of the documents are malformed, so the places of errors are
  // compared as well.
  const char* const documents[] = {
      "<a>\r\n  <b/>\r\n\r\n<c>x</c></a>",
      "<a>\r<b/>\r\r<c>\n\r</c>\n</a>",
      "<a t='\xC3\xA9\xE2\x82\xAC'>\xF0\x9F\x98\x80\xC3\xA9<b/>\xE2\x82\xAC<c/></a>",
      "<?xml version='1.0' encoding='utf-8'?>\r\n<a>\xC3\xA9\r\n<b/><!-- \xC3\xA9 --><?p \xC3\xA9?><![CDATA[\xC3\xA9<]]><c/></a>",
      "<?xml version='1.0' encoding='ISO-8859-1'?>\n<a>\xE9\xE9<b/>\n\xE9<c/></a>",
      "\xEF\xBB\xBF<a>\xC3\xA9<b/></a>",
      "<a>\xC3\xA9\xC3\xA9<b></a>",
      "<a>\r\n\xC3\xA9&bogus;</a>",
      "<a>\r\n\xE2\x82\xAC\xFF</a>",
      "<a>\n\n   <b>\r\n</b></a>\r\n<junk/>",
  };
  for (const char* document : documents) both(document);
  std::string wide = "<a>";
  // A line break comes at every seventh step, 286 in all, so lines climb while columns restart; a
  // miscount in either would show in the elements that follow.
  for (int i = 0; i < 2000; ++i) wide += "\xC3\xA9" + std::string(i % 7 == 0 ? "\r\n" : " ") + "<b/>";
  both(wide + "</a>");
}

}  // namespace
}  // namespace vaxo::core::io::xml::util
