#pragma once
// The bounds that the generated messages' writers are built around and that
// the runtime calling them (MessageInternals, MessageCodec, the frame
// encoder) has to honour. The protoc plugin includes this header as well, so
// that the numbers it bakes into the generated code and the numbers the
// runtime checks against cannot drift apart; it must therefore stay free of
// any include of the project.
//
// A run is a sequence of singular fields that a cursor writer stores under
// one room test: the test asks for the largest encoding of the whole run
// instead of testing each field.

#include <cstddef>

namespace vaxo::protocol::protos {

// The most room one run's test asks for: its fields' largest encodings plus
// kStoreOvershoot. Also the size of the local buffer a run is assembled in
// when the region ends before that room.
inline constexpr std::size_t kMaxRunRoom = 240;

// Bytes a varint store (wirelet::VarintStore::store32/store64) may touch past
// the largest encoding of the value it stores: store32 writes a whole 8-byte
// word for a value of at most 5 bytes. A run adds this once, after its last
// field, since each store's excess lies under the next field's bytes.
inline constexpr std::size_t kStoreOvershoot = 3;

// Room past a message's measured size with which every room test of its raw
// writer passes on the first compare: a test asks for at most kMaxRunRoom
// bytes beyond what the writer then stores. With less room the raw writer is
// still exact, only slower near the end, so the codec and the frame encoder
// write through a sink instead.
inline constexpr std::size_t kRawWriterSlack = 256;
static_assert(kRawWriterSlack >= kMaxRunRoom);

// Fields of one message: one bit each in the presence word
// (wirelet::ProtoMessage::presenceBits_).
inline constexpr int kMaxFieldsPerMessage = 32;

}  // namespace vaxo::protocol::protos
