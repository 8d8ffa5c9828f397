#include "platform/audio/mp3_decoder.h"

#include <mpg123.h>
#include <sys/types.h>

#include <mutex>
#include <vector>

namespace quarvel::audio_detail {

struct Mp3Decoder::Impl {
    std::shared_ptr<ByteSource> source;
    int64_t cursor = 0;  // the reader's position in the source
    mpg123_handle* handle = nullptr;
    PcmFormat format;
    int64_t length = -1;
    bool exact = true;

    ~Impl() {
        if (handle != nullptr) {
            mpg123_close(handle);
            mpg123_delete(handle);
        }
    }

    bool reopen() {
        mpg123_close(handle);
        cursor = 0;
        if (mpg123_open_handle(handle, this) != MPG123_OK) return false;
        const int64_t size = source->size();
        if (size > 0) mpg123_set_filesize(handle, static_cast<off_t>(size));
        return true;
    }

    static ssize_t read_callback(void* user, void* buffer, size_t size) {
        auto* self = static_cast<Impl*>(user);
        const int64_t got = self->source->read_at(self->cursor, static_cast<char*>(buffer), size);
        if (got > 0) self->cursor += got;
        return static_cast<ssize_t>(got);
    }

    static off_t seek_callback(void* user, off_t offset, int whence) {
        auto* self = static_cast<Impl*>(user);
        int64_t target = 0;
        switch (whence) {
            case SEEK_SET:
                target = offset;
                break;
            case SEEK_CUR:
                target = self->cursor + offset;
                break;
            case SEEK_END: {
                if (!self->source->seekable()) return -1;
                const int64_t size = self->source->size();
                if (size < 0) return -1;
                target = size + offset;
                break;
            }
            default:
                return -1;
        }
        if (target < 0) return -1;
        self->cursor = target;
        return static_cast<off_t>(target);
    }
};

namespace {

// More frames than this (about 29 hours of audio) get no index of ours: a size a server
// claims must not decide how much we allocate.
constexpr int64_t kMostIndexedFrames = 4'000'000;
// Frames from one entry of our index to the next.
constexpr int64_t kIndexStep = 16;

// A download is sought by the byte its frame starts at. At a constant bit rate every frame
// lies at a place known from its number, so the decoder is given where every kIndexStep-th
// one starts: from there it reads the frame headers on to the frame it wants and lands on the
// exact sample, with a sixteenth of the entries one for every frame would take. Without it
// the decoder goes by the encoder's table of contents, which places each percent of the song
// only to 1/256 of the file: for a song of a few minutes that is several hundred milliseconds
// off, and two players of the same song land in different places.
void index_constant_rate_frames(mpg123_handle* mh, int64_t source_size) {
    mpg123_frameinfo info{};
    if (mpg123_info(mh, &info) != MPG123_OK || info.layer != 3 || info.vbr != MPG123_CBR ||
        info.bitrate <= 0 || info.rate <= 0) {
        return;
    }
    // Bytes per frame on average: padding bytes come and go so that the average holds.
    const double per_frame =
        (info.version == MPG123_1_0 ? 144000.0 : 72000.0) * info.bitrate / info.rate;
    const int64_t first = mpg123_framepos(mh);  // the first audio frame, just parsed
    int64_t frames = mpg123_framelength(mh);
    if (frames <= 0 && source_size > first) {
        frames = static_cast<int64_t>(static_cast<double>(source_size - first) / per_frame);
    }
    if (first < 0 || frames <= 0 || frames > kMostIndexedFrames) return;
    std::vector<off_t> offsets(static_cast<size_t>((frames + kIndexStep - 1) / kIndexStep));
    offsets[0] = static_cast<off_t>(first);
    for (size_t i = 1; i < offsets.size(); ++i) {
        // A frame starts within a byte of k times the average. Two bytes early the decoder
        // finds that frame's header by reading on; a byte late it would miss it and take the
        // next frame for this one.
        const auto k = static_cast<double>(static_cast<int64_t>(i) * kIndexStep);
        offsets[i] = static_cast<off_t>(first + static_cast<int64_t>(per_frame * k) - 2);
    }
    mpg123_set_index(mh, offsets.data(), kIndexStep, offsets.size());
}

}  // namespace

Mp3Decoder::Mp3Decoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Mp3Decoder::~Mp3Decoder() = default;

std::unique_ptr<Mp3Decoder> Mp3Decoder::open(std::shared_ptr<ByteSource> source,
                                             bool exact_length) {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    if (!source) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->source = std::move(source);
    impl->exact = exact_length;
    int error = MPG123_OK;
    impl->handle = mpg123_new(nullptr, &error);
    if (impl->handle == nullptr) return nullptr;
    mpg123_handle* mh = impl->handle;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    if (!exact_length) {
        // Seeking a download uses the encoder's table of contents to find the byte, so a
        // far seek asks for that byte instead of reading everything before it.
        mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FUZZY, 0.0);
    }
    // Always 16-bit PCM, at whatever rate and channel count the file has.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rate_count = 0;
    mpg123_rates(&rates, &rate_count);
    for (size_t i = 0; i < rate_count; ++i) {
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    if (mpg123_replace_reader_handle(mh, &Impl::read_callback, &Impl::seek_callback, nullptr) !=
        MPG123_OK) {
        return nullptr;
    }
    if (!impl->reopen()) return nullptr;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        channels <= 0 || encoding != MPG123_ENC_SIGNED_16) {
        return nullptr;
    }
    // The format is settled now; a stray frame later must not change it mid-stream.
    mpg123_format_none(mh);
    mpg123_format(mh, rate, channels, MPG123_ENC_SIGNED_16);
    impl->format = PcmFormat{static_cast<int>(rate), channels};
    // The encoder's header usually gives the exact length; only without it does the
    // whole source have to be walked.
    long accurate = 0;
    if (exact_length && (mpg123_getstate(mh, MPG123_ACCURATE, &accurate, nullptr) != MPG123_OK ||
                         accurate == 0 || mpg123_length(mh) < 0)) {
        mpg123_scan(mh);
    }
    const off_t frames = mpg123_length(mh);
    impl->length = frames >= 0 ? static_cast<int64_t>(frames) : -1;
    if (exact_length) {
        mpg123_seek(mh, 0, SEEK_SET);
    } else {
        index_constant_rate_frames(mh, impl->source->size());
    }
    return std::unique_ptr<Mp3Decoder>(new Mp3Decoder(std::move(impl)));
}

