#include "platform/ui/hover_tip.h"

#include <QCursor>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "platform/runtime/clock.h"
#include "platform/ui/internal/app_state.h"
#include "platform/ui/internal/hooks_state.h"
#include "platform/ui/internal/skin.h"

namespace quarvel::ui {
namespace {

class TipWidget : public QWidget {
  public:
    TipWidget()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        setFont(detail::skin_font());
        // The runtime's clock, so the tip's time runs on the manual clocks in tests.
        timer.set_handler([this] {
            timer.set_period(0);
            hide();
        });
    }
    void show_text(const QString& t, QColor colour, int opacity, QColor back, QColor border) {
        text = t;
        text_colour = colour;
        back_colour = back;
        border_colour = border;
        setWindowOpacity(opacity / 255.0);
        QSize s = fontMetrics().size(0, text) + QSize(20, 12);
        resize(s);
        detail::round_window_corners(this, 5);
    }
    QString text;
    QColor text_colour;
    QColor back_colour = Qt::white;
    QColor border_colour = QColor(0xc8, 0xd0, 0xdb);
    runtime::Clock timer;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.fillRect(rect(), back_colour);
        QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(border_colour, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 5, 5);
        p.setPen(text_colour);
        p.drawText(rect(), Qt::AlignCenter, text);
    }
};

QPointer<TipWidget>& tip() {
    static QPointer<TipWidget> widget;
    return widget;
}

// The window the mouse entered a control of last, and the window the tip now showing is for.
QPointer<QWidget>& entered_window() {
    static QPointer<QWidget> window;
    return window;
}
QPointer<QWidget>& tip_window() {
    static QPointer<QWidget> window;
    return window;
}

}  // namespace

Point cursor_position() {
    if (auto& c = detail::hooks().cursor) return *c;
    QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

void popup_tip(std::string_view text, int duration_ms, Colour text_colour, int opacity,
               Colour back_colour, Colour border_colour) {
    if (!tip()) tip() = new TipWidget();
    TipWidget* w = tip();
    w->show_text(detail::qstr(text), detail::qcolour_or(text_colour, 0xff000000),
                 std::clamp(opacity, 0, 255), detail::qcolour_or(back_colour, 0xffffffff),
                 detail::qcolour_or(border_colour, 0xffc8d0db));
    Point at = cursor_position();
    w->move(at.x + 12, at.y + 20);
    tip_window() = entered_window();
    w->show();
    w->raise();
    w->timer.set_period(std::max(1, duration_ms));
}

void close_tip() {
    if (tip()) {
        tip()->timer.set_period(0);
        tip()->hide();
    }
}

namespace detail {
void destroy_tip() {
    delete tip().data();
}

void tip_window_entered(QWidget* window) {
    entered_window() = window;
}

void tip_window_going(QWidget* window) {
    if (window && tip_window() == window) close_tip();
}
}  // namespace detail

bool tip_showing() {
    return tip() && tip()->isVisible();
}

std::string tip_text() {
    return tip_showing() ? detail::utf8(tip()->text) : std::string();
}

}  // namespace quarvel::ui
