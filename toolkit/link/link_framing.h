#pragma once
// The bytes under every link message on the socket: the envelope that carries
// one message, the chunks it travels in, the message IDs each side counts, and
// the receiver that puts chunks and envelopes back together for one connection.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace quarvel {

inline constexpr std::size_t kLinkChunkHeaderSize = 20;
inline constexpr std::size_t kLinkChunkDataMax = 8192;
inline constexpr std::size_t kLinkChunkWireMax = kLinkChunkHeaderSize + kLinkChunkDataMax;
// One socket read; a full chunk with its header fits.
inline constexpr std::size_t kLinkReadSize = 10240;
// Largest envelope (header text plus payload) a receiver accepts.
inline constexpr std::size_t kLinkEnvelopeMax = 16 * 1024 * 1024;
// A receiver's partial message grows by at most this much at a time, so one
// read never adds more than this and the read itself to what it holds.
inline constexpr std::size_t kLinkGrowthStepMax = 2 * 1024 * 1024;

// Four ASCII decimal digits naming one envelope on the wire.
struct LinkMessageId {
    std::array<char, 4> digits{'0', '0', '0', '0'};

    // The last four characters of the counter printed in decimal behind four zeros.
    static LinkMessageId from_counter(std::uint32_t counter);
    std::string_view text() const { return {digits.data(), digits.size()}; }
    bool operator==(const LinkMessageId&) const = default;
};

// The ID of control envelopes; neither program sends one.
inline constexpr LinkMessageId kLinkControlId{{'0', '0', '0', '1'}};

// The server numbers its messages per connection: 0006, 0007, 0008, 0009, 0005, ...
class LinkServerIdSequence {
  public:
    LinkMessageId next();

  private:
    std::uint32_t counter_ = 5;
};

// The client numbers its messages over the life of its link object:
// 0011 up to 9999, then 0010, 0011, ...
class LinkClientIdSequence {
  public:
    LinkMessageId next();

  private:
    std::uint32_t counter_ = 10;
};

// "<Msg" ID ">" length "</Msg" ID ">" followed by the payload.
Bytes make_link_envelope(LinkMessageId id, std::string_view payload);

// The envelope of the payload cut into chunks, each behind its 20-byte header,
// ready to be written as they are. Empty for an empty payload.
Bytes frame_link_message(LinkMessageId id, std::string_view payload);

// One message taken off the wire.
struct LinkReceived {
    LinkMessageId id;
    Bytes payload;
};

enum class LinkSide { server, client };

// Reassembles chunks into envelopes and envelopes into messages for one
// connection. Memory stays bounded whatever the peer sends.
class LinkReceiver {
  public:
    explicit LinkReceiver(LinkSide side) : side_(side) {}

    // Takes the bytes of one read and appends every message they complete to
    // `out`, in order. Returns false when the connection must count as lost:
    // a broken chunk header behind a complete chunk, or (on the client) an
    // envelope with payload length 0, which means the server ended the link.
    bool feed(std::string_view bytes, std::vector<LinkReceived>& out);

    // The peer sent nothing for the stall limit. A chunk left incomplete is
    // never going to be finished: drop it and any partial message.
    void on_read_stall();

    // Drops everything held, partial message and buffer, and gives back
    // their memory.
    void release_all() { drop_all(); }

    // The largest envelope a chunk may announce. A chunk announcing more
    // stops the feed in front of it (see stopped_at_limit); once the limit is
    // raised, feeding no bytes goes on from there.
    void set_message_limit(std::size_t limit) { message_limit_ = limit; }
    // True when the last feed stopped at a chunk over the limit; the chunk and
    // what follows it stay buffered.
    bool stopped_at_limit() const { return stopped_at_limit_; }

    // True while the buffer holds the start of a chunk that is not complete.
    bool has_incomplete_chunk() const { return !buffer_.empty(); }
    // True while any part of a message is held: an incomplete chunk, or the
    // first chunks of a message still missing its last.
    bool holds_partial() const { return !buffer_.empty() || assembling_; }
    // Counts every message completed or given up; when it moves, the part
    // held now belongs to a message begun since.
    std::uint64_t messages_ended() const { return messages_ended_; }

    // Heap bytes held for this connection (buffer plus partial message).
    std::size_t held_bytes() const;

  private:
    // Returns false when the connection must count as lost.
    bool take_chunk(std::string_view header, std::string_view data, std::vector<LinkReceived>& out);
    bool parse_assembled(std::vector<LinkReceived>& out);
    void end_message();
    void drop_all();

    LinkSide side_;
    std::size_t message_limit_ = kLinkEnvelopeMax;
    bool stopped_at_limit_ = false;
    Bytes buffer_;
    Bytes assembled_;
    bool assembling_ = false;
    std::array<char, 4> chunk_id_{};
    std::uint64_t chunk_index_ = 0;
    std::uint64_t messages_ended_ = 0;
};

}  // namespace quarvel
