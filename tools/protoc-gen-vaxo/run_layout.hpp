#pragma once
// What a run of the writers holds and how large it may get. Both writers
// store runs of singular fields (scalars, and the tag and length of a nested
// message, a text or a bytes value) through a cursor without a room test
// each: one test admits the run's largest encoding.
//  - writeFieldsTo, the sink path: a run is assembled in a local buffer and
//    handed to the sink in one checked write before anything the sink
//    writes itself (a nested message's fields, a text's bytes, a repeated
//    field), so the sink reports exactly where it ran out of space;
//  - writeRawTo, the cursor path: a run is stored in place when the region
//    has room for its largest encoding, and near the end of the region it is
//    assembled in a local buffer and copied when it fits; everything else
//    tests its exact size.
// A small nested message is "patched": written whole inside its parent's
// run, its one length byte reserved and filled in after its fields. The size
// emitter measures such a child the same way, so both share these rules.

#include <google/protobuf/descriptor.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "message_model.hpp"
#include "protocol/protos/run_limits.hpp"

namespace vaxo::tools::protoc_gen {

// The bounds shared with the runtime (protocol/protos/run_limits.hpp), in
// the int arithmetic of the emitters.
inline constexpr int kMaxRunRoom = static_cast<int>(protocol::protos::kMaxRunRoom);
inline constexpr int kStoreOvershoot = static_cast<int>(protocol::protos::kStoreOvershoot);

// A nested message of at most this many bytes is written in its parent's
// run: its length reserved as one byte and patched after its fields.
constexpr int kMaxPatched = 127;

// Fields that the size and cursor writers test as one group before testing
// each: consecutive fields of one storage class (scalars, or nested
// messages, texts, bytes and repeated fields), so that a message carrying
// few of its fields (a request, a command) skips the absent ones a group
// at a time.
constexpr std::size_t kMaxGroupFields = 8;
// Whether field b may join a group that ends with field a.
bool sameGroupClass(const FieldModel& a, const FieldModel& b);
// The presence mask of fields[first, last).
std::uint32_t groupMask(const std::vector<FieldModel>& fields, std::size_t first, std::size_t last);

// The largest encoding of a singular scalar's value.
int maxValueSize(const FieldModel& f);
// The largest encoding of a message of singular scalars and nested messages
// of that kind, each at most kMaxPatched bytes; -1 for any other message.
int boundedSize(const pb::Descriptor& message);
// A nested message written inside its parent's runs.
bool isPatched(const FieldModel& f);
// The largest encoding a singular field adds to a run: a nested message,
// text or bytes value its tag and length, a patched nested message all of it.
int runBytes(const FieldModel& f);
// The tag's bytes as constants: a two-byte tag as one 16-bit store.
std::string storeTag(std::uint32_t tag, const std::string& c = "p");
// The stores of a singular scalar's value at cursor c; m is the value's
// expression, the field's member when empty.
std::string storeScalar(const FieldModel& f, const std::string& c = "p", std::string m = "");

}  // namespace vaxo::tools::protoc_gen
