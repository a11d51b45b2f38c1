// libexpat pushes events through callbacks; this reader turns that into
// pulling. From a stream it hands expat one block at a time and queues the
// events of that block, so the queue holds at most one block's events. A
// document in memory is parsed in one call, its events queued as they come:
// an expat given its input in parts brings its own
// line and column up to date over every byte it has read, which took longer
// than the whole parse. Their places are counted here instead, from the
// byte offset of each event, by the rules expat counts by (a character is
// one column, CR, LF and CR LF each end a line), for a UTF-8 document; one
// in another encoding keeps expat's count. Such an event keeps only its
// offset until its place is asked for: most never are, and counting them all
// walked every byte of the document once more. Text arrives from expat in
// pieces (around entity references, CDATA sections, line ends, buffer ends)
// and is collected until the next event that is not text, so a run of text
// and CDATA is one event; while its pieces are the document's own bytes, one
// after the other, the event is a view of the document and nothing is copied.
//
// Invariants: a queued event's strings are only reused once the caller has
// moved past it; an error found by expat or by a callback is raised after the
// events queued before it have been handed out, and again on every later call.

#include "core/io/xml/util/xml_pull_reader.hpp"

#include "core/io/xml/util/document_encoding.hpp"
#include "core/io/xml/util/single_byte_encoding.hpp"
#include "util/ascii.hpp"
#include "util/errors.hpp"

#include <expat.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

namespace vaxo::core::io::xml::util {
namespace {

// Bytes handed to expat per call from the stream.
constexpr std::size_t kBlockSize = 64 * 1024;

bool startsName(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool endsName(unsigned char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

// Characters in [p, end) of valid UTF-8: the bytes that do not continue a
// sequence (10xxxxxx), eight at a time: a byte's flag is 1 in its lowest
// bit, and one multiplication adds the eight flags into the top byte.
std::uint64_t countCharacters(const char* p, const char* end) noexcept {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  std::uint64_t continuing = 0;
  const auto total = static_cast<std::uint64_t>(end - p);
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    continuing += (((word & ~(word << 1) & kHigh) >> 7) * kOnes) >> 56;
  }
  for (; p != end; ++p) continuing += (static_cast<unsigned char>(*p) & 0xC0) == 0x80 ? 1 : 0;
  return total - continuing;
}

// Line and column of byte offsets met in increasing order.
class PositionCounter {
 public:
  XmlLocation at(std::string_view document, std::uint64_t target) {
    if (target < offset_) *this = PositionCounter();
    const char* p = document.data() + offset_;
    const char* const end = document.data() + std::min<std::uint64_t>(target, document.size());
    while (p < end) {
      const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      const char* const limit = lf != nullptr ? lf : end;
      const auto* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(limit - p)));
      const char* const lineEnd = cr != nullptr ? cr : limit;
      if (lineEnd != p) {
        column_ += countCharacters(p, lineEnd);
        afterCr_ = false;
      }
      if (lineEnd == end) break;
      // An LF right after a CR ends the line the CR ended.
      if (*lineEnd == '\r' || !afterCr_) {
        ++line_;
        column_ = 0;
      }
      afterCr_ = *lineEnd == '\r';
      p = lineEnd + 1;
    }
    offset_ = static_cast<std::uint64_t>(end - document.data());
    return XmlLocation{line_, column_ + 1};
  }

 private:
  std::uint64_t offset_ = 0;
  std::uint64_t line_ = 1;
  std::uint64_t column_ = 0;
  bool afterCr_ = false;
};

// Where an event begins: a line and column, or for a document whose places
// are counted here, its byte offset until the place is asked for.
struct Place {
  XmlLocation location;
  std::uint64_t offset = 0;
  bool counted = true;  // location holds the place; else offset does
};

struct Event {
  XmlEventType type = XmlEventType::StartDocument;
  std::string name;
  std::string text;             // unless the text is a view of the document
  std::size_t viewOffset = 0;   // of the text in the document, when it is a view
  std::size_t viewLength = 0;
  bool textIsView = false;
  std::vector<std::string> attributeNames;
  std::vector<std::string> attributeValues;
  std::size_t attributeCount = 0;
  Place place;
  int depth = 0;
};

}  // namespace

