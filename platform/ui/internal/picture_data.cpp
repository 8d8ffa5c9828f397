#include "platform/ui/internal/picture_data.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>
#include <utility>

namespace quarvel::ui::detail {
namespace {

// Browsers play frames that ask for less than 20 ms at 100 ms; so do we.
int frame_delay(int asked) {
    return asked < 20 ? 100 : asked;
}

struct ShareKey {
    std::size_t hash;
    std::size_t size;
    int bound_w;
    int bound_h;
    bool operator<(const ShareKey& o) const {
        return std::tie(hash, size, bound_w, bound_h) <
               std::tie(o.hash, o.size, o.bound_w, o.bound_h);
    }
};

struct Shared {
    std::string bytes;
    std::weak_ptr<Animation> animation;
};

std::map<ShareKey, Shared>& shared_animations() {
    static std::map<ShareKey, Shared> all;
    return all;
}

}  // namespace

Animation::Animation(std::vector<QImage> frames, std::vector<int> delays)
    : frames_(std::move(frames)), delays_(std::move(delays)) {
    clock_.set_handler([this] { step(); });
    clock_.set_period(delays_.empty() ? 100 : delays_[0]);
}

Animation::~Animation() = default;

void Animation::add_viewer(QWidget* w) {
    if (!w) return;
    for (auto& v : viewers_)
        if (v == w) return;
    viewers_.emplace_back(w);
}

void Animation::step() {
    if (frames_.size() < 2) return;
    index_ = (index_ + 1) % static_cast<int>(frames_.size());
    clock_.set_period(delays_[index_]);
    viewers_.erase(std::remove_if(viewers_.begin(), viewers_.end(),
                                  [](const QPointer<QWidget>& v) { return v.isNull(); }),
                   viewers_.end());
    for (auto& v : viewers_) v->update();
}

const QImage& PictureData::image() const {
    return animation ? animation->frame() : still;
}

std::size_t Animation::bytes() const {
    std::size_t total = 0;
    for (const QImage& f : frames_) total += static_cast<std::size_t>(f.sizeInBytes());
    return total;
}

std::size_t picture_bytes(const PictureData& picture) {
    if (picture.animation) return picture.animation->bytes();
    return picture.still.isNull() ? 0 : static_cast<std::size_t>(picture.still.sizeInBytes());
}

namespace {

long long pixels_of(QSize size) {
    return static_cast<long long>(size.width()) * size.height();
}

// The size a picture of `size` is kept at: within the bound, and within `budget` pixels when
// one is given (then at most kOverBudgetStillPixels once it is spent).
QSize kept_size(QSize size, QSize bound, long long budget) {
    QSize kept = size;
    if (bound.isValid() && !bound.isEmpty() &&
        (kept.width() > bound.width() || kept.height() > bound.height())) {
        kept = kept.scaled(bound, Qt::KeepAspectRatio);
    }
    if (budget >= 0 && pixels_of(kept) > budget) {
        const double shrink = std::sqrt(static_cast<double>(kOverBudgetStillPixels) /
                                        static_cast<double>(pixels_of(kept)));
        if (shrink < 1) {
            kept = QSize(static_cast<int>(kept.width() * shrink),
                         static_cast<int>(kept.height() * shrink));
        }
    }
    return kept.expandedTo(QSize(1, 1));
}

QImage fitted(QImage image, QSize target) {
    if (image.isNull() || image.size() == target) return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

PictureData decode_picture_data(std::string_view bytes, const DecodeLimits& limits) {
    PictureData out;
    if (bytes.empty() || bytes.size() > kMaxPictureBytes) return out;
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // The header's size first: a picture claiming absurd dimensions is never decoded.
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || pixels_of(size) > kMaxPicturePixels) return out;
    const QSize bound = limits.bound;
    const long long budget = limits.budget_pixels;
    const auto keep_bytes = [&] {
        if (limits.keep_bytes) out.bytes = std::string(bytes);
    };
    bool animated = reader.supportsAnimation() && reader.imageCount() != 1;
    if (!animated) {
        // Decoded no larger than it is kept; a reader that cannot do so scales after reading.
        const QSize target = kept_size(size, bound, budget);
        if (target != size) reader.setScaledSize(target);
        QImage image;
        if (!reader.read(&image)) return out;
        keep_bytes();
        out.still = fitted(std::move(image), target);
        return out;
    }

    ShareKey key{std::hash<std::string_view>()(bytes), bytes.size(), bound.width(), bound.height()};
    auto& shared = shared_animations();
    if (auto it = shared.find(key); it != shared.end()) {
        if (auto alive = it->second.animation.lock(); alive && it->second.bytes == bytes) {
            keep_bytes();
            out.animation = std::move(alive);
            return out;
        }
    }

    std::vector<QImage> frames;
    std::vector<int> delays;
    long long pixels = 0;
    long long source_pixels = 0;
    bool over_budget = false;
    while (static_cast<int>(frames.size()) < kMaxAnimationFrames) {
        QImage image;
        if (!reader.read(&image)) break;
        source_pixels += pixels_of(image.size());
        const QSize kept = kept_size(image.size(), bound, -1);
        image = fitted(std::move(image), kept);
        const long long frame_pixels = pixels_of(image.size());
        if (!frames.empty() && budget >= 0 && pixels + frame_pixels > budget) {
            over_budget = true;
            break;
        }
        if (!frames.empty() && pixels + frame_pixels > kMaxAnimationPixels) break;
        pixels += frame_pixels;
        delays.push_back(frame_delay(reader.nextImageDelay()));
        frames.push_back(std::move(image));
        if (source_pixels >= kMaxAnimationSourcePixels) break;
        // Beyond the budget only the first frame is kept: no need to decode more.
        if (budget >= 0 && pixels >= budget) {
            over_budget = reader.canRead();
            break;
        }
    }
    if (frames.empty()) return out;
    keep_bytes();
    if (frames.size() == 1 || over_budget) {
        QImage first = std::move(frames.front());
        out.still = fitted(first, kept_size(first.size(), QSize(), budget));
        return out;
    }
    out.animation = std::make_shared<Animation>(std::move(frames), std::move(delays));
    // Forget entries whose animation is gone, then remember this one.
    for (auto it = shared.begin(); it != shared.end();) {
        it = it->second.animation.expired() ? shared.erase(it) : std::next(it);
    }
    shared[key] = Shared{std::string(bytes), out.animation};
    return out;
}

}  // namespace quarvel::ui::detail
