#include "toolkit/json/json_parser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/text/utf8_char.h"
#include "toolkit/json/json_number.h"
#include "toolkit/json/json_tree_internal.h"

namespace quarvel {
namespace {

constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';
constexpr char16_t kNoText[] = u"";

// Returned by a step of a UTF-8 parse that meets a form where counting bytes and counting
// UTF-16 units would give different tokens (a backslash before a non-ASCII character, blanks
// inside a token beside non-ASCII text) and by every failure (whose code and position are
// those of the UTF-16 form): the text is then parsed again as UTF-16.
constexpr int kNeedUnits = -100;

enum EntryState : int { kExpectKey = 1, kExpectValue = 2, kAfterValue = 3 };

// Powers of ten that doubles hold exactly.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

enum UnitClass : std::uint8_t {
    kOther,
    kBlank,
    kQuote,
    kBackslash,
    kOpenObject,
    kOpenArray,
    kCloseObject,
    kCloseArray,
    kComma,
    kColon,
};

constexpr std::array<std::uint8_t, 128> kClasses = [] {
    std::array<std::uint8_t, 128> c{};
    c[' '] = c['\t'] = c['\n'] = c['\r'] = kBlank;
    c['"'] = c['\''] = kQuote;
    c['\\'] = kBackslash;
    c['{'] = kOpenObject;
    c['['] = kOpenArray;
    c['}'] = kCloseObject;
    c[']'] = kCloseArray;
    c[','] = kComma;
    c[':'] = kColon;
    return c;
}();

inline UnitClass class_of(std::uint32_t c) {
    return c < 128 ? static_cast<UnitClass>(kClasses[c]) : kOther;
}

inline int hex_value(std::uint32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// ---- UTF-8 ----

// Decodes the character at p[i] (i < n) as the text conversions do and writes its units; gives
// the next index.
inline std::size_t decode_utf8(const char* p, std::size_t i, std::size_t n, char16_t*& out) {
    return decode_utf8_as_utf16(p, i, n, [&out](char16_t unit) { *out++ = unit; });
}

// Converts n bytes of UTF-8 into units at `out` (never more units than bytes); gives the
// number of units.
std::size_t convert_utf8(const char* p, std::size_t n, char16_t* out) {
    char16_t* const start = out;
    std::size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        while (i + 16 <= n) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            if (_mm_movemask_epi8(bytes) != 0) break;
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
            out += 16;
            i += 16;
        }
        if (i + 8 <= n) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i));
            if (_mm_movemask_epi8(bytes) == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                                 _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
                out += 8;
                i += 8;
                continue;
            }
        }
        if (i >= n) break;
#endif
        const auto b = static_cast<std::uint8_t>(p[i]);
        if (b < 0x80) {
            *out++ = b;
            ++i;
            continue;
        }
        i = decode_utf8(p, i, n, out);
    }
    return static_cast<std::size_t>(out - start);
}

// ---- reading the text ----

// A unit of the text: a byte of UTF-8, or a little-endian UTF-16 unit of its bytes.
template <bool kUtf8>
inline std::uint32_t unit_at(const char* text, std::size_t i) {
    if constexpr (kUtf8) {
        return static_cast<std::uint8_t>(text[i]);
    } else {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[2 * i]) |
                                          (static_cast<std::uint8_t>(text[2 * i + 1]) << 8));
    }
}

// The value of the four hexadecimal digits from unit i, or -1.
template <bool kUtf8>
inline int hex4_at(const char* text, std::size_t i) {
    int value = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
        const int d = hex_value(unit_at<kUtf8>(text, k));
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

// Copies n units of the text from `start` to `out` as UTF-16; gives the units written (never
// more than n).
template <bool kUtf8>
inline std::size_t copy_units(const char* text, std::size_t start, std::size_t n, char16_t* out) {
    if constexpr (kUtf8) {
        return convert_utf8(text + start, n, out);
    } else {
        std::memcpy(out, text + 2 * start, n * sizeof(char16_t));
        return n;
    }
}

// ---- unescaping ----

// The unit a two-unit escape stands for ("\\", "\/", "\"", "\b", "\t", "\r", "\f"), 0 for
// none of these ("\n" and "\u" are handled apart).
inline char16_t simple_escape(std::uint32_t next) {
    switch (next) {
        case '\\':
        case '/':
        case '"':
            return static_cast<char16_t>(next);
        case 'b':
            return u'\b';
        case 't':
            return u'\t';
        case 'r':
            return kCr;
        case 'f':
            return u'\f';
        default:
            return 0;
    }
}

// Copies n units of the text from `start` to `out` with their escapes decoded; gives the units
// written (never more than n). Each backslash is examined from the start and the search
// resumes after what it gave; unknown escapes stay as written. UTF-8 is converted on the way:
// every decision rests on ASCII units, which are single bytes, so it gives what converting
// first would.
template <bool kUtf8>
std::size_t unescape_units(const char* text, std::size_t start, std::size_t n, bool decode_u,
                           char16_t* out) {
    char16_t* const first = out;
    const std::size_t end = start + n;
    std::size_t r = start;
    while (r < end) {
        const std::uint32_t c = unit_at<kUtf8>(text, r);
        if constexpr (kUtf8) {
            if (c >= 0x80) {
                r = decode_utf8(text, r, end, out);
                continue;
            }
        }
        if (c != '\\' || r + 1 >= end) {
            *out++ = static_cast<char16_t>(c);
            ++r;
            continue;
        }
        const std::uint32_t next = unit_at<kUtf8>(text, r + 1);
        if (const char16_t e = simple_escape(next)) {
            *out++ = e;
            r += 2;
            continue;
        }
        if (next == 'n') {
            // Windows line ends, but an escaped CR LF pair stays one pair.
            if (out > first && out[-1] != kCr) *out++ = kCr;
            *out++ = kLf;
            r += 2;
            continue;
        }
        if (next == 'u' && decode_u && r + 5 < end) {
            const int value = hex4_at<kUtf8>(text, r + 2);
            if (value >= 0) {
                if (value != 0) *out++ = static_cast<char16_t>(value);
                r += 6;
                continue;
            }
        }
        *out++ = u'\\';
        ++r;
    }
    return static_cast<std::size_t>(out - first);
}

// ---- scanning ----

// The first unit index from i on (below n) holding `quote` or a backslash; n when there is
// none.
template <bool kUtf8>
inline std::size_t find_quote_or_backslash(const char* t, std::size_t i, std::size_t n,
                                           std::uint32_t quote) {
#if defined(__SSE2__)
    if constexpr (kUtf8) {
        const __m128i q = _mm_set1_epi8(static_cast<char>(quote));
        const __m128i b = _mm_set1_epi8('\\');
        while (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
            const int mask =
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, q), _mm_cmpeq_epi8(v, b)));
            if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
            i += 16;
        }
    } else {
        const __m128i q = _mm_set1_epi16(static_cast<short>(quote));
        const __m128i b = _mm_set1_epi16('\\');
        while (i + 8 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 2 * i));
            const int mask =
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, q), _mm_cmpeq_epi16(v, b)));
            if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
            i += 8;
        }
    }
#endif
    while (i < n) {
        const std::uint32_t c = unit_at<kUtf8>(t, i);
        if (c == quote || c == '\\') return i;
        ++i;
    }
    return n;
}

// ---- the parser ----

// A stack of node pointers whose push stays inline in the parser's loops.
class NodeStack {
  public:
    NodeStack() : items_(256) {}

    [[gnu::always_inline]] void push_back(JsonNodeRecord* node) {
        if (size_ == capacity_) grow();
        data_[size_++] = node;
    }
    std::size_t size() const { return size_; }
    void resize(std::size_t size) { size_ = size; }
    JsonNodeRecord*& operator[](std::size_t k) { return data_[k]; }
    JsonNodeRecord* operator[](std::size_t k) const { return data_[k]; }
    JsonNodeRecord** data() { return data_; }
    JsonNodeRecord** begin() { return data_; }
    JsonNodeRecord** end() { return data_ + size_; }