struct XmlPullReader::Impl {
  XML_Parser parser = nullptr;
  std::string_view document;  // the memory source; unused when reading a stream
  std::istream* input = nullptr;
  std::size_t offset = 0;     // of the memory source, handed to expat so far
  bool finalGiven = false;    // expat has been given the last bytes
  bool finished = false;
  bool sawElement = false;    // a start tag has been read
  bool afterRoot = false;     // the root element has ended
  std::string encodingError;  // why the document's encoding was refused
  bool utf8 = true;           // no other encoding declared
  bool readAsUtf8 = false;    // expat reads UTF-8 whatever the declaration names (planEncoding)
  bool planned = false;       // the stream's encoding plan is made
  EncodingPlan plan;          // how the document's bytes reach expat
  std::string transcoded;     // a memory document in EBCDIC, in UTF-8: the document expat reads
  std::string raw;            // the stream's bytes read and not yet handed to expat: the first block, or EBCDIC ones
  std::size_t rawOffset = 0;  // of the next of them
  bool rawEnded = false;      // the stream has no bytes after raw
  std::string converted;      // a block of raw in UTF-8
  bool attributes = true;     // start tags hand out their attributes
  std::optional<XmlStreamError> error;

  std::vector<Event> queue;   // slots [head, head + count) are pending; queue[head] is current once handed out
  std::size_t head = 0;
  std::size_t count = 0;
  Event start;                // the StartDocument event before the first next()
  Event* current = &start;
  bool holding = false;       // queue[head] is the current event, handed out
  Place lastStart;            // of the latest start tag: an empty-element tag's end is there too

  std::string pendingText;    // text collected since the last event, unless it is a view
  bool hasPendingText = false;
  bool pendingIsView = false; // the text so far is document[viewStart, viewEnd)
  std::size_t viewStart = 0;
  std::size_t viewEnd = 0;
  Place pendingTextPlace;
  std::string joinedText;     // elementText's text when it came in several events
  int depth = 0;
  // A memory document in UTF-8 has its places counted here.
  bool ownPositions = false;
  PositionCounter positions;

