#include "platform/ui/layered_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QThread>
#include <vector>

#include "platform/ui/internal/argb_image_impl.h"
#include "platform/ui/internal/layered_window_impl.h"
#include "platform/ui/internal/skin.h"

namespace quarvel::ui {
namespace detail {
namespace {

Qt::WindowFlags window_flags(bool top_most) {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                            Qt::NoDropShadowWindowHint;
    if (top_most) flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

// The pixels a person can see: one run of rows per visible stretch. Pixels
// with alpha 0 belong to the desktop beneath, for the eye and for the mouse.
QRegion visible_region(const QImage& image) {
    std::vector<QRect> runs;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < image.width()) {
            if (qAlpha(row[x]) == 0) {
                ++x;
                continue;
            }
            int start = x;
            while (x < image.width() && qAlpha(row[x]) != 0) ++x;
            runs.emplace_back(start, y, x - start, 1);
        }
    }
    QRegion region;
    if (!runs.empty()) region.setRects(runs.data(), static_cast<int>(runs.size()));
    return region;
}

class LayeredWidget : public QWidget {
  public:
    explicit LayeredWidget(LayeredWindowImpl* owner)
        : QWidget(nullptr, window_flags(owner->top_most)), owner_(owner) {
        setAttribute(Qt::WA_TranslucentBackground, true);
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.drawImage(0, 0, owner_->image);
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && owner_->hit_move) {
            owner_->dragging = true;
            owner_->press_global = e->globalPosition().toPoint();
            owner_->origin = pos();
        }
        e->accept();
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        if (!owner_->dragging) return;
        if (!(e->buttons() & Qt::LeftButton)) {
            // The release went elsewhere: the drag is over.
            owner_->dragging = false;
            return;
        }
        move(owner_->origin + (e->globalPosition().toPoint() - owner_->press_global));
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !owner_->dragging) return;
        move(owner_->origin + (e->globalPosition().toPoint() - owner_->press_global));
        owner_->dragging = false;
    }

    void closeEvent(QCloseEvent* e) override {
        // Only the desktop's requests are refused: the program closing the
        // window, or closing every window as it quits, must not be held up.
        bool from_desktop = e->spontaneous() || owner_->desktop_request;
        if (from_desktop && owner_->no_close) {
            e->ignore();
            return;
        }
        e->accept();
        // A closed window is gone, as on the desktop: the owner may make a new one.
        owner_->ended = true;
        deleteLater();
    }

  private:
    LayeredWindowImpl* owner_;
};

// Platforms that put nothing on a screen (tests) have no use for a shape.
bool shows_on_a_screen() {
    QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

void LayeredWindowImpl::update_mask() {
    if (!widget || !widget->isVisible() || !shows_on_a_screen()) return;
    QRegion region = visible_region(image);
    // An empty mask would mean "no mask": keep one transparent pixel instead.
    if (region.isEmpty()) region = QRegion(0, 0, 1, 1);
    // A new shape costs the display server far more than a repaint; the same
    // line drawn further along keeps its shape.
    if (region != widget->mask()) widget->setMask(region);
}

}  // namespace detail

Rect work_area() {
    QScreen* screen = QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen) return {};
    QRect r = screen->availableGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

bool on_window_thread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

LayeredWindow::LayeredWindow() : impl_(std::make_unique<detail::LayeredWindowImpl>()) {}

LayeredWindow::~LayeredWindow() {
    if (!QCoreApplication::instance()) {
        // The toolkit went first and took its windows' resources with it.
        impl_->widget = nullptr;
        return;
    }
    destroy();
}

bool LayeredWindow::create(const Rect& geometry, std::string_view title, bool visible) {
    if (exists() || !QGuiApplication::instance()) return false;
    if (impl_->widget) delete impl_->widget.data();  // closed, waiting for deletion
    // A new window starts with the desktop's defaults for its flags.
    impl_->ended = false;
    impl_->dragging = false;
    impl_->top_most = true;
    impl_->hit_move = false;
    impl_->no_close = false;
    impl_->title = std::string(title);
    auto* widget = new detail::LayeredWidget(impl_.get());
    impl_->widget = widget;
    widget->setWindowTitle(detail::qstr(title));
    widget->setGeometry(geometry.left, geometry.top, geometry.width, geometry.height);
    QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, widget,
                     [impl = impl_.get()] { impl->no_close = false; });
    if (visible) show();
    return true;
}

void LayeredWindow::destroy() {
    if (impl_->widget) delete impl_->widget.data();
    impl_->widget = nullptr;
    impl_->ended = true;
    impl_->dragging = false;
}

bool LayeredWindow::exists() const {
    return impl_->widget && !impl_->ended;
}

std::string LayeredWindow::title() const {
    return exists() ? impl_->title : std::string();
}

void LayeredWindow::set_image(const ArgbImage& image) {
    impl_->image = image.impl()->image;
    if (!exists()) return;
    impl_->update_mask();
    impl_->widget->update();
}

ArgbImage LayeredWindow::image() const {
    ArgbImage result;
    result.impl()->image = impl_->image;
    return result;
}

void LayeredWindow::show() {
    if (!exists()) return;
    impl_->widget->show();
    impl_->update_mask();
}

void LayeredWindow::hide() {
    if (exists()) impl_->widget->hide();
}

bool LayeredWindow::visible() const {
    return exists() && impl_->widget->isVisible();
}

Rect LayeredWindow::geometry() const {
    if (!exists()) return {};
    QRect r = impl_->widget->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

void LayeredWindow::set_geometry(const Rect& geometry) {
    if (exists())
        impl_->widget->setGeometry(geometry.left, geometry.top, geometry.width, geometry.height);
}

void LayeredWindow::set_top_most(bool on) {
    impl_->top_most = on;
    if (!exists()) return;
    QWidget* w = impl_->widget;
    bool was_visible = w->isVisible();
    // Changing the flags takes the window off the screen; put it back as it was.
    w->setWindowFlags(detail::window_flags(on));
    if (was_visible) show();
}

bool LayeredWindow::top_most() const {
    return impl_->top_most;
}

void LayeredWindow::set_hit_move(bool on) {
    impl_->hit_move = on;
    if (!on) impl_->dragging = false;
}

bool LayeredWindow::hit_move() const {
    return impl_->hit_move;
}

void LayeredWindow::set_no_close(bool on) {
    impl_->no_close = on;
}

bool LayeredWindow::no_close() const {
    return impl_->no_close;
}

bool LayeredWindow::request_close() {
    if (!exists()) return false;
    impl_->desktop_request = true;
    impl_->widget->close();
    impl_->desktop_request = false;
    return !exists();
}

void LayeredWindow::end_session() {
    impl_->no_close = false;
}

}  // namespace quarvel::ui