  private:
    [[gnu::noinline]] void grow() {
        items_.resize(items_.size() * 2);
        data_ = items_.data();
        capacity_ = items_.size();
    }

    std::vector<JsonNodeRecord*> items_;
    JsonNodeRecord** data_ = items_.data();
    std::size_t size_ = 0;
    std::size_t capacity_ = items_.size();
};

// Parses UTF-8 bytes (kUtf8) or UTF-16LE units given as bytes; the text is only read. Indexes
// and lengths count bytes of UTF-8 and units of UTF-16.
template <bool kUtf8>
class Parser {
  public:
    // `slices`: the target is a document root, whose tree keeps its texts in a store in the
    // root's arena (one copy of the input's texts); otherwise every text is copied on its own.
    Parser(JsonNodeRecord* target, const char* text, std::size_t length, int flags, bool slices)
        : target_(target),
          arena_(target->arena()),
          arena_id_(target->arena_id),
          t_(text),
          length_(length),
          flags_(flags),
          slices_(slices) {
        stack_.reserve(1024);
        hashes_.reserve(256);
    }

    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    ~Parser() {
        // After a failure the nodes not yet in a container are freed here; a document root's
        // arena is dropped as a whole by the caller instead.
        if (!slices_) {
            for (JsonNodeRecord* node : children_) json_free_node(node);
        }
    }

    int run(std::size_t& i) {
        int code = kJsonParseOk;
        for (i = 0; i < length_; ++i) {
            const std::uint32_t c = at(i);
            const UnitClass k = class_of(c);
            if (k == kBlank || c == 0) continue;
            if (k == kOpenObject) {
                code = open_container(true);
            } else if (k == kOpenArray) {
                code = open_container(false);
            } else {
                code = parse_token(i);
            }
            if (code != kJsonParseOk) return code;
        }
        // The terminating zero unit is read (and skipped) too.
        i = length_ + 1;
        return stack_.empty() ? kJsonParseOk : kJsonParseUnclosed;
    }

  private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    struct Entry {
        JsonNodeRecord* node;
        int state;
        std::uint32_t base;         // the container's first child in children_
        std::uint32_t serial;       // its number among the containers of this parse
        std::uint32_t under_key;    // the key (a raw key) it is the value of; kNone for none
        std::uint32_t last_key;     // objects: the raw key of the last member, kNone before one
        std::uint32_t hint;         // objects: the raw key expected next
        std::uint32_t child_first;  // arrays: the first raw key of the last object in them
        std::int32_t table;         // objects of copies: key table in tables_, -1 for none
        bool scan;                  // objects of a root: repeated keys are searched for
    };

    // A text made from a token: where it is and how long.
    struct Text {
        const char16_t* ptr;
        std::size_t length;
    };

    // A member's key: its text, its hash (json_key_index_hash) and, in a root, its raw key.
    struct KeyText;
    struct Key {
        Text text{};
        std::uint32_t hash = 0;
        std::uint32_t raw = kNone;
        KeyText* entry = nullptr;  // in a root: its KeyText (valid until the next new key)
    };

    // A scalar value made from a token.
    struct Value {
        JsonNodeType type = kJsonNull;
        std::int64_t integer = 0;
        double real = 0;
        const char16_t* text = nullptr;
        bool owned = false;
    };

    // Objects with more members than this find repeated keys through a hash table.
    static constexpr std::uint32_t kTableFrom = 24;
    // Units of a piece of the store that texts are copied into.
    static constexpr std::size_t kStorePiece = 4096;
    // Room every text is given (see copy).
    static constexpr std::size_t kWordUnits = 16;

    // Copies n units from `start` to `out` (which has room for at least kWordUnits units), as
    // copy_units; a short run of ASCII is widened with one 16-byte load when the text goes on
    // that far.
    [[gnu::always_inline]] std::size_t copy(std::size_t start, std::size_t n, char16_t* out) const {
#if defined(__SSE2__)
        if constexpr (kUtf8) {
            if (n <= kWordUnits && start + 16 <= length_) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t_ + start));
                const auto high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
                if ((high & ((1u << n) - 1u)) == 0) {
                    const __m128i zero = _mm_setzero_si128();
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                                     _mm_unpacklo_epi8(bytes, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8),
                                     _mm_unpackhi_epi8(bytes, zero));
                    return n;
                }
            }
        }
