/*
 * Turns lines of text into vector outlines and measures them, building every font through qfont so
 * that measuring and outlining use the same unhinted font. Each entry point first checks usable():
 * without a running application, or with a size under one pixel, it returns an empty result or the
 * whole length and never touches the font database. VectorPathImpl holds the filled path and,
 * built on first request, a cached split of it into groups of overlapping outlines. translate
 * moves both, so the cache stays in step with the path.
 */
#include "platform/ui/vector_path.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainterPath>
#include <QString>
#include <algorithm>
#include <vector>

#include "platform/ui/internal/skin.h"
#include "platform/ui/internal/vector_path_impl.h"

namespace quarvel::ui {
namespace {

// Fonts and glyph outlines need the toolkit's font database.
bool toolkit_running() {
    return QGuiApplication::instance() != nullptr;
}

// The length is passed explicitly, so the view need not end in a zero unit.
QString qtext(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

bool usable(const TextFont& font) {
    return toolkit_running() && font.pixel_size >= 1;
}

QFont qfont(const TextFont& font) {
    QFont f(detail::qstr(font.family));
    // The float size is rounded to whole pixels: 12.4 gives 12 and 12.5 gives 13.
    f.setPixelSize(std::max(1, qRound(font.pixel_size)));
    f.setBold((font.style & kFontBold) != 0);
    f.setItalic((font.style & kFontItalic) != 0);
    f.setUnderline((font.style & kFontUnderline) != 0);
    // Outlines are drawn unhinted, so the measure must be unhinted too.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// The closed outlines of a path, one path each.
std::vector<QPainterPath> outlines_of(const QPainterPath& path) {
    // Each move-to starts a new outline, so a glyph with a hole yields two outlines here; pieces()
    // joins them again because their boxes meet.
    std::vector<QPainterPath> outlines;
    QPainterPath current;
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
            case QPainterPath::MoveToElement:
                if (!current.isEmpty()) outlines.push_back(current);
                current = QPainterPath();
                current.moveTo(e.x, e.y);
                break;
            case QPainterPath::LineToElement:
                current.lineTo(e.x, e.y);
                break;
            case QPainterPath::CurveToElement:
                // A curve is its first control point followed by two data
                // elements: the second control point and the end point.
                if (i + 2 < count) {
                    QPainterPath::Element c2 = path.elementAt(i + 1);
                    QPainterPath::Element end = path.elementAt(i + 2);
                    current.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
                    i += 2;
                }
                break;
            // Data elements are consumed together with their curve above, so any seen here on its
            // own is skipped.
            case QPainterPath::CurveToDataElement:
                break;
        }
    }
    // The last outline has no following move-to to push it.
    if (!current.isEmpty()) outlines.push_back(current);
    return outlines;
}

}  // namespace

namespace detail {

// Groups outlines whose boxes overlap, transitively: if the new B meets A, the grown A+B box may
// then meet C, and all three end in one piece even when B alone never touched C. Outlines that
// meet nothing, such as separate glyphs, stay apart. The result is built once and then served from
// pieces_.
const std::vector<QPainterPath>& VectorPathImpl::pieces() const {
    if (pieces_) return *pieces_;
    struct Piece {
        QPainterPath path;
        QRectF box;
    };
    std::vector<Piece> pieces;
    for (QPainterPath& outline : outlines_of(path)) {
        // The control-point box always encloses the curve but can be larger than it, so outlines
        // that only come close may also be merged.
        Piece merged{outline, outline.controlPointRect()};
        // Take in every piece the new one meets; a grown box may meet more.
        bool grew = true;
        // One pass can skip a piece that only the grown box reaches, so the scan repeats until a
        // full pass merges nothing.
        while (grew) {
            grew = false;
            for (auto it = pieces.begin(); it != pieces.end();) {
                if (it->box.intersects(merged.box)) {
                    merged.path.addPath(it->path);
                    merged.box |= it->box;
                    it = pieces.erase(it);
                    grew = true;
                } else {
                    ++it;
                }
            }
        }
        pieces.push_back(std::move(merged));
    }
    pieces_.emplace();
    pieces_->reserve(pieces.size());
    for (Piece& piece : pieces) {
        // Each piece keeps the whole path's winding rule, so overlapping strokes inside a glyph
        // stay filled when pieces are drawn one by one.
        piece.path.setFillRule(path.fillRule());
        pieces_->push_back(std::move(piece.path));
    }
    return *pieces_;
}

void VectorPathImpl::translate(qreal dx, qreal dy) {
    path.translate(dx, dy);
    // Without moving the cache too, pieces() would hand back outlines at the old position.
    if (pieces_)
        for (QPainterPath& piece : *pieces_) piece.translate(dx, dy);
}

}  // namespace detail

bool font_family_installed(std::string_view family) {
    if (!toolkit_running() || family.empty()) return false;
    return QFontDatabase::hasFamily(detail::qstr(family));
}

std::string system_cjk_family() {
    // The skin's family wins; Noto Sans CJK SC is taken only when the skin's is missing and it is
    // installed. Without a running toolkit both checks fail and the skin's name is returned.
    std::string family = detail::utf8(detail::skin_font().family());
    if (!font_family_installed(family) && font_family_installed("Noto Sans CJK SC"))
        return "Noto Sans CJK SC";
    return family;
}

SizeF measure_text_line(std::u16string_view text, const TextFont& font) {
    if (!usable(font)) return {};
    QFontMetricsF metrics(qfont(font));
    return {static_cast<float>(metrics.horizontalAdvance(qtext(text))),
            static_cast<float>(metrics.height())};
}

std::size_t fit_text_line(std::u16string_view text, const TextFont& font, float max_width) {
    if (!usable(font) || text.empty()) return text.size();
    QFontMetricsF metrics(qfont(font));
    const QString line = qtext(text);
    // Past this point the full length is known to be too wide, which is what `over` starts at.
    if (metrics.horizontalAdvance(line) <= max_width) return text.size();
    // `fits` units fit, `over` do not; both stand between characters.
    std::size_t fits = 0;
    std::size_t over = text.size();
    // Binary search on prefix length. For 10 units of which 6 fit: mid 5 fits, mid 7 is over, mid
    // 6 fits, and the search stops at 6.
    while (over - fits > 1) {
        std::size_t mid = fits + (over - fits) / 2;
        // Cutting at a low surrogate would split a pair, so mid moves one unit left, or right if
        // left would reach `fits`; when neither lies strictly between the bounds, the search ends
        // with `fits`.
        if (QChar::isLowSurrogate(text[mid])) {
            if (mid - 1 > fits) {
                --mid;
            } else if (mid + 1 < over) {
                ++mid;
            } else {
                break;
            }
        }
        if (metrics.horizontalAdvance(line.left(static_cast<qsizetype>(mid))) <= max_width) {
            fits = mid;
        } else {
            over = mid;
        }
    }
    return fits;
}

VectorPath::VectorPath() : impl_(std::make_unique<detail::VectorPathImpl>()) {}
VectorPath::~VectorPath() = default;
VectorPath::VectorPath(const VectorPath& other)
    : impl_(std::make_unique<detail::VectorPathImpl>(*other.impl_)) {}
VectorPath& VectorPath::operator=(const VectorPath& other) {
    if (this != &other) impl_->path = other.impl_->path;
    return *this;
}

VectorPath VectorPath::text_line(std::u16string_view text, const TextFont& font,
                                 const RectF& layout) {
    VectorPath result;
    if (!usable(font) || text.empty()) return result;
    QFont f = qfont(font);
    QFontMetricsF metrics(f);
    QString line = qtext(text);
    // The advance is centred in the layout: a layout at x 10, 200 wide, with a 120-pixel line
    // gives x = 10 + 40 = 50. A line wider than the layout starts left of it.
    qreal x = layout.x + (layout.width - metrics.horizontalAdvance(line)) / 2;
    // The baseline sits one ascent below the layout's top, so the tallest glyphs touch the top
    // edge.
    qreal baseline = layout.y + metrics.ascent();
    QPainterPath& path = result.impl_->path;
    path.addText(QPointF(x, baseline), f, line);
    // Glyph outlines are made for the non-zero rule; strokes that overlap
    // inside one glyph must not cut holes into each other.
    path.setFillRule(Qt::WindingFill);
    return result;
}

void VectorPath::translate(float dx, float dy) {
    impl_->translate(dx, dy);
}

bool VectorPath::empty() const {
    return impl_->path.isEmpty();
}

RectF VectorPath::bounds() const {
    QRectF r = impl_->path.boundingRect();
    return {static_cast<float>(r.x()), static_cast<float>(r.y()), static_cast<float>(r.width()),
            static_cast<float>(r.height())};
}

}  // namespace quarvel::ui