const PcmFormat& Mp3Decoder::format() const {
    return impl_->format;
}

bool Mp3Decoder::exact() const {
    return impl_->exact;
}

int64_t Mp3Decoder::length_frames() const {
    return impl_->length;
}

int64_t Mp3Decoder::read(char* buffer, size_t size) {
    size_t done = 0;
    for (;;) {
        const int result =
            mpg123_read(impl_->handle, reinterpret_cast<unsigned char*>(buffer), size, &done);
        if (result == MPG123_OK) return static_cast<int64_t>(done);
        if (result == MPG123_NEW_FORMAT) {
            if (done > 0) return static_cast<int64_t>(done);
            continue;
        }
        if (result == MPG123_DONE) return static_cast<int64_t>(done);
        // A damaged frame in the middle is skipped by the decoder itself; an error here
        // means the bytes ran out for good.
        return done > 0 ? static_cast<int64_t>(done) : -1;
    }
}

bool Mp3Decoder::seek(int64_t frame) {
    mpg123_handle* mh = impl_->handle;
    if (mpg123_seek(mh, static_cast<off_t>(frame), SEEK_SET) >= 0) return true;
    // A stream the decoder cannot jump in only goes forward: go back by reading it again
    // from the start (a download's bytes there are fetched again). The opened stream has
    // forgotten where each frame starts: it is told again, once it has read the first frame,
    // or its seeks would land by the encoder's rough table again.
    if (!impl_->reopen()) return false;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (!impl_->exact && mpg123_getformat(mh, &rate, &channels, &encoding) == MPG123_OK) {
        index_constant_rate_frames(mh, impl_->source->size());
    }
    return mpg123_seek(mh, static_cast<off_t>(frame), SEEK_SET) >= 0;
}

}  // namespace quarvel::audio_detail