#endif
        return copy_units<kUtf8>(t_, start, n, out);
    }

    std::uint32_t at(std::size_t i) const {
        return unit_at<kUtf8>(t_, i);
    }

    bool decode_u() const {
        return (flags_ & kJsonParseDecodeUnicode) != 0;
    }

    // Units a backslash takes together with what follows it.
    std::size_t escape_width(std::size_t i) const {
        return i + 1 < length_ && at(i + 1) == 'u' ? 6 : 2;
    }

    // A UTF-8 escape must cover ASCII bytes only, or its width in bytes would not be its width
    // in units.
    bool escape_is_ascii(std::size_t i, std::size_t width) const {
        if constexpr (kUtf8) {
            const std::size_t end = std::min(i + width, length_);
            for (std::size_t k = i + 1; k < end; ++k) {
                if (at(k) >= 0x80) return false;
            }
        } else {
            (void)i;
            (void)width;
        }
        return true;
    }

    // A token whose counted units are not all contiguous (blanks were skipped inside it) is
    // cut by a count of units; UTF-8 bytes give the same cut only when they are ASCII.
    bool cut_is_exact(std::size_t start, std::size_t count, std::size_t span) const {
        if constexpr (kUtf8) {
            if (span == count) return true;
            for (std::size_t k = start; k < start + count; ++k) {
                if (at(k) >= 0x80) return false;
            }
        } else {
            (void)start;
            (void)count;
            (void)span;
        }
        return true;
    }

    // The units of a token from `start`, at most `count`, never past the end of the text.
    std::size_t clip(std::size_t start, std::size_t count) const {
        return start >= length_ ? 0 : std::min(count, length_ - start);
    }

    // ---- texts ----

    // Room for `units` units and a NUL. A root's texts go to its store; copied texts are made
    // in a scratch text first, one for the key and one for the value of a member.
    [[gnu::always_inline]] char16_t* room(std::size_t units, bool key = false) {
        // Short texts may be written as whole words of 16 units.
        units = std::max<std::size_t>(units, kWordUnits);
        if (!slices_) {
            std::u16string& scratch = key ? scratch_key_ : scratch_;
            if (scratch.size() < units + 1) scratch.resize(units + 1);
            return scratch.data();
        }
        if (units + 1 > store_room_) {
            const std::size_t size = std::max(units + 1, kStorePiece);
            store_ = static_cast<char16_t*>(arena_->allocate(size * sizeof(char16_t)));
            store_room_ = size;
        }
        return store_;
    }

    // Keeps the store's units up to `end` (a text and its NUL).
    void used(const char16_t* end) {
        if (slices_) {
            const auto n = static_cast<std::size_t>(end - store_);
            store_ += n;
            store_room_ -= n;
        }
    }

    // A text for the tree: a root's texts stay in the store, other texts are copied.
    const char16_t* keep(Text text, bool& owned) {
        if (slices_) {
            owned = false;
            return text.ptr;
        }
        owned = text.length > 0;
        return json_copy_text(arena_, std::u16string_view(text.ptr, text.length));
    }

    // A key of `count` units from `start` (escapes decoded when `escaped`); `span` is how far
    // its counted units reached. In a root every distinct key is kept once: the key expected
    // next (`hint`, a raw key) is tried first, then the table of keys met so far.
    [[gnu::always_inline]] int make_key(std::size_t start, std::size_t count, std::size_t span,
                                        bool escaped, std::uint32_t hint, Key& out) {
        // The usual case: the key expected next.
        if (slices_ && hint != kNone && start + count <= length_ && count == span - start) {
            const RawKey& expected = raw_keys_[hint];
            if (expected.bytes == count * kUnitBytes &&
                same_bytes(expected.source, t_ + start * kUnitBytes, expected.bytes)) {
                fill_key(hint, out);
                return kJsonParseOk;
            }
        }
        return make_key_slowly(start, count, span, escaped, hint, out);
    }

    [[gnu::noinline]] int make_key_slowly(std::size_t start, std::size_t count, std::size_t span,
                                          bool escaped, std::uint32_t hint, Key& out) {
        const std::size_t n = clip(start, count);
        if (n > 0 && !cut_is_exact(start, n, span - start)) return kNeedUnits;
        const char* source = t_ + start * kUnitBytes;
        const std::size_t bytes = n * kUnitBytes;
        if (!slices_) {
            if (n == 0) {
                out.text = {kNoText, 0};
            } else {
                char16_t* p = room(n, true);
                const std::size_t length = escaped
                                               ? unescape_units<kUtf8>(t_, start, n, decode_u(), p)
                                               : copy(start, n, p);
                p[length] = 0;
                out.text = {p, length};
            }
            out.hash = json_key_index_hash({out.text.ptr, out.text.length});
            return kJsonParseOk;
        }
        if (hint != kNone) {
            const RawKey& expected = raw_keys_[hint];
            if (expected.bytes == bytes && same_bytes(expected.source, source, bytes)) {
                fill_key(hint, out);
                return kJsonParseOk;
            }
        }
        const std::uint64_t raw = raw_hash(source, bytes);
        if (!raw_table_.empty()) {
            const std::size_t mask = raw_table_.size() - 1;
            for (std::size_t s = raw & mask; raw_table_[s] != kNone; s = (s + 1) & mask) {
                const RawKey& known = raw_keys_[raw_table_[s]];
                if (known.raw == raw && known.bytes == bytes &&
                    same_bytes(known.source, source, bytes)) {
                    fill_key(raw_table_[s], out);
                    return kJsonParseOk;
                }
            }
        }
        // A key not met yet: its text goes to the store, once for all raw forms of it.
        Text text{kNoText, 0};
        if (n > 0) {
            char16_t* p = room(n, true);
            const std::size_t length =
                escaped ? unescape_units<kUtf8>(t_, start, n, decode_u(), p) : copy(start, n, p);
            p[length] = 0;
            text = {p, length};
        }
        const std::uint32_t text_id = key_text(text);
        if (text_id == kNone) return kJsonParseOutOfMemory;
        if (key_texts_[text_id].text == text.ptr && n > 0) used(text.ptr + text.length + 1);
        if (raw_keys_.size() >= kNone - 1) return kJsonParseOutOfMemory;
        const auto id = static_cast<std::uint32_t>(raw_keys_.size());
        const KeyText& kept = key_texts_[text_id];
        raw_keys_.push_back({source, raw, static_cast<std::uint32_t>(bytes), text_id, kNone, kNone,
                             kept.text, kept.length, kept.hash});
        if ((raw_keys_.size() + 1) * 2 > raw_table_.size()) {
            raw_table_.assign(std::max<std::size_t>(raw_table_.size() * 2, 256), kNone);
            for (std::uint32_t k = 0; k < raw_keys_.size(); ++k) raw_insert(k);
        } else {
            raw_insert(id);
        }
        fill_key(id, out);
        return kJsonParseOk;
    }

    // ---- the key tables of a root ----

    // A key as it stands in the input.
    struct RawKey {
        const char* source;
        std::uint64_t raw;  // raw_hash of its bytes
        std::uint32_t bytes;
        std::uint32_t text;         // its KeyText
        std::uint32_t next;         // the raw key that followed it last time
        std::uint32_t first_child;  // the first raw key of the last object under it
        const char16_t* chars;      // its KeyText's text, length and hash, kept at hand
        std::uint32_t length;
        std::uint32_t hash;
    };

    // A distinct key text.
    struct KeyText {
        const char16_t* text;
        std::uint32_t length;
        std::uint32_t hash;         // json_key_index_hash of the text
        std::uint32_t last_object;  // serial of the object it was last put into
        std::uint32_t last_place;   // its place in children_ there
    };

    static constexpr std::size_t kUnitBytes = kUtf8 ? 1 : 2;

    // A quick hash of a key's bytes (the first and last eight, and the length); equal hashes
    // are settled by comparing the bytes.
    static std::uint64_t raw_hash(const char* p, std::size_t bytes) {
        std::uint64_t a = 0, b = 0;
        if (bytes >= 8) {
            std::memcpy(&a, p, 8);
            std::memcpy(&b, p + bytes - 8, 8);
        } else if (bytes >= 4) {
            std::uint32_t x = 0, y = 0;
            std::memcpy(&x, p, 4);
            std::memcpy(&y, p + bytes - 4, 4);
            a = x;
            b = y;
        } else if (bytes > 0) {
            a = static_cast<std::uint8_t>(p[0]) |
                (std::uint64_t{static_cast<std::uint8_t>(p[bytes / 2])} << 8) |
                (std::uint64_t{static_cast<std::uint8_t>(p[bytes - 1])} << 16);
        }
        std::uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full) ^ bytes;
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        return h ^ (h >> 32);
    }

    template <typename Word>
    static bool same_word(const char* a, const char* b) {
        Word x, y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        return x == y;
    }

    // Whether n bytes are equal; words may overlap, none is read past the n bytes.
    [[gnu::always_inline]] static bool same_bytes(const char* a, const char* b, std::size_t n) {
        if (n >= 8) {
            for (std::size_t k = 0; k + 8 < n; k += 8) {
                if (!same_word<std::uint64_t>(a + k, b + k)) return false;
            }
            return same_word<std::uint64_t>(a + n - 8, b + n - 8);
        }
        if (n >= 4) {
            return same_word<std::uint32_t>(a, b) && same_word<std::uint32_t>(a + n - 4, b + n - 4);
        }
        return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
    }

    [[gnu::always_inline]] void fill_key(std::uint32_t raw, Key& out) {
        const RawKey& key = raw_keys_[raw];
        out.text = {key.chars, key.length};
        out.hash = key.hash;
        out.raw = raw;
        out.entry = &key_texts_[key.text];
    }

    void raw_insert(std::uint32_t id) {
        const std::size_t mask = raw_table_.size() - 1;
        std::size_t s = raw_keys_[id].raw & mask;
        while (raw_table_[s] != kNone) s = (s + 1) & mask;
        raw_table_[s] = id;
    }

    void text_insert(std::uint32_t id) {
        const std::size_t mask = text_table_.size() - 1;
        std::size_t s = (key_texts_[id].hash * 0x9E3779B1u) & mask;
        while (text_table_[s] != kNone) s = (s + 1) & mask;
        text_table_[s] = id;
    }

    // The KeyText of a text (a new one, taking the text, when there is none yet).
    std::uint32_t key_text(Text text) {
        const std::uint32_t hash = json_key_index_hash({text.ptr, text.length});
        if (!text_table_.empty()) {
            const std::size_t mask = text_table_.size() - 1;
            for (std::size_t s = (hash * 0x9E3779B1u) & mask; text_table_[s] != kNone;
                 s = (s + 1) & mask) {
                const KeyText& known = key_texts_[text_table_[s]];
                if (known.hash == hash && known.length == text.length &&
                    std::u16string_view(known.text, known.length) ==
                        std::u16string_view(text.ptr, text.length)) {
                    return text_table_[s];
                }
            }
        }
        if (key_texts_.size() >= kNone - 1 || text.length > 0xFFFFFFFFu) return kNone;
        const auto id = static_cast<std::uint32_t>(key_texts_.size());
        key_texts_.push_back({text.ptr, static_cast<std::uint32_t>(text.length), hash, 0, 0});
        if ((key_texts_.size() + 1) * 2 > text_table_.size()) {
            text_table_.assign(std::max<std::size_t>(text_table_.size() * 2, 256), kNone);
            for (std::uint32_t k = 0; k < key_texts_.size(); ++k) text_insert(k);
        } else {
            text_insert(id);
        }
        return id;
    }

    // The raw key expected as the next key of the object `e`.
    std::uint32_t key_hint(const Entry& e) const {
        return e.hint;
    }

    // Remembers which key followed which, for key_hint.
    void learn(Entry& e, std::uint32_t raw) {
        if (raw == kNone) return;
        if (e.last_key != kNone) {
            raw_keys_[e.last_key].next = raw;
        } else if (e.under_key != kNone) {
            raw_keys_[e.under_key].first_child = raw;
        } else if (stack_.size() >= 2 && stack_[stack_.size() - 2].node->type == kJsonArray) {
            stack_[stack_.size() - 2].child_first = raw;
        }
        e.last_key = raw;
        e.hint = raw_keys_[raw].next;
    }

    // The value of a token of `count` units from g; `span` is how far its counted units
    // reached and `escaped` whether a backslash was among them.
    int make_value(std::size_t g, std::size_t count, std::size_t span, bool escaped, Value& v) {
        const std::size_t n = clip(g, count);
        if (n == 0) return kJsonParseBadValue;
        if (!cut_is_exact(g, n, span - g)) return kNeedUnits;
        const std::uint32_t first = at(g);
        if (first == '"' || first == '\'') {
            if (n < 2 || at(g + n - 1) != first) return kJsonParseBadValue;
            // The whole token is unescaped; the text lies between its first and last unit.
            char16_t* p = room(n);
            Text text{};
            if (escaped) {
                const std::size_t length = unescape_units<kUtf8>(t_, g, n, decode_u(), p);
                if (length >= 2) {
                    p[length - 1] = 0;
                    text = {p + 1, length - 2};
                } else {
                    p[0] = 0;
                    text = {p, 0};
                }
                used(p + std::max<std::size_t>(length, 1));
            } else {
                const std::size_t length = copy(g + 1, n - 2, p);
                p[length] = 0;
                used(p + length + 1);
                text = {p, length};
            }
            v.type = kJsonString;
            v.text = keep(text, v.owned);
            return kJsonParseOk;
        }
        if (n == 4 && first == 'n' && at(g + 1) == 'u' && at(g + 2) == 'l' && at(g + 3) == 'l') {
            v.type = kJsonNull;
            return kJsonParseOk;
        }
        if (n == 4 && first == 't' && at(g + 1) == 'r' && at(g + 2) == 'u' && at(g + 3) == 'e') {
            v.type = kJsonBool;
            v.integer = 1;
            return kJsonParseOk;
        }
        if (n == 5 && first == 'f' && at(g + 1) == 'a' && at(g + 2) == 'l' && at(g + 3) == 's' &&
            at(g + 4) == 'e') {
            v.type = kJsonBool;
            return kJsonParseOk;
        }
        // Plain integers (a sign and up to 18 digits) are read straight away; written in their
        // plain decimal form (what the value formats to) they keep no text of their own.
        {
            std::size_t k = (first == '-' || first == '+') ? 1 : 0;
            const std::size_t digits_from = k;
            std::int64_t value = 0;
            while (k < n && k - digits_from < 18) {
                const std::uint32_t c = at(g + k);
                if (c < '0' || c > '9') break;
                value = value * 10 + static_cast<std::int64_t>(c - '0');
                ++k;
            }
            const std::size_t digits = k - digits_from;
            if (k == n && digits > 0 && digits <= 18) {
                v.type = kJsonInt64;
                v.integer = first == '-' ? -value : value;
                const bool plain = first != '+' && (digits == 1 || at(g + digits_from) != '0') &&
                                   !(first == '-' && value == 0);
                if (plain) return kJsonParseOk;
                return keep_number_text(g, n, v);
            }
        }
        // Plain decimals ("-12.50") whose digits make an integer up to 2^53 with up to 22
        // decimals are that integer divided by a power of ten: one correctly rounded division,
        // as reading the text gives.
        {
            std::size_t k = first == '-' ? 1 : 0;
            std::uint64_t mantissa = 0;
            int digits = 0, decimals = 0;
            bool point = false;
            for (; k < n; ++k) {
                const std::uint32_t c = at(g + k);
                if (c >= '0' && c <= '9' && digits < 19) {
                    mantissa = mantissa * 10 + (c - '0');
                    ++digits;
                    decimals += point ? 1 : 0;
                } else if (c == '.' && !point) {
                    point = true;
                } else {
                    break;
                }
            }
            if (k == n && point && digits > 0 && mantissa <= (std::uint64_t{1} << 53) &&
                decimals <= 22) {
                const double value = static_cast<double>(mantissa) / kPowersOfTen[decimals];
                v.type = kJsonDouble;
                v.real = first == '-' ? -value : value;
                return keep_number_text(g, n, v);
            }
        }
        // Anything else must be a number, whose text is the token itself.
        char16_t* p = room(n);
        const std::size_t length = copy(g, n, p);
        bool real = false;
        if (!json_is_number_units(p, length, &real)) return kJsonParseBadValue;
        if (real) {
            v.type = kJsonDouble;
            v.real = json_units_to_double(p, length);
        } else {
            v.type = kJsonInt64;
            v.integer = json_units_to_int64(p, length);
        }
        p[length] = 0;
        used(p + length + 1);
        v.text = keep({p, length}, v.owned);
        return kJsonParseOk;
    }

    // Gives a number value the token from g as its text.
    int keep_number_text(std::size_t g, std::size_t n, Value& v) {
        char16_t* p = room(n);
        const std::size_t length = copy(g, n, p);
        p[length] = 0;
        used(p + length + 1);
        v.text = keep({p, length}, v.owned);
        return kJsonParseOk;
    }

    // ---- nodes ----

    // Frees the text a value made and did not place keeps of its own.
    void drop(Value& v) {
        if (v.owned) json_free_text(arena_, v.text);
        v.owned = false;
    }

    // Every value made counts against the bound; past it there is no memory for more, and the
    // parse fails as it does when memory runs out.
    [[gnu::always_inline]] void count_value() {
        if (++values_ > kJsonValuesMax) throw std::bad_alloc();
    }

    // Gives a null node the value `v` (a number with a text goes into a box).
    void put_value(JsonNodeRecord* node, const Value& v) {
        if (v.type == kJsonString) {
            node->string = v.text;
        } else if (v.text && (v.type == kJsonDouble || v.type == kJsonInt64)) {
            auto* box = static_cast<JsonNumberBox*>(raw_allocate(sizeof(JsonNumberBox)));
            if (v.type == kJsonDouble) {
                box->real = v.real;
            } else {
                box->integer = v.integer;
            }
            box->text = v.text;
            node->number = box;
            node->boxed = true;
        } else if (v.type == kJsonDouble) {
            node->number_double = v.real;
        } else {
            node->number_int = v.integer;
        }
        node->owns_text = v.owned;
        node->type = v.type;
    }

    [[gnu::always_inline]] JsonNodeRecord* new_node(const Value& v, JsonNodeRecord* parent) {
        count_value();
        // Every field written straight into place, none read back.
        auto* node =
            new (raw_allocate(sizeof(JsonNodeRecord))) JsonNodeRecord(parent, kJsonNull, arena_id_);
        try {
            put_value(node, v);
        } catch (...) {
            raw_release(node, sizeof(JsonNodeRecord));
            throw;
        }
        return node;
    }

    JsonNodeRecord* new_container(bool object, JsonNodeRecord* parent) {
        count_value();
        return new (raw_allocate(sizeof(JsonNodeRecord)))
            JsonNodeRecord(parent, object ? kJsonObject : kJsonArray, arena_id_);
    }

    void add_element(JsonNodeRecord* node) {
        children_.push_back(node);
        if (!slices_) hashes_.push_back(0);
    }

    static std::uint32_t table_slot(std::uint32_t hash, std::uint32_t mask) {
        return ((hash * 0x9E3779B1u) >> 7) & mask;
    }

    static void table_insert(std::vector<std::uint32_t>& table, std::uint32_t hash,
                             std::uint32_t slot) {
        const auto mask = static_cast<std::uint32_t>(table.size() - 1);
        std::uint32_t i = table_slot(hash, mask);
        while (table[i] != 0) i = (i + 1) & mask;
        table[i] = slot + 1;
    }

    void table_rebuild(Entry& e) {
        std::vector<std::uint32_t>& table = tables_[static_cast<std::size_t>(e.table)];
        const auto count = static_cast<std::uint32_t>(children_.size() - e.base);
        std::size_t size = 64;
        while (size < std::size_t{count} * 2 + 2) size *= 2;
        table.assign(size, 0);
        for (std::uint32_t j = 0; j < count; ++j) table_insert(table, hashes_[e.base + j], j);
    }

    // The place in children_ of the member of the object `e` with this key, or -1 (copies).
    std::ptrdiff_t find_member(const Entry& e, Text key, std::uint32_t hash) const {
        const std::u16string_view wanted(key.ptr, key.length);
        auto same = [&](std::size_t j) {
            if (hashes_[j] != hash) return false;
            const char16_t* stored = children_[j]->key.ptr;
            return std::char_traits<char16_t>::length(stored) == wanted.size() &&
                   std::u16string_view(stored, wanted.size()) == wanted;
        };
        if (e.table >= 0) {
            const std::vector<std::uint32_t>& table = tables_[static_cast<std::size_t>(e.table)];
            const auto mask = static_cast<std::uint32_t>(table.size() - 1);
            for (std::uint32_t i = table_slot(hash, mask); table[i] != 0; i = (i + 1) & mask) {
                const std::size_t j = e.base + table[i] - 1;
                if (same(j)) return static_cast<std::ptrdiff_t>(j);
            }
            return -1;
        }
        for (std::size_t j = e.base; j < children_.size(); ++j) {
            if (same(j)) return static_cast<std::ptrdiff_t>(j);
        }
        return -1;
    }

    // Puts a member under its key into the object `e` (the top one): a key it holds already
    // keeps its place and takes the new value (the old one is freed).
    [[gnu::always_inline]] void add_member(Entry& e, JsonNodeRecord* node, const Key& key) {
        if (slices_) {
            // Each key text knows the object it was last put into, and where: a repeated key
            // is found at once. Only when an object opened later has used the key since (or
            // the object is a continued target) are the object's members searched.
            KeyText& text = *key.entry;
            std::size_t found = kNotFound;
            if (text.last_object == e.serial) {
                found = text.last_place;
            } else if (text.last_object > e.serial || e.scan) {
                for (std::size_t j = e.base; j < children_.size(); ++j) {
                    if (children_[j]->key.ptr == text.text) {
                        found = j;
                        break;
                    }
                }
            }
            text.last_object = e.serial;
            learn(e, key.raw);
            if (found != kNotFound) {
                text.last_place = static_cast<std::uint32_t>(found);
                replace_member(found, node);
                return;
            }
            text.last_place = static_cast<std::uint32_t>(children_.size());
            node->key.ptr = text.text;
            node->key_hash = text.hash;
            children_.push_back(node);
            return;
        }
        const std::ptrdiff_t found = find_member(e, key.text, key.hash);
        if (found >= 0) {
            replace_member(static_cast<std::size_t>(found), node);
            return;
        }
        bool owned = false;
        node->key.ptr = keep(key.text, owned);
        node->owns_key = owned;
        node->key_hash = key.hash;
        children_.push_back(node);
        hashes_.push_back(key.hash);
        const auto count = static_cast<std::uint32_t>(children_.size() - e.base);
        if (e.table >= 0) {
            std::vector<std::uint32_t>& table = tables_[static_cast<std::size_t>(e.table)];
            if (std::size_t{count} * 2 + 2 > table.size()) {
                table_rebuild(e);
            } else {
                table_insert(table, key.hash, count - 1);
            }
        } else if (count > kTableFrom) {
            e.table = static_cast<std::int32_t>(tables_.size());
            tables_.emplace_back();
            table_rebuild(e);
        }
    }

    static constexpr std::size_t kNotFound = ~std::size_t{0};

    // The member at `place` of children_ gives its place and key to `node` and is freed.
    void replace_member(std::size_t place, JsonNodeRecord* node) {
        JsonNodeRecord* old = children_[place];
        node->key = old->key;
        node->owns_key = old->owns_key;
        node->key_hash = old->key_hash;
        old->key = {};
        old->owns_key = false;
        old->parent = nullptr;
        children_[place] = node;
        json_free_node(old);
    }

    void push(JsonNodeRecord* node, int state, std::uint32_t under_key = kNone) {
        std::uint32_t hint = kNone;
        if (slices_ && node->type == kJsonObject) {
            if (under_key != kNone) {
                hint = raw_keys_[under_key].first_child;
            } else if (!stack_.empty() && stack_.back().node->type == kJsonArray) {
                hint = stack_.back().child_first;
            }
        }
        // Written field by field into its place: an entry made aside and copied in would be
        // read back in wider pieces than it was written, which stalls.
        Entry& e = stack_.emplace_back();
        e.node = node;
        e.state = state;
        e.base = static_cast<std::uint32_t>(children_.size());
        e.serial = ++serial_;
        e.under_key = under_key;
        e.last_key = kNone;
        e.hint = hint;
        e.child_first = kNone;
        e.table = -1;
        e.scan = false;
    }

    // Gives a container node its container record holding `count` children. A small table
    // shares one piece of the arena with the record (each is given back on its own).
    void fill(JsonNodeRecord* node, JsonNodeRecord* const* items, std::size_t count) {
        const bool object = node->type == kJsonObject;
        const std::size_t record = object ? sizeof(JsonObjectMap) : sizeof(JsonPointerArray);
        const std::size_t table_bytes = count * sizeof(JsonNodeRecord*);
        char* header = nullptr;
        JsonNodeRecord** table = nullptr;
        if (arena_ && count > 0 && record + table_bytes <= JsonArena::kExactSizes) {
            header = static_cast<char*>(arena_->allocate(record + table_bytes));
            table = reinterpret_cast<JsonNodeRecord**>(header + record);
        } else {
            if (count > 0) table = static_cast<JsonNodeRecord**>(raw_allocate(table_bytes));
            try {
                header = static_cast<char*>(raw_allocate(record));
            } catch (...) {
                raw_release(table, table_bytes);
                throw;
            }
        }
        for (std::size_t k = 0; k < count; ++k) table[k] = items[k];
        if (object) {
            auto* map = new (header) JsonObjectMap(11, arena_);
            map->member_order.adopt(table, static_cast<int>(count));
            map->count_keys(static_cast<int>(count));
            node->members = map;
        } else {
            auto* array = new (header) JsonPointerArray(8, arena_);
            array->adopt(table, static_cast<int>(count));
            node->elements = array;
        }
    }

    void* raw_allocate(std::size_t bytes) {
        return arena_ ? arena_->allocate(bytes) : ::operator new(bytes);
    }

    void raw_release(void* block, std::size_t bytes) {
        if (!block) return;
        if (arena_) {
            arena_->deallocate(block, bytes);
        } else {
            ::operator delete(block);
        }
    }

    // Closes the top container: its children go into its container record.
    void pop() {
        Entry& e = stack_.back();
        const std::size_t count = children_.size() - e.base;
        fill(e.node, children_.data() + e.base, count);
        children_.resize(e.base);
        if (!slices_) hashes_.resize(e.base);
        if (e.table >= 0) tables_.pop_back();
        stack_.pop_back();
        if (!stack_.empty()) stack_.back().state = kAfterValue;
    }

    // Opens the target itself as the outermost container. A container after a finished
    // top-level one of the same kind continues it.
    void open_target(bool object) {
        const JsonNodeType type = object ? kJsonObject : kJsonArray;
        if (target_->type != type) {
            json_reset_node(target_);
            target_->type = type;
            push(target_, object ? kExpectKey : kExpectValue);
            return;
        }
        push(target_, object ? kExpectKey : kExpectValue);
        json_take_children(target_, children_);
        Entry& e = stack_.back();
        if (slices_) {
            e.scan = true;
            return;
        }
        for (std::size_t j = e.base; j < children_.size(); ++j) {
            hashes_.push_back(object ? children_[j]->key_hash : 0);
        }
        if (!object) return;
        const auto count = static_cast<std::uint32_t>(children_.size() - e.base);
        if (count > kTableFrom) {
            e.table = static_cast<std::int32_t>(tables_.size());
            tables_.emplace_back();
            table_rebuild(e);
        }
    }

    int open_container(bool object) {
        if (stack_.empty()) {
            open_target(object);
            return kJsonParseOk;
        }
        Entry& top = stack_.back();
        if (top.state != kExpectValue) return kJsonParseUnexpected;
        // Every open container holds memory until it closes: beyond the bound there is no
        // room for one more.
        if (stack_.size() >= kJsonNestingMax) return kJsonParseOutOfMemory;
        JsonNodeRecord* parent = top.node;
        if (parent->type == kJsonArray) {
            JsonNodeRecord* child = new_container(object, parent);
            add_element(child);
            push(child, object ? kExpectKey : kExpectValue);
            return kJsonParseOk;
        }
        if (pending_start_ < 0 || (!object && pending_length_ == 0)) return kJsonParseUnexpected;
        Key key;
        const int code = make_key(static_cast<std::size_t>(pending_start_), pending_length_,
                                  pending_span_, pending_escaped_, key_hint(top), key);
        if (code != kJsonParseOk) return code;
        JsonNodeRecord* child = new_container(object, parent);
        add_member(top, child, key);
        push(child, object ? kExpectKey : kExpectValue, key.raw);
        return kJsonParseOk;
    }

    int parse_token(std::size_t& i) {
        if (stack_.empty()) {
            if (flags_ & kJsonParseIgnoreOutside) return kJsonParseOk;
            // A top-level scalar: the whole text is its token, and the target takes it.
            const int code = set_target();
            i = code == kJsonParseOk ? length_ : 0;
            return code;
        }
        if (stack_.back().node->type == kJsonArray) return parse_in_array(i);
        return parse_in_object(i);
    }

    int set_target() {
        bool escaped = false;
        for (std::size_t k = 0; k < length_ && !escaped; ++k) escaped = at(k) == '\\';
        Value v;
        const int code = make_value(0, length_, length_, escaped, v);
        if (code != kJsonParseOk) return code;
        json_reset_node(target_);
        try {
            put_value(target_, v);
        } catch (...) {
            drop(v);
            throw;
        }
        return kJsonParseOk;
    }

    std::size_t skip_blanks(std::size_t i) const {
        // Every blank is at or below the space.
        while (i < length_ && at(i) <= ' ' && class_of(at(i)) == kBlank) ++i;
        return i;
    }

    // Reads the value at g when it has one of the common forms (a string without escapes, a
    // plain integer or decimal, true, false, null) as the general way would, and gives where it
    // ends; false for any other form (what it may have put in the store is then not used).
    [[gnu::always_inline]] bool quick_value(std::size_t g, Value& v, std::size_t& end) {
        const std::uint32_t c = at(g);
        if (c == '"' || c == '\'') {
            const std::size_t close = find_quote_or_backslash<kUtf8>(t_, g + 1, length_, c);
            if (close >= length_ || at(close) != c) return false;
            const std::size_t n = close - g - 1;
            char16_t* p = room(n);
            const std::size_t length = copy(g + 1, n, p);
            p[length] = 0;
            used(p + length + 1);
            v.type = kJsonString;
            v.text = keep({p, length}, v.owned);
            end = close + 1;
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t k = g + (c == '-' ? 1 : 0);
            std::uint64_t mantissa = 0;
            int digits = read_digits(k, mantissa);
            int decimals = 0;
            bool point = false;
            if (k < length_ && at(k) == '.' && digits < 19) {
                point = true;
                ++k;
                decimals = read_digits(k, mantissa, digits);
                digits += decimals;
            }
            if (digits == 0 || (k < length_ && class_of(at(k)) == kOther)) return false;
            const std::size_t n = k - g;
            if (!point) {
                if (digits > 18) return false;
                const auto value = static_cast<std::int64_t>(mantissa);
                v.type = kJsonInt64;
                v.integer = c == '-' ? -value : value;
                end = k;
                // The plain decimal form of the value keeps no text of its own.
                const std::size_t first_digit = g + (c == '-' ? 1 : 0);
                if ((digits == 1 || at(first_digit) != '0') && !(c == '-' && value == 0)) {
                    return true;
                }
                keep_number_text(g, n, v);
                return true;
            }
            if (mantissa > (std::uint64_t{1} << 53) || decimals > 22) return false;
            const double value = static_cast<double>(mantissa) / kPowersOfTen[decimals];
            v.type = kJsonDouble;
            v.real = c == '-' ? -value : value;
            end = k;
            keep_number_text(g, n, v);
            return true;
        }
        auto word = [&](const char* w, std::size_t n) {
            if (g + n > length_ || (g + n < length_ && class_of(at(g + n)) == kOther)) return false;
            for (std::size_t k = 1; k < n; ++k) {
                if (at(g + k) != static_cast<std::uint32_t>(w[k])) return false;
            }
            end = g + n;
            return true;
        };
        if (c == 'n' && word("null", 4)) {
            v.type = kJsonNull;
            return true;
        }
        if (c == 't' && word("true", 4)) {
            v.type = kJsonBool;
            v.integer = 1;
            return true;
        }
        if (c == 'f' && word("false", 5)) {
            v.type = kJsonBool;
            return true;
        }
        return false;
    }

    // Reads the decimal digits from k on (k moves past them) into `value`, which already holds
    // `before` digits; stops before a digit that would make more than 19 (it is then left
    // unread). Gives how many it read.
    int read_digits(std::size_t& k, std::uint64_t& value, int before = 0) const {
        int count = 0;
        if constexpr (kUtf8) {
            // Eight digits at a time while they fit.
            while (before + count + 8 <= 19 && k + 8 <= length_) {
                std::uint64_t word = 0;
                std::memcpy(&word, t_ + k, 8);
                if (((word + 0x4646464646464646ull) | (word - 0x3030303030303030ull)) &
                    0x8080808080808080ull) {
                    break;
                }
                word -= 0x3030303030303030ull;
                word = word * 10 + (word >> 8);
                word = (((word & 0x000000FF000000FFull) * 0x000F424000000064ull) +
                        (((word >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >>
                       32;
                value = value * 100000000 + static_cast<std::uint32_t>(word);
                count += 8;
                k += 8;
            }
        }
        while (k < length_ && before + count < 19) {
            const std::uint32_t d = at(k) - '0';
            if (d > 9) break;
            value = value * 10 + d;
            ++count;
            ++k;
        }
        return count;
    }

    // Whether a value starting with unit c may be read by quick_value.
    static bool quick_start(std::uint32_t c) {
        const UnitClass k = class_of(c);
        return k == kQuote || k == kOther;
    }

    // The common element (a string without escapes or a run of ordinary units, then "," or
    // "]") read in one go, and the elements like it after it; false, with nothing changed, when
    // the first is not like that, for the general scan. The results are the general scan's.
    bool quick_elements(std::size_t& i) {
        bool taken = false;
        // The unit the element starts at; i moves only over what has been taken.
        std::size_t at_unit = i;
        for (;;) {
            const std::size_t g = at_unit;
            Value v;
            std::size_t end = 0;
            if (!quick_value(g, v, end)) return taken;
            const std::size_t e = skip_blanks(end);
            const std::uint32_t d = e < length_ ? at(e) : 0;
            if (d != ',' && d != ']') {
                drop(v);
                return taken;
            }
            add_element(new_node(v, stack_.back().node));
            i = e;
            if (d == ']') {
                pop();
                return true;
            }
            taken = true;
            // Another step would start at the next unit that is not blank.
            const std::size_t next = skip_blanks(e + 1);
            if (next >= length_ || !quick_start(at(next))) return true;
            at_unit = next;
        }
    }

    // The common member (a quoted key without escapes, ":", a value as for quick_elements or
    // an opening bracket, then "," or "}") read in one go, and the members like it after it,
    // like quick_elements.
    bool quick_members(std::size_t& i, int& code) {
        bool taken = false;
        // The unit the member starts at; i moves only over what has been taken.
        std::size_t start = i;
        for (;;) {
            const std::uint32_t q = at(start);
            if (q != '"' && q != '\'') return taken;
            const std::size_t key_end = find_quote_or_backslash<kUtf8>(t_, start + 1, length_, q);
            if (key_end >= length_ || at(key_end) != q) return taken;
            const std::size_t colon = skip_blanks(key_end + 1);
            if (colon >= length_ || at(colon) != ':') return taken;
            const std::size_t g = skip_blanks(colon + 1);
            if (g >= length_) return taken;
            Entry& top = stack_.back();
            const UnitClass k = class_of(at(g));
            if (k == kOpenObject || k == kOpenArray) {
                top.state = kExpectValue;
                pending_start_ = static_cast<std::ptrdiff_t>(start + 1);
                pending_length_ = key_end - start - 1;
                pending_span_ = key_end;
                pending_escaped_ = false;
                i = g;
                code = open_container(k == kOpenObject);
                return true;
            }
            Value v;
            std::size_t end = 0;
            if (!quick_value(g, v, end)) return taken;
            const std::size_t e = skip_blanks(end);
            const std::uint32_t d = e < length_ ? at(e) : 0;
            if (d != ',' && d != '}') {
                drop(v);
                return taken;
            }
            Key key;
            code = make_key(start + 1, key_end - start - 1, key_end, false, key_hint(top), key);
            if (code != kJsonParseOk) {
                drop(v);
                i = start;
                return true;
            }
            add_member(top, new_node(v, top.node), key);
            i = e;
            if (d == '}') {
                pop();
                return true;
            }
            taken = true;
            const std::size_t next = skip_blanks(e + 1);
            if (next >= length_ || (at(next) != '"' && at(next) != '\'')) return true;
            start = next;
        }
    }

    // One element of the array on top (or the array's end).
    int parse_in_array(std::size_t& i) {
        Entry& top = stack_.back();
        if (top.state == kAfterValue) {
            top.state = kExpectValue;
            if (at(i) == ',') return kJsonParseOk;
        }
        if (top.state != kExpectValue) return kJsonParseBadValue;
        if (quick_elements(i)) return kJsonParseOk;
        std::size_t g = i, n = 0, span = i;
        bool escaped = false, closed = false;
        std::uint32_t quote = 0;
        while (i < length_) {
            if (quote != 0) {
                const std::size_t j = find_quote_or_backslash<kUtf8>(t_, i, length_, quote);
                n += j - i;
                i = j;
                if (i >= length_) break;
                if (at(i) == '\\') {
                    const std::size_t w = escape_width(i);
                    if (!escape_is_ascii(i, w)) return kNeedUnits;
                    n += w;
                    i += w;
                    span = i;
                    escaped = true;
                    continue;
                }
                quote = 0;
                ++n;
                span = ++i;
                continue;
            }
            const std::uint32_t c = at(i);
            const UnitClass k = class_of(c);
            if (k == kOther) {
                std::size_t j = i + 1;
                while (j < length_ && class_of(at(j)) == kOther) ++j;
                n += j - i;
                i = span = j;
                continue;
            }
            if (k == kQuote) {
                quote = c;
                ++n;
                span = ++i;
                continue;
            }
            if (k == kBlank) {
                if (n == 0) g = i + 1;
                ++i;
                continue;
            }
            if (k == kBackslash) {
                const std::size_t w = escape_width(i);
                if (!escape_is_ascii(i, w)) return kNeedUnits;
                n += w;
                i += w;
                span = i;
                escaped = true;
                continue;
            }
            if (k == kOpenObject || k == kOpenArray) {
                if (n == 0) return open_container(k == kOpenObject);
                i = g;
                return kJsonParseBadValue;
            }
            if (k == kCloseArray) {
                if (n == 0) {
                    pop();
                    return kJsonParseOk;
                }
                closed = true;
                break;
            }
            if (k == kComma) break;
            // ":" and "}" are ordinary units in an array.
            ++n;
            span = ++i;
        }
        i = std::min(i, length_);
        if (quote != 0) {
            i = g;
            return kJsonParseOpenQuote;
        }
        if (n == 0) return kJsonParseOk;
        Value v;
        const int code = make_value(g, n, span, escaped, v);
        if (code != kJsonParseOk) {
            i = g;
            return code;
        }
        add_element(new_node(v, stack_.back().node));
        if (closed) pop();
        return kJsonParseOk;
    }

    // One member of the object on top (or the object's end).
    int parse_in_object(std::size_t& i) {
        Entry& top = stack_.back();
        if (top.state == kAfterValue) {
            top.state = kExpectKey;
            if (at(i) == ',') return kJsonParseOk;
        }
        if (top.state != kExpectKey) return kJsonParseUnexpected;
        {
            int code = kJsonParseOk;
            if (quick_members(i, code)) return code;
        }
        std::size_t key_start = i, m = 0, key_span = i, g = 0, n = 0, span = 0;
        bool key_phase = true, key_quoted = false, key_escaped = false, escaped = false;
        bool closed = false;
        std::uint32_t quote = 0;
        pending_start_ = static_cast<std::ptrdiff_t>(i);
        pending_length_ = 0;
        while (i < length_) {
            if (quote != 0) {
                const std::size_t j = find_quote_or_backslash<kUtf8>(t_, i, length_, quote);
                if (key_phase) {
                    m += j - i;
                    if (j > i) key_span = j;
                } else {
                    n += j - i;
                    if (j > i) span = j;
                }
                i = j;
                if (i >= length_) break;
                if (at(i) == '\\') {
                    const std::size_t w = escape_width(i);
                    if (!escape_is_ascii(i, w)) return kNeedUnits;
                    i += w;
                    if (key_phase) {
                        m += w;
                        key_span = i;
                        key_escaped = true;
                    } else {
                        n += w;
                        span = i;
                        escaped = true;
                    }
                    continue;
                }
                quote = 0;
                if (key_phase) {
                    key_quoted = true;
                } else {
                    ++n;
                    span = i + 1;
                }
                ++i;
                continue;
            }
            const std::uint32_t c = at(i);
            const UnitClass k = class_of(c);
            if (k == kOther || (k == kColon && !key_phase) || k == kCloseArray) {
                if (key_phase && key_quoted) return kJsonParseUnexpected;
                std::size_t j = i + 1;
                if (key_phase) {
                    while (j < length_ &&
                           (class_of(at(j)) == kOther || class_of(at(j)) == kCloseArray)) {
                        ++j;
                    }
                    m += j - i;
                    key_span = j;
                } else {
                    while (j < length_) {
                        const UnitClass kj = class_of(at(j));
                        if (kj != kOther && kj != kColon && kj != kCloseArray) break;
                        ++j;
                    }
                    n += j - i;
                    span = j;
                }
                i = j;
                continue;
            }
            if (k == kQuote) {
                if (key_phase) {
                    if (m > 0) return kJsonParseUnexpected;
                    key_start = key_span = i + 1;
                } else {
                    ++n;
                    span = i + 1;
                }
                quote = c;
                ++i;
                continue;
            }
            if (k == kBlank) {
                if (key_phase && m == 0) key_start = key_span = i + 1;
                if (!key_phase && n == 0) g = span = i + 1;
                ++i;
                continue;
            }
            if (k == kColon) {  // in the key phase
                if (m == 0 && !key_quoted) return kJsonParseUnexpected;
                key_phase = false;
                top.state = kExpectValue;
                g = span = i + 1;
                n = 0;
                ++i;
                continue;
            }
            if (k == kBackslash) {
                const std::size_t w = escape_width(i);
                if (!escape_is_ascii(i, w)) return kNeedUnits;
                i += w;
                if (key_phase) {
                    m += w;
                    key_span = i;
                    key_escaped = true;
                } else {
                    n += w;
                    span = i;
                    escaped = true;
                }
                continue;
            }
            if (k == kOpenObject || k == kOpenArray) {
                if (n == 0) {
                    pending_start_ = static_cast<std::ptrdiff_t>(key_start);
                    pending_length_ = m;
                    pending_span_ = key_span;
                    pending_escaped_ = key_escaped;
                    return open_container(k == kOpenObject);
                }
                i = g;
                return kJsonParseBadValue;
            }
            if (k == kCloseObject) {
                if (m == 0 && !key_quoted) {
                    pop();
                    return kJsonParseOk;
                }
                closed = true;
            }
            break;  // "}" or ","
        }
        i = std::min(i, length_);
        if (m > 0 && n == 0) {
            i = g;
            return kJsonParseBadValue;
        }
        if (quote != 0) {
            i = m > 0 ? key_start : g;
            return kJsonParseOpenQuote;
        }
        if (!closed) top.state = kExpectKey;
        Key key;
        int code = make_key(key_start, m, key_span, key_escaped, key_hint(top), key);
        if (code != kJsonParseOk) return code;
        Value v;
        code = make_value(g, n, span, escaped, v);
        pending_start_ = -1;
        pending_length_ = 0;
        if (code != kJsonParseOk) {
            i = g;
            return code;
        }
        add_member(top, new_node(v, top.node), key);
        if (closed) pop();
        return kJsonParseOk;
    }

    JsonNodeRecord* const target_;
    JsonArena* const arena_;
    const std::uint16_t arena_id_;
    const char* const t_;
    const std::size_t length_;
    const int flags_;
    const bool slices_;
    std::vector<Entry> stack_;
    // Children of the open containers, in order, with their key hashes (0 for elements).
    NodeStack children_;
    std::vector<std::uint32_t> hashes_;
    // Key tables of open objects with many members, innermost last.
    std::vector<std::vector<std::uint32_t>> tables_;
    std::ptrdiff_t pending_start_ = -1;
    std::size_t pending_length_ = 0;
    std::size_t pending_span_ = 0;
    bool pending_escaped_ = false;
    // The current piece of a root's store, and the scratch texts of copies.
    char16_t* store_ = nullptr;
    std::size_t store_room_ = 0;
    std::u16string scratch_;
    std::u16string scratch_key_;
    // A root's keys: as they stand in the input, and as distinct texts (each with an open
    // addressing table of indexes, kNone for empty slots).
    std::vector<RawKey> raw_keys_;
    std::vector<std::uint32_t> raw_table_;
    std::vector<KeyText> key_texts_;
    std::vector<std::uint32_t> text_table_;
    std::uint32_t serial_ = 0;
    std::size_t values_ = 0;  // values made so far, containers included
};

// Empties the target before a parse and after a failed one.
void empty_target(JsonNodeRecord* target, bool slices) {
    if (slices) {
        json_clear_arena_root(target);
    } else {
        json_reset_node(target);
    }
}

// Parses `length` units of `text` into the emptied target; on failure the target is emptied
// again and the position written.
template <bool kUtf8>
int parse_into(JsonNodeRecord* target, const char* text, std::size_t length, int flags, bool slices,
               int* position, bool report) {
    std::size_t i = 0;
    int code = kJsonParseOk;
    try {
        Parser<kUtf8> parser(target, text, length, flags, slices);
        code = parser.run(i);
    } catch (const std::bad_alloc&) {
        code = kJsonParseOutOfMemory;
    }
    if (code != kJsonParseOk) {
        empty_target(target, slices);
        if (report && position) *position = static_cast<int>(std::min<std::size_t>(i, 0x7FFFFFFF));
    }
    return code;
}

// UTF-16 text is read as little-endian bytes, which is also how units lie in memory here.
static_assert(std::endian::native == std::endian::little);

int parse_units(JsonNodeRecord* target, const char16_t* units, std::size_t length, int flags,
                int* position) {
    const bool slices = json_is_arena_root(target);
    try {
        empty_target(target, slices);
    } catch (const std::bad_alloc&) {
        return kJsonParseOutOfMemory;
    }
    return parse_into<false>(target, reinterpret_cast<const char*>(units), length, flags, slices,
                             position, true);
}

}  // namespace

std::u16string json_unescape(std::u16string_view text, bool decode_u) {
    std::u16string out(text.size(), u'\0');
    out.resize(unescape_units<false>(reinterpret_cast<const char*>(text.data()), 0, text.size(),
                                     decode_u, out.data()));
    return out;
}

int json_parse(JsonNodeRecord* target, std::u16string_view text, int flags, int* position) {
    if (position) *position = 0;
    const std::size_t nul = text.find(u'\0');
    if (nul != std::u16string_view::npos) text = text.substr(0, nul);
    if (!target || text.empty()) return kJsonParseNoInput;
    return parse_units(target, text.data(), text.size(), flags, position);
}

int json_parse_utf16_bytes(JsonNodeRecord* target, std::string_view utf16, int flags,
                           int* position) {
    if (position) *position = 0;
    if (!target || utf16.size() < 2 || utf16[utf16.size() - 1] != '\0' ||
        utf16[utf16.size() - 2] != '\0' || (utf16[0] == '\0' && utf16[1] == '\0')) {
        return kJsonParseNoInput;
    }
    // The text is read where it lies, up to its first zero unit.
    const std::size_t count = utf16.size() / 2;
    std::size_t length = 0;
    while (length < count && unit_at<false>(utf16.data(), length) != 0) ++length;
    const bool slices = json_is_arena_root(target);
    try {
        empty_target(target, slices);
    } catch (const std::bad_alloc&) {
        return kJsonParseOutOfMemory;
    }
    return parse_into<false>(target, utf16.data(), length, flags, slices, position, true);
}

int json_parse_utf8(JsonNodeRecord* target, std::string_view utf8, int flags, int* position) {
    if (position) *position = 0;
    const std::size_t nul = utf8.find('\0');
    if (nul != std::string_view::npos) utf8 = utf8.substr(0, nul);
    if (!target || utf8.empty()) return kJsonParseNoInput;
    const bool slices = json_is_arena_root(target);
    try {
        empty_target(target, slices);
    } catch (const std::bad_alloc&) {
        return kJsonParseOutOfMemory;
    }
    if (parse_into<true>(target, utf8.data(), utf8.size(), flags, slices, position, false) ==
        kJsonParseOk) {
        return kJsonParseOk;
    }
    // Failures, and the rare forms where bytes and units part ways, are settled on the UTF-16
    // form: its codes and positions are the ones to report.
    std::u16string units;
    try {
        units.resize(utf8.size());
        units.resize(convert_utf8(utf8.data(), utf8.size(), units.data()));
    } catch (const std::bad_alloc&) {
        return kJsonParseOutOfMemory;
    }
    return parse_into<false>(target, reinterpret_cast<const char*>(units.data()), units.size(),
                             flags, slices, position, true);
}

}  // namespace quarvel
