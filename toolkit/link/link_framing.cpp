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

// Heap bytes behind a byte string; none while it fits in the string itself.
std::size_t heap_bytes(const Bytes& bytes) {
    static const std::size_t inline_capacity = Bytes().capacity();
    return bytes.capacity() > inline_capacity ? bytes.capacity() : 0;
}

void release(Bytes& bytes) {
    Bytes().swap(bytes);
}

// Appends without the doubling a string does on its own: never beyond the
// message's stated total, and in steps of at most kLinkGrowthStepMax.
void append_bounded(Bytes& to, std::string_view data, std::size_t total) {
    const std::size_t needed = to.size() + data.size();
    if (needed > to.capacity()) {
        // Up to one growth step, the whole stated total at once: fewer
        // moves, and no trail of outgrown buffers left behind in the heap.
        const std::size_t grown =
            total <= kLinkGrowthStepMax
                ? total
                : std::min(to.capacity() * 2, to.capacity() + kLinkGrowthStepMax);
        to.reserve(std::max(needed, std::min(grown, total)));
    }
    to.append(data);
}

}  // namespace

LinkMessageId LinkMessageId::from_counter(std::uint32_t counter) {
    // The last four decimal digits, zeros in front: every message sent takes one.
    LinkMessageId id;
    for (int i = 3; i >= 0; --i) {
        id.digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + counter % 10);
        counter /= 10;
    }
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

bool LinkReceiver::feed(std::string_view bytes, std::vector<LinkReceived>& out) {
    buffer_.append(bytes);
    stopped_at_limit_ = false;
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
        const ChunkHeader h = read_chunk_header(header);
        if (h.total > message_limit_) {
            stopped_at_limit_ = true;
            break;
        }
        if (buffer_.size() - at < kLinkChunkHeaderSize + h.length) break;
        alive = take_chunk(std::string_view(header, kLinkChunkHeaderSize),
                           std::string_view(header + kLinkChunkHeaderSize, h.length), out);
        at += kLinkChunkHeaderSize + h.length;
        took_chunk = true;
        if (!alive) break;
    }
    buffer_.erase(0, at);
    if (buffer_.empty()) release(buffer_);
    return alive;
}

bool LinkReceiver::take_chunk(std::string_view header_bytes, std::string_view data,
                              std::vector<LinkReceived>& out) {
    const ChunkHeader header = read_chunk_header(header_bytes.data());
    const bool continues =
        assembling_ && header.id == chunk_id_ && header.index == chunk_index_ + 1;
    if (!continues) {
        if (assembling_) end_message();
        assembling_ = true;
    }
    chunk_id_ = header.id;
    chunk_index_ = header.index;
    append_bounded(assembled_, data, header.total);
    if (assembled_.size() < header.total) return true;

    bool alive = true;
    if (assembled_.size() == header.total) alive = parse_assembled(out);
    // A message longer than its stated total can never complete; it goes too.
    end_message();
    return alive;
}

bool LinkReceiver::parse_assembled(std::vector<LinkReceived>& out) {
    std::string_view unit = assembled_;
    while (unit.size() > kEnvelopeFixedSize && unit.substr(0, 4) == kEnvelopeOpen) {
        LinkMessageId id;
        std::memcpy(id.digits.data(), unit.data() + 4, 4);
        const std::size_t close = unit.find('<', 9);
        if (close == std::string_view::npos) return true;
        const std::string_view digits = unit.substr(9, close - 9);
        if (digits.empty()) return true;
        // Any number of digits, leading zeros too; a value past the unit's
        // size stops growing, as no such payload can be present anyway.
        std::size_t length = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return true;
            if (length <= unit.size()) length = length * 10 + static_cast<std::size_t>(c - '0');
        }
        const std::size_t header = kEnvelopeFixedSize + digits.size();
        if (header > unit.size() || unit.size() - header < length) return true;
        if (length == 0) {
            // The server's way of ending the link; a server just drops it.
            return side_ == LinkSide::server;
        }
        if (!(side_ == LinkSide::server && id == kLinkControlId)) {
            if (unit.data() == assembled_.data() && header + length == assembled_.size()) {
                // The whole unit is this one envelope: hand the bytes on
                // without a second copy of a message that may be large.
                Bytes payload = std::move(assembled_);
                payload.erase(0, header);
                out.push_back({id, std::move(payload)});
                return true;
            }
            out.push_back({id, Bytes(unit.substr(header, length))});
        }
        unit.remove_prefix(header + length);
    }
    return true;
}

void LinkReceiver::end_message() {
    release(assembled_);
    assembling_ = false;
    ++messages_ended_;
}

void LinkReceiver::on_read_stall() {
    if (buffer_.empty()) return;
    drop_all();
}

void LinkReceiver::drop_all() {
    release(buffer_);
    if (assembling_) end_message();
    release(assembled_);
}

std::size_t LinkReceiver::held_bytes() const {
    return heap_bytes(buffer_) + heap_bytes(assembled_);
}

}  // namespace quarvel