  Impl() {
    parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) throw std::bad_alloc();
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &Impl::onStart, &Impl::onEnd);
    XML_SetCharacterDataHandler(parser, &Impl::onText);
    XML_SetCommentHandler(parser, &Impl::onComment);
    XML_SetProcessingInstructionHandler(parser, &Impl::onProcessingInstruction);
    XML_SetStartDoctypeDeclHandler(parser, &Impl::onDoctype);
    // The DOCTYPE refusal keeps these from ever being reached; they refuse too.
    XML_SetEntityDeclHandler(parser, &Impl::onEntityDeclaration);
    XML_SetExternalEntityRefHandler(parser, &Impl::onExternalEntity);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetXmlDeclHandler(parser, &Impl::onXmlDeclaration);
    XML_SetUnknownEncodingHandler(parser, &Impl::onUnknownEncoding, this);
    start.place.location = XmlLocation{1, 1};
  }

  void readFromMemory(std::string_view bytes) {
    document = bytes;
    applyPlan(planEncoding(bytes.substr(0, std::min(bytes.size(), kBlockSize))));
    if (plan.kind == EncodingPlan::Kind::Table) {
      appendThroughTable(plan.table, bytes, transcoded);
      bytes = document = transcoded;
    }
    // Without a byte-order mark or a NUL in its first bytes the document is
    // UTF-8 unless its declaration names another encoding.
    const auto byte = [&](std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x20; };
    ownPositions = byte(0) != 0xEF && byte(0) != 0xFE && byte(0) != 0xFF && byte(0) != 0 && byte(1) != 0;
  }
  ~Impl() { XML_ParserFree(parser); }

  void applyPlan(EncodingPlan made) {
    plan = std::move(made);
    planned = true;
    if (plan.kind == EncodingPlan::Kind::Refused) {
      error.emplace(XmlLocation{1, 1}, plan.reason);
    } else if (plan.kind != EncodingPlan::Kind::AsIs) {
      XML_SetEncoding(parser, plan.protocol);
      readAsUtf8 = std::string_view(plan.protocol) == "UTF-8";
    }
  }

  // Reads up to size bytes of the stream into raw, from its start.
  void readRaw(std::size_t size) {
    raw.resize(size);
    input->read(raw.data(), static_cast<std::streamsize>(size));
    if (input->bad()) throw vaxo::util::IoError("Could not read the XML document");
    const std::streamsize got = input->gcount();
    raw.resize(static_cast<std::size_t>(got));
    rawOffset = 0;
    rawEnded = got == 0 || input->eof();
  }

  // Hands expat the stream's next bytes; the first block is read to plan
  // how, and one in EBCDIC goes through its table a quarter block at a
  // time, so that its UTF-8 fits a block.
  XML_Status parseStream() {
    if (!planned) {
      readRaw(kBlockSize);
      applyPlan(planEncoding(raw));
      if (error) throw *error;
    }
    const bool table = plan.kind == EncodingPlan::Kind::Table;
    if (rawOffset == raw.size() && !rawEnded) {
      if (!table) {
        void* buffer = XML_GetBuffer(parser, static_cast<int>(kBlockSize));
        if (buffer == nullptr) throw std::bad_alloc();
        input->read(static_cast<char*>(buffer), static_cast<std::streamsize>(kBlockSize));
        if (input->bad()) throw vaxo::util::IoError("Could not read the XML document");
        const std::streamsize got = input->gcount();
        finalGiven = got == 0 || input->eof();
        return XML_ParseBuffer(parser, static_cast<int>(got), finalGiven ? XML_TRUE : XML_FALSE);
      }
      readRaw(kBlockSize / 4);
    }
    const std::size_t take = std::min(raw.size() - rawOffset, table ? kBlockSize / 4 : kBlockSize);
    const std::string_view bytes = std::string_view(raw).substr(rawOffset, take);
    converted.clear();
    if (table) appendThroughTable(plan.table, bytes, converted);
    const std::string_view given = table ? std::string_view(converted) : bytes;
    void* buffer = XML_GetBuffer(parser, static_cast<int>(std::max<std::size_t>(given.size(), 1)));
    if (buffer == nullptr) throw std::bad_alloc();
    std::memcpy(buffer, given.data(), given.size());
    rawOffset += take;
    finalGiven = rawEnded && rawOffset == raw.size();
    return XML_ParseBuffer(parser, static_cast<int>(given.size()), finalGiven ? XML_TRUE : XML_FALSE);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // The place of expat's current event, left uncounted when it is ours to count.
  Place mark() {
    Place place;
    if (ownPositions) {
      const XML_Index at = XML_GetCurrentByteIndex(parser);
      if (at >= 0) {
        place.offset = static_cast<std::uint64_t>(at);
        place.counted = false;
        return place;
      }
    }
    place.location = XmlLocation{static_cast<std::uint64_t>(XML_GetCurrentLineNumber(parser)),
                                 static_cast<std::uint64_t>(XML_GetCurrentColumnNumber(parser)) + 1};
    return place;
  }

  XmlLocation locate(Place& place) {
    if (!place.counted) {
      place.location = positions.at(document, place.offset);
      place.counted = true;
    }
    return place.location;
  }

  XmlLocation here() {
    Place place = mark();
    return locate(place);
  }

  Event& push(XmlEventType type, const Place& place) {
    const std::size_t slot = head + count;
    if (slot == queue.size()) queue.emplace_back();
    ++count;
    Event& event = queue[slot];
    event.type = type;
    event.place = place;
    event.depth = depth;
    event.attributeCount = 0;
    event.textIsView = false;
    return event;
  }

  void flushText(XmlEventType type = XmlEventType::Characters) {
    if (!hasPendingText) return;
    Event& event = push(type, pendingTextPlace);
    if (pendingIsView) {
      event.textIsView = true;
      event.viewOffset = viewStart;
      event.viewLength = viewEnd - viewStart;
    } else {
      event.text.swap(pendingText);
    }
    pendingText.clear();
    hasPendingText = false;
  }

  std::string_view textOf(const Event& event) const noexcept {
    return event.textIsView ? document.substr(event.viewOffset, event.viewLength) : std::string_view(event.text);
  }

  // Whether the piece expat hands over is the document's bytes at the place
  // of its event: text as written (no line end or reference replaced), read
  // from memory without conversion.
  bool pieceIsDocument(const XML_Char* text, std::size_t length, std::size_t at) const {
    if (!ownPositions || input != nullptr || at > document.size() || document.size() - at < length) return false;
    if (static_cast<std::size_t>(XML_GetCurrentByteCount(parser)) != length) return false;
    // A lone LF comes as a character of expat's own, equal to the byte.
    if (length == 1) return document[at] == *text;
    int offset = 0;
    int size = 0;
    const char* context = XML_GetInputContext(parser, &offset, &size);
    return context != nullptr && text == context + offset;
  }

  void fail(XmlStreamError failure) {
    if (!error) error.emplace(std::move(failure));
    XML_ParsingStatus status;
    XML_GetParsingStatus(parser, &status);
    if (status.parsing == XML_PARSING) XML_StopParser(parser, XML_FALSE);
  }

  static Impl& self(void* data) { return *static_cast<Impl*>(data); }

  static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    Impl& impl = self(data);
    if (impl.error) return;
    Place place = impl.mark();
    if (impl.depth >= kMaxDepth) {
      impl.fail(XmlStreamError(impl.locate(place), fmt::format("Elements nest deeper than {} levels", kMaxDepth)));
      return;
    }
    impl.flushText();
    ++impl.depth;
    impl.sawElement = true;
    impl.lastStart = place;
    Event& event = impl.push(XmlEventType::StartElement, place);
    event.name.assign(name);
    std::size_t n = 0;
    for (const XML_Char** attribute = attributes; impl.attributes && *attribute != nullptr; attribute += 2, ++n) {
      if (event.attributeNames.size() == n) {
        event.attributeNames.emplace_back();
        event.attributeValues.emplace_back();
      }
      event.attributeNames[n].assign(attribute[0]);
      event.attributeValues[n].assign(attribute[1]);
    }
    event.attributeCount = n;
  }

  static void XMLCALL onEnd(void* data, const XML_Char* name) {
    Impl& impl = self(data);
    if (impl.error) return;
    impl.flushText();
    // expat reports the end of an empty-element tag after the tag, with no bytes of its own.
    const Place place = XML_GetCurrentByteCount(impl.parser) == 0 ? impl.lastStart : impl.mark();
    Event& event = impl.push(XmlEventType::EndElement, place);
    event.name.assign(name);
    --impl.depth;
    if (impl.depth == 0) impl.afterRoot = true;
  }

  static void XMLCALL onText(void* data, const XML_Char* text, int length) {
    Impl& impl = self(data);
    if (impl.error) return;
    const auto size = static_cast<std::size_t>(length);
    const XML_Index at = XML_GetCurrentByteIndex(impl.parser);
    const bool raw = at >= 0 && impl.pieceIsDocument(text, size, static_cast<std::size_t>(at));
    if (!impl.hasPendingText) {
      impl.hasPendingText = true;
      impl.pendingTextPlace = impl.mark();
      if (raw) {
        impl.pendingIsView = true;
        impl.viewStart = static_cast<std::size_t>(at);
        impl.viewEnd = impl.viewStart + size;
        return;
      }
      impl.pendingIsView = false;
    } else if (impl.pendingIsView) {
      if (raw && static_cast<std::size_t>(at) == impl.viewEnd) {
        impl.viewEnd += size;
        return;
      }
      impl.pendingText.assign(impl.document.substr(impl.viewStart, impl.viewEnd - impl.viewStart));
      impl.pendingIsView = false;
    }
    impl.pendingText.append(text, size);
  }

  // A section kept apart: the text before it is an event, and so is the
  // section's own text, even an empty one, placed at its "<![CDATA[".
  static void XMLCALL onCdataStart(void* data) {
    Impl& impl = self(data);
    if (impl.error) return;
    impl.flushText();
    impl.hasPendingText = true;
    impl.pendingIsView = false;
    impl.pendingTextPlace = impl.mark();
  }

  static void XMLCALL onCdataEnd(void* data) {
    Impl& impl = self(data);
    if (impl.error) return;
    impl.flushText(XmlEventType::CData);
  }

  static void XMLCALL onComment(void* data, const XML_Char* text) {
    Impl& impl = self(data);
    if (impl.error) return;
    impl.flushText();
    Event& event = impl.push(XmlEventType::Comment, impl.mark());
    event.name.clear();
    event.text.assign(text);
  }

  static void XMLCALL onProcessingInstruction(void* data, const XML_Char* target, const XML_Char* text) {
    Impl& impl = self(data);
    if (impl.error) return;
    impl.flushText();
    Event& event = impl.push(XmlEventType::ProcessingInstruction, impl.mark());
    event.name.assign(target);
    event.text.assign(text);
  }

  static void XMLCALL onXmlDeclaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
    Impl& impl = self(data);
    if (impl.readAsUtf8) return;
    if (encoding != nullptr && !vaxo::util::ascii::equalsIgnoreCase(encoding, "UTF-8")) {
      impl.ownPositions = false;
      impl.utf8 = false;
    }
  }

  // Any encoding expat does not read itself: a single-byte one gets its
  // table from iconv, anything else is refused with the reason.
  static int XMLCALL onUnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info) {
    Impl& impl = *static_cast<Impl*>(data);
    auto table = singleByteEncoding(name);
    if (auto* reason = std::get_if<std::string>(&table)) {
      impl.encodingError = std::move(*reason);
      return XML_STATUS_ERROR;
    }
    const ByteTable& map = std::get<ByteTable>(table);
    std::copy(map.begin(), map.end(), info->map);
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
  }

  // After the root element expat takes only comments, processing
  // instructions and whitespace. A second top-level start tag is handed out
  // as one (its name only, without attributes) before the error, so that the
  // document's reader can say what it found there. Returns whether it did.
  bool queueSecondRoot(const XmlLocation& location) {
    // The name as UTF-8 bytes: in any other encoding only an ASCII one.
    constexpr std::size_t kMaxName = 1024;
    int offset = 0;
    int size = 0;
    const char* context = XML_GetInputContext(parser, &offset, &size);
    if (context == nullptr || offset < 0 || offset + 1 >= size || context[offset] != '<') return false;
    const auto* p = reinterpret_cast<const unsigned char*>(context) + offset + 1;
    const auto* const end = reinterpret_cast<const unsigned char*>(context) + size;
    if (!startsName(*p)) return false;
    std::string name;
    bool ended = false;
    for (; p != end && name.size() < kMaxName; ++p) {
      if (endsName(*p)) {
        ended = true;
        break;
      }
      name.push_back(static_cast<char>(*p));
    }
    // expat stops at the tag's first letter: the rest of a name cut by the
    // end of a block is still in the stream.
    while (!ended && p == end && input != nullptr && !finalGiven && name.size() < kMaxName) {
      const int c = input->get();
      if (c == std::char_traits<char>::eof() || endsName(static_cast<unsigned char>(c))) break;
      name.push_back(static_cast<char>(c));
    }
    if (!utf8 && std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      return false;
    }
    flushText();
    Place place;
    place.location = location;
    Event& event = push(XmlEventType::StartElement, place);
    event.depth = 1;
    event.name = std::move(name);
    return true;
  }

  static void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    Impl& impl = self(data);
    impl.fail(XmlStreamError(impl.doctypeStart(), "DOCTYPE declarations are not allowed"));
  }

  // expat calls the DOCTYPE handler after the declaration's name; its
  // beginning is the "<" before, found in the input context when it is on
  // the same line (else the place after the name serves).
  XmlLocation doctypeStart() {
    XmlLocation location = here();
    int offset = 0;
    int size = 0;
    const char* context = XML_GetInputContext(parser, &offset, &size);
    if (context == nullptr) return location;
    std::uint64_t back = 0;
    for (int i = offset - 1; i >= 0; --i) {
      const char c = context[i];
      if (c == '\n' || c == '\r' || static_cast<unsigned char>(c) >= 0x80 || c == '\0') return location;
      ++back;
      if (c == '<') {
        if (back <= location.column - 1) location.column -= back;
        return location;
      }
    }
    return location;
  }

  static void XMLCALL onEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                          const XML_Char*, const XML_Char*, const XML_Char*) {
    Impl& impl = self(data);
    impl.fail(XmlStreamError(impl.here(), "Entity declarations are not allowed"));
  }

  static int XMLCALL onExternalEntity(XML_Parser parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                      const XML_Char*) {
    Impl& impl = self(XML_GetUserData(parser));
    impl.fail(XmlStreamError(impl.here(), "External entities are not allowed"));
    return XML_STATUS_ERROR;
  }

  // Gives expat its next bytes until an event is queued, the document ends
  // or an error is found.
  void fill() {
    while (count == 0) {
      if (error) throw *error;
      if (finished) {
        push(XmlEventType::EndDocument, mark());
        return;
      }
      XML_Status status;
      if (input == nullptr) {
        // From memory expat takes the whole document at once and is not
        // suspended, as it parses fastest; only a document beyond an int's
        // reach goes in parts.
        constexpr std::size_t kMaxCall = static_cast<std::size_t>(std::numeric_limits<int>::max()) / 2;
        const std::size_t length = std::min(kMaxCall, document.size() - offset);
        finalGiven = offset + length == document.size();
        status = XML_Parse(parser, document.data() + offset, static_cast<int>(length), finalGiven ? XML_TRUE : XML_FALSE);
        offset += length;
      } else {
        status = parseStream();
      }
      if (status == XML_STATUS_ERROR) {
        if (!error) parserError();
      } else if (finalGiven) {
        finished = true;
        flushText();
      }
    }
  }

  void parserError() {
    const XML_Error code = XML_GetErrorCode(parser);
    const XmlLocation location = here();
    if (code == XML_ERROR_NO_ELEMENTS && !sawElement) {
      // A document of nothing but a prolog: its reader decides what that means.
      finished = true;
      flushText();
      return;
    }
    if (code == XML_ERROR_JUNK_AFTER_DOC_ELEMENT && afterRoot) queueSecondRoot(location);
    if (code == XML_ERROR_UNKNOWN_ENCODING && !encodingError.empty()) {
      error.emplace(location, encodingError);
      return;
    }
    error.emplace(location, XML_ErrorString(code));
  }

  const Event& advance() {
    if (current->type == XmlEventType::EndDocument) return *current;
    if (holding) {
      ++head;
      --count;
      holding = false;
    }
    if (count == 0) {
      head = 0;
      fill();
    }
    holding = true;
    current = &queue[head];
    return *current;
  }
};

