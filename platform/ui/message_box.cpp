#include "platform/ui/message_box.h"

#include <QMessageBox>
#include <QPushButton>

#include "platform/ui/form_window.h"
#include "platform/ui/internal/form_window_impl.h"
#include "platform/ui/internal/hooks_state.h"
#include "platform/ui/internal/skin.h"

namespace quarvel::ui {

namespace {

QMessageBox::Icon box_icon(int icon) {
    switch (icon) {
        case kIconError:
            return QMessageBox::Critical;
        case kIconQuestion:
            return QMessageBox::Question;
        case kIconWarning:
            return QMessageBox::Warning;
        case kIconInformation:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

}  // namespace

int message_box(std::string_view text, std::string_view title, int buttons, FormWindow* owner,
                int icon) {
    // A box without a title still says what it is.
    std::string shown_title = title.empty() ? std::string("信息：") : std::string(title);
    if (auto& hook = detail::hooks().message_box) {
        return hook(
            test_hooks::MessageBoxCall{std::string(text), shown_title, buttons, icon, owner});
    }
    QWidget* parent = owner && owner->impl() ? owner->impl()->top.get() : nullptr;
    QMessageBox box(parent);
    box.setWindowTitle(detail::qstr(shown_title));
    // Box texts may carry what a peer or a web service sent: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(detail::qstr(text));
    box.setIcon(box_icon(icon));
    box.setFont(detail::skin_font(13));
    // A box over a window takes that window's look.
    const Theme theme = owner && owner->impl() ? owner->impl()->theme : Theme::Light;
    const detail::Palette& pal = detail::palette(theme);
    box.setStyleSheet(QString("QMessageBox { background: %1; }"
                              "QLabel { color: %2; }"
                              "QPushButton { min-width: 72px; min-height: 26px; border-radius: 6px;"
                              " border: none; background: %3; color: white; padding: 0 10px; }"
                              "QPushButton:hover { background: %4; }")
                          .arg(theme == Theme::Dark ? detail::css(pal.panel) : "#ffffff",
                               detail::css(pal.text), detail::css(pal.accent),
                               detail::css(pal.accent_dark)));
    switch (buttons) {
        case kBoxOkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case kBoxYesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            break;
    }
    if (auto* b = box.button(QMessageBox::Ok)) b->setText(QStringLiteral("确定"));
    if (auto* b = box.button(QMessageBox::Cancel)) b->setText(QStringLiteral("取消"));
    if (auto* b = box.button(QMessageBox::Yes)) b->setText(QStringLiteral("是"));
    if (auto* b = box.button(QMessageBox::No)) b->setText(QStringLiteral("否"));
    if (theme == Theme::Dark) {
        for (QAbstractButton* b : box.buttons()) b->setIcon(QIcon());
    }
    switch (box.exec()) {
        case QMessageBox::Ok:
            return kAnswerOk;
        case QMessageBox::Yes:
            return kAnswerYes;
        case QMessageBox::No:
            return kAnswerNo;
        default:
            return buttons == kBoxYesNo ? kAnswerNo : buttons == kBoxOk ? kAnswerOk : kAnswerCancel;
    }
}

}  // namespace quarvel::ui
