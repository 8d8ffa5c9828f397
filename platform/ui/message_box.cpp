#include "platform/ui/message_box.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "platform/ui/form_window.h"
#include "platform/ui/internal/form_window_impl.h"
#include "platform/ui/internal/hooks_state.h"
#include "platform/ui/internal/skin.h"
#include "platform/ui/picture_painter.h"
#include "platform/ui/pictures.h"

namespace quarvel::ui {

namespace {

Theme g_program_theme = Theme::Light;
// Boxes open now: each new one stands a step lower and to the right.
int g_open_boxes = 0;

constexpr int kSide = 24;         // left and right margin
constexpr int kTitleTop = 14;     // the title row
constexpr int kTitleHeight = 28;  // its height
constexpr int kClose = 16;        // the close glyph, a square
constexpr int kBodyGap = 14;      // between the title and the body
constexpr int kIcon = 32;         // a square
constexpr int kIconGap = 14;      // between the icon and the text
constexpr int kButtonsGap = 22;   // between the body and the buttons
constexpr int kButtonHeight = 30;
constexpr int kButtonWidth = 84;
constexpr int kButtonSpacing = 10;
constexpr int kBottom = 18;
constexpr int kMinWidth = 300;
constexpr int kMaxTextWidth = 400;
constexpr int kMaxWidth = 560;
constexpr int kStackStep = 24;
constexpr int kTextPixels = 13;
constexpr int kTitlePixels = 14;

std::string shown_title(std::string_view title) {
    return title.empty() ? std::string("信息：") : std::string(title);
}

QFont text_font() {
    return detail::skin_font(kTextPixels);
}

QFont title_font() {
    return detail::skin_font(kTitlePixels, true);
}

bool has_icon(int icon) {
    return icon == kIconError || icon == kIconQuestion || icon == kIconWarning ||
           icon == kIconInformation;
}

int button_count(int buttons) {
    return buttons == kBoxOkCancel || buttons == kBoxYesNo ? 2 : 1;
}

// One paragraph broken into lines no wider than `width`: at word boundaries where there are
// any, between any two characters of Chinese text (never before a closing mark).
std::vector<QString> break_lines(const QString& paragraph, const QFont& font, int width) {
    std::vector<QString> lines;
    if (paragraph.isEmpty()) {
        lines.push_back(QString());
        return lines;
    }
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        lines.push_back(paragraph.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int widest(const std::vector<QString>& lines, const QFontMetrics& metrics) {
    int w = 0;
    for (const QString& line : lines) w = std::max(w, metrics.horizontalAdvance(line));
    return w;
}

// The lines of a paragraph at the narrowest width that needs no more lines than the widest
// allowed: even lines, no word left alone on the last one.
std::vector<QString> even_lines(const QString& paragraph, const QFont& font) {
    const QFontMetrics metrics(font);
    std::vector<QString> full = break_lines(paragraph, font, kMaxTextWidth);
    if (full.size() <= 1) return full;
    int low = kMaxTextWidth / static_cast<int>(full.size());
    int high = kMaxTextWidth;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (break_lines(paragraph, font, mid).size() <= full.size()) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    std::vector<QString> even = break_lines(paragraph, font, high);
    return even.size() <= full.size() ? even : full;
}

// Draws the box's icon: a round badge in the theme's colours with its sign.
void paint_icon(QPainter& p, const QRectF& area, int icon, const detail::Palette& pal) {
    QColor badge;
    QString sign;
    switch (icon) {
        case kIconError:
            badge = detail::qcolour(pal.danger);
            sign = QStringLiteral("×");
            break;
        case kIconWarning:
            badge = QColor(0xf0, 0xa0, 0x20);
            sign = QStringLiteral("!");
            break;
        case kIconQuestion:
            badge = detail::qcolour(pal.accent);
            sign = QStringLiteral("?");
            break;
        default:
            badge = detail::qcolour(pal.accent);
            sign = QStringLiteral("i");
            break;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(badge);
    p.drawEllipse(area);
    p.setPen(Qt::white);
    p.setFont(detail::skin_font(static_cast<int>(area.height() * 0.62), true));
    p.drawText(area, Qt::AlignCenter, sign);
    p.restore();
}

class CloseGlyph : public QWidget {
  public:
    CloseGlyph(QWidget* parent, QColor colour, QColor hover)
        : QWidget(parent), colour_(colour), hover_(hover) {
        setAttribute(Qt::WA_Hover, true);
        setCursor(Qt::PointingHandCursor);
    }
    std::function<void()> clicked;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        draw_picture(p, pictures::kClose, QRectF(rect()), underMouse() ? hover_ : colour_);
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
        return QWidget::event(e);
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (rect().contains(e->position().toPoint()) && clicked) clicked();
    }

  private:
    QColor colour_;
    QColor hover_;
};

// The box: a frameless sheet in the theme's colours with the title on top, the icon and the
// text, and the buttons at the bottom right.
class MessageBoxDialog : public QDialog {
  public:
    MessageBoxDialog(QWidget* parent, const MessageBoxLayout& layout, int icon, Theme theme)
        : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
          layout_(layout),
          icon_(icon),
          pal_(detail::palette(theme)) {
        setObjectName(QStringLiteral("quarvel_message_box"));
        setWindowTitle(detail::qstr(layout.title));
        setModal(true);
        setFixedSize(layout.size.width, layout.size.height);
        setFont(text_font());
        auto* close =
            new CloseGlyph(this, detail::qcolour(pal_.icon), detail::qcolour(pal_.danger));
        close->setGeometry(width() - kSide + 4 - kClose, kTitleTop + (kTitleHeight - kClose) / 2,
                           kClose, kClose);
        close->clicked = [this] { reject(); };
        QStringList lines;
        for (const std::string& line : layout.text_lines) lines << detail::qstr(line);
        auto* text = new QLabel(this);
        // Box texts may carry what a peer or a web service sent: never read as markup.
        text->setTextFormat(Qt::PlainText);
        text->setText(lines.join(QChar('\n')));
        text->setFont(text_font());
        text->setStyleSheet(
            QString("color: %1; background: transparent;").arg(detail::css(pal_.text)));
        text->setGeometry(text_left_edge(), body_top(), layout.text_width + 2, layout.text_height);
    }

    // Adds a button at the right of those added before; the first is the default one.
    void add_button(const QString& caption, int answer, bool filled) {
        auto* b = new QPushButton(caption, this);
        b->setIcon(QIcon());
        b->setFont(text_font());
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(true);
        if (buttons_.empty()) b->setDefault(true);
        const QString fill = detail::css(filled ? pal_.accent : pal_.accent_soft);
        const QString hover = detail::css(filled ? pal_.accent_dark : pal_.selected);
        const QString caption_colour = filled ? QStringLiteral("#ffffff") : detail::css(pal_.text);
        b->setStyleSheet(QString("QPushButton { border: none; border-radius: 6px; background: %1;"
                                 " color: %2; padding: 0 12px; }"
                                 "QPushButton:hover { background: %3; }"
                                 "QPushButton:focus { outline: none; }")
                             .arg(fill, caption_colour, hover));
        connect(b, &QPushButton::clicked, this, [this, answer] { done(answer); });
        buttons_.push_back(b);
        const int count = static_cast<int>(buttons_.size());
        int x = width() - kSide - count * kButtonWidth - (count - 1) * kButtonSpacing;
        for (QPushButton* button : buttons_) {
            button->setGeometry(x, height() - kBottom - kButtonHeight, kButtonWidth, kButtonHeight);
            x += kButtonWidth + kButtonSpacing;
        }
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.fillRect(rect(), detail::qcolour(pal_.panel));
        p.setPen(QPen(detail::qcolour(pal_.border), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.setPen(detail::qcolour(pal_.text));
        p.setFont(title_font());
        const QRect title_area(kSide, kTitleTop, layout_.title_width, kTitleHeight);
        p.drawText(title_area, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(detail::qstr(layout_.title), Qt::ElideRight,
                                              title_area.width()));
        p.setPen(QPen(detail::qcolour(pal_.border), 1));
        p.drawLine(kSide, kTitleTop + kTitleHeight + 4, width() - kSide,
                   kTitleTop + kTitleHeight + 4);
        if (has_icon(icon_)) {
            const int top = body_top() + std::max(0, (layout_.text_height - kIcon) / 2);
            paint_icon(p, QRectF(kSide, top, kIcon, kIcon), icon_, pal_);
        }
    }
    void resizeEvent(QResizeEvent*) override { detail::round_window_corners(this, 10); }

  private:
    int body_top() const { return kTitleTop + kTitleHeight + kBodyGap; }
    int text_left_edge() const { return kSide + (has_icon(icon_) ? kIcon + kIconGap : 0); }

    MessageBoxLayout layout_;
    int icon_;
    const detail::Palette& pal_;
    std::vector<QPushButton*> buttons_;
};

// Where a box stands: centred over its owner, else over the active window, else on the screen;
// a step further for each box already open.
QPoint box_place(QWidget* owner, QSize size) {
    QRect over;
    if (owner && owner->isVisible()) {
        over = owner->frameGeometry();
    } else if (QWidget* active = QApplication::activeWindow()) {
        over = active->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        over = screen->availableGeometry();
    }
    QPoint at = over.center() - QPoint(size.width() / 2, size.height() / 2);
    at += QPoint(kStackStep, kStackStep) * g_open_boxes;
    return at;
}

}  // namespace

void set_program_theme(Theme theme) {
    g_program_theme = theme;
}

MessageBoxLayout message_box_layout(std::string_view text, std::string_view title, int buttons,
                                    int icon) {
    MessageBoxLayout layout;
    layout.title = shown_title(title);
    const QFont font = text_font();
    const QFontMetrics metrics(font);
    QString body = detail::qstr(text);
    body.remove(QChar('\r'));
    std::vector<QString> lines;
    for (const QString& paragraph : body.split(QChar('\n'))) {
        for (QString& line : even_lines(paragraph, font)) lines.push_back(std::move(line));
    }
    // A text that ends with a line break leaves no empty line at the bottom.
    while (lines.size() > 1 && lines.back().isEmpty()) lines.pop_back();
    layout.text_width = widest(lines, metrics);
    for (const QString& line : lines) layout.text_lines.push_back(detail::utf8(line));

    const int icon_room = has_icon(icon) ? kIcon + kIconGap : 0;
    const int title_needed =
        QFontMetrics(title_font()).horizontalAdvance(detail::qstr(layout.title));
    const int n = button_count(buttons);
    int width = kMinWidth;
    width = std::max(width, 2 * kSide + icon_room + layout.text_width);
    width = std::max(width, 2 * kSide + title_needed + kClose + 12);
    width = std::max(width, 2 * kSide + n * kButtonWidth + (n - 1) * kButtonSpacing);
    width = std::min(width, kMaxWidth);
    layout.title_width = width - 2 * kSide - kClose - 12;

    layout.text_height = std::max(1, static_cast<int>(lines.size())) * metrics.lineSpacing();
    const int body_height = std::max(layout.text_height, icon_room > 0 ? kIcon : 0);
    layout.size = Size{width, kTitleTop + kTitleHeight + kBodyGap + body_height + kButtonsGap +
                                  kButtonHeight + kBottom};
    return layout;
}

int message_box(std::string_view text, std::string_view title, int buttons, FormWindow* owner,
                int icon) {
    if (auto& hook = detail::hooks().message_box) {
        return hook(test_hooks::MessageBoxCall{std::string(text), shown_title(title), buttons, icon,
                                               owner});
    }
    QWidget* parent = owner && owner->impl() ? owner->impl()->top.get() : nullptr;
    const Theme theme = owner && owner->impl() ? owner->impl()->theme : g_program_theme;
    const MessageBoxLayout layout = message_box_layout(text, title, buttons, icon);
    MessageBoxDialog box(parent, layout, icon, theme);
    switch (buttons) {
        case kBoxOkCancel:
            box.add_button(QStringLiteral("确定"), kAnswerOk, true);
            box.add_button(QStringLiteral("取消"), kAnswerCancel, false);
            break;
        case kBoxYesNo:
            box.add_button(QStringLiteral("是"), kAnswerYes, true);
            box.add_button(QStringLiteral("否"), kAnswerNo, false);
            break;
        default:
            box.add_button(QStringLiteral("确定"), kAnswerOk, true);
            break;
    }
    box.move(box_place(parent, box.size()));
    if (!parent) {
        // No window of ours stands under it: it must not open behind another program's window,
        // with or without a window manager to keep it up.
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        QTimer::singleShot(0, &box, [&box] {
            box.raise();
            box.activateWindow();
        });
    }
    ++g_open_boxes;
    const int answer = box.exec();
    --g_open_boxes;
    if (answer == kAnswerOk || answer == kAnswerCancel || answer == kAnswerYes ||
        answer == kAnswerNo) {
        return answer;
    }
    // Closed without a button (Esc, the close glyph).
    return buttons == kBoxYesNo ? kAnswerNo : buttons == kBoxOk ? kAnswerOk : kAnswerCancel;
}

}  // namespace quarvel::ui