XmlPullReader::XmlPullReader(std::string_view document) : impl_(std::make_unique<Impl>()) {
  impl_->readFromMemory(document);
}

XmlPullReader::XmlPullReader(std::istream& input, XmlPullOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->input = &input;
  impl_->attributes = options.attributes;
  if (options.cdataApart) XML_SetCdataSectionHandler(impl_->parser, &Impl::onCdataStart, &Impl::onCdataEnd);
}

XmlPullReader::~XmlPullReader() = default;

XmlEventType XmlPullReader::eventType() const noexcept { return impl_->current->type; }
bool XmlPullReader::hasNext() const noexcept { return impl_->current->type != XmlEventType::EndDocument; }
XmlEventType XmlPullReader::next() { return impl_->advance().type; }

std::string_view XmlPullReader::localName() const noexcept { return impl_->current->name; }
std::size_t XmlPullReader::attributeCount() const noexcept { return impl_->current->attributeCount; }
std::string_view XmlPullReader::attributeLocalName(std::size_t index) const noexcept {
  return impl_->current->attributeNames[index];
}
std::string_view XmlPullReader::attributeValue(std::size_t index) const noexcept {
  return impl_->current->attributeValues[index];
}
std::string_view XmlPullReader::text() const noexcept { return impl_->textOf(*impl_->current); }
XmlLocation XmlPullReader::location() const noexcept { return impl_->locate(impl_->current->place); }
int XmlPullReader::depth() const noexcept { return impl_->current->depth; }

