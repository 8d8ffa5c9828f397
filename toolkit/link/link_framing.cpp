#include "toolkit/link/link_framing.h"

#include <algorithm>
#include <cstring>

#include "base/byte_order.h"

namespace quarvel {

namespace {

constexpr std::string_view kChunkMagic = "EMSG";
constexpr std::string_view kEnvelopeOpen = "<Msg";
// "<Msg" + ID + ">" + "</Msg" + ID + ">" around the decimal length.
constexpr std::size_t kEnvelopeFixedSize = 19;
// More length digits than this cannot name an envelope we accept.
constexpr std::size_t kMaxLengthDigits = 8;

struct ChunkHeader {
    std::array<char, 4> id;
    std::uint32_t total;
    std::uint32_t index;
    std::uint32_t length;
};

ChunkHeader read_chunk_header(const char* in) {
    ChunkHeader h;
    std::memcpy(h.id.data(), in + 4, 4);
    h.total = get_u32_le(in + 8);
    h.index = get_u32_le(in + 12);
    h.length = get_u32_le(in + 16);
    return h;
}

// A header we can act on: the magic, a data length a sender may use, and a
// total no larger than an envelope we accept.
bool chunk_header_valid(const char* in) {
    if (std::memcmp(in, kChunkMagic.data(), 4) != 0) return false;
    ChunkHeader h = read_chunk_header(in);
    return h.length >= 1 && h.length <= kLinkChunkDataMax && h.total >= 1 &&
           h.total <= kLinkEnvelopeMax && h.length <= h.total;
}

}  // namespace

LinkMessageId LinkMessageId::from_counter(std::uint32_t counter) {
    std::string text = "0000" + std::to_string(counter);
    LinkMessageId id;
    std::memcpy(id.digits.data(), text.data() + text.size() - 4, 4);
    return id;
}

LinkMessageId LinkServerIdSequence::next() {
    counter_ = counter_ < 9 ? counter_ + 1 : 5;
    return LinkMessageId::from_counter(counter_);
}

LinkMessageId LinkClientIdSequence::next() {
    ++counter_;
    if (counter_ > 9999) counter_ = 10;
    return LinkMessageId::from_counter(counter_);
}

Bytes make_link_envelope(LinkMessageId id, std::string_view payload) {
    Bytes envelope;
    envelope.reserve(kEnvelopeFixedSize + 20 + payload.size());
    envelope.append(kEnvelopeOpen).append(id.text()).append(">");
    envelope.append(std::to_string(payload.size()));
    envelope.append("</Msg").append(id.text()).append(">");
    envelope.append(payload);
    return envelope;
}

Bytes frame_link_message(LinkMessageId id, std::string_view payload) {
    if (payload.empty()) return {};
    const Bytes envelope = make_link_envelope(id, payload);
    const std::size_t chunks = (envelope.size() + kLinkChunkDataMax - 1) / kLinkChunkDataMax;
    Bytes frames(envelope.size() + chunks * kLinkChunkHeaderSize, '\0');
    char* out = frames.data();
    for (std::size_t i = 0; i < chunks; ++i) {
        const std::size_t offset = i * kLinkChunkDataMax;
        const std::size_t length = std::min(kLinkChunkDataMax, envelope.size() - offset);
        std::memcpy(out, kChunkMagic.data(), 4);
        std::memcpy(out + 4, id.digits.data(), 4);
        put_u32_le(out + 8, static_cast<std::uint32_t>(envelope.size()));
        put_u32_le(out + 12, static_cast<std::uint32_t>(i));
        put_u32_le(out + 16, static_cast<std::uint32_t>(length));
        std::memcpy(out + kLinkChunkHeaderSize, envelope.data() + offset, length);
        out += kLinkChunkHeaderSize + length;
    }
    return frames;
}

void restamp_link_frames(Bytes& frames, LinkMessageId id) {
    if (frames.size() < kLinkChunkHeaderSize + kEnvelopeFixedSize) return;
    for (std::size_t at = 0; at + kLinkChunkHeaderSize <= frames.size(); at += kLinkChunkWireMax) {
        std::memcpy(frames.data() + at + 4, id.digits.data(), 4);
    }
    // The envelope header sits wholly inside the first chunk.
    char* envelope = frames.data() + kLinkChunkHeaderSize;
    std::memcpy(envelope + 4, id.digits.data(), 4);
    std::size_t digits = 0;
    while (envelope[9 + digits] != '<') ++digits;
    std::memcpy(envelope + 9 + digits + 5, id.digits.data(), 4);
}

bool LinkReceiver::feed(std::string_view bytes, std::vector<LinkReceived>& out) {
    buffer_.append(bytes);
    std::size_t at = 0;
    bool took_chunk = false;
    bool alive = true;
    while (buffer_.size() - at >= kLinkChunkHeaderSize) {
        const char* header = buffer_.data() + at;
        if (!chunk_header_valid(header)) {
            if (took_chunk) return false;  // the stream behind a good chunk is out of step
            // Junk where a read begins: forget what is buffered and read on.
            drop_all();
            return true;
        }
        const std::size_t length = read_chunk_header(header).length;
        if (buffer_.size() - at < kLinkChunkHeaderSize + length) break;
        alive = take_chunk(std::string_view(header, kLinkChunkHeaderSize),
                           std::string_view(header + kLinkChunkHeaderSize, length), out);
        at += kLinkChunkHeaderSize + length;
        took_chunk = true;
        if (!alive) break;
    }
    buffer_.erase(0, at);
    return alive;
}

bool LinkReceiver::take_chunk(std::string_view header_bytes, std::string_view data,
                              std::vector<LinkReceived>& out) {
    const ChunkHeader header = read_chunk_header(header_bytes.data());
    const bool continues =
        assembling_ && header.id == chunk_id_ && header.index == chunk_index_ + 1;
    if (!continues) {
        assembled_.clear();
        assembling_ = true;
    }
    chunk_id_ = header.id;
    chunk_index_ = header.index;
    assembled_.append(data);
    if (assembled_.size() < header.total) return true;

    bool alive = true;
    if (assembled_.size() == header.total) alive = parse_unit(assembled_, out);
    // A message longer than its stated total can never complete; it goes too.
    assembled_.clear();
    assembling_ = false;
    return alive;
}

bool LinkReceiver::parse_unit(std::string_view unit, std::vector<LinkReceived>& out) {
    while (unit.size() > kEnvelopeFixedSize && unit.substr(0, 4) == kEnvelopeOpen) {
        LinkMessageId id;
        std::memcpy(id.digits.data(), unit.data() + 4, 4);
        const std::size_t close = unit.find('<', 9);
        if (close == std::string_view::npos) return true;
        const std::string_view digits = unit.substr(9, close - 9);
        if (digits.empty() || digits.size() > kMaxLengthDigits) return true;
        std::size_t length = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return true;
            length = length * 10 + static_cast<std::size_t>(c - '0');
        }
        const std::size_t header = kEnvelopeFixedSize + digits.size();
        if (header > unit.size() || unit.size() - header < length) return true;
        if (length == 0) {
            // The server's way of ending the link; a server just drops it.
            return side_ == LinkSide::server;
        }
        if (!(side_ == LinkSide::server && id == kLinkControlId)) {
            out.push_back({id, Bytes(unit.substr(header, length))});
        }
        unit.remove_prefix(header + length);
    }
    return true;
}

void LinkReceiver::on_read_stall() {
    if (buffer_.empty()) return;
    drop_all();
}

void LinkReceiver::drop_all() {
    buffer_.clear();
    assembled_.clear();
    assembling_ = false;
}

}  // namespace quarvel