std::string_view XmlPullReader::elementText() {
  if (eventType() != XmlEventType::StartElement) {
    throw XmlStreamError(location(), "Element text asked for outside a start tag");
  }
  const std::string parent(localName());
  // The usual single piece is handed out where it lies: a view of the
  // document, or the event's own text taken over before its slot is reused.
  std::string_view result;
  bool joined = false;
  std::string& joinedText = impl_->joinedText;
  for (;;) {
    switch (next()) {
      case XmlEventType::Characters: {
        Event& event = *impl_->current;
        if (!joined && result.empty()) {
          if (event.textIsView) {
            result = impl_->textOf(event);
          } else {
            joinedText.swap(event.text);
            joined = true;
            result = joinedText;
          }
          break;
        }
        if (!joined) {
          joinedText.assign(result);
          joined = true;
        }
        joinedText.append(impl_->textOf(event));
        result = joinedText;
        break;
      }
      case XmlEventType::EndElement:
        return result;
      case XmlEventType::StartElement:
        throw XmlStreamError(location(),
                             fmt::format("Expected text only inside <{}> but found the element <{}>", parent, localName()));
      case XmlEventType::EndDocument:
        throw XmlStreamError(location(), fmt::format("Unexpected end of document inside <{}>", parent));
      default:
        break;
    }
  }
}

}  // namespace vaxo::core::io::xml::util
