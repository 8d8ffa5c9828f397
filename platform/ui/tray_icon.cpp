#include "platform/ui/tray_icon.h"

#include <QIcon>
#include <QSystemTrayIcon>

#include "platform/ui/internal/hooks_state.h"
#include "platform/ui/internal/skin.h"

namespace quarvel::ui {
namespace detail {

class TrayIconImpl {
  public:
    std::string icon;
    std::string tip;
    std::function<void(int)> handler;
    std::unique_ptr<QSystemTrayIcon> tray;
    bool shown = false;
};

QIcon app_icon(std::string_view picture) {
    // The three sizes a tray or task bar asks for.
    QIcon i;
    for (int size : {16, 32, 48}) i.addPixmap(picture_pixmap(picture, size));
    return i;
}

}  // namespace detail

TrayIcon::TrayIcon(std::string_view picture) : impl_(std::make_unique<detail::TrayIconImpl>()) {
    impl_->icon = std::string(picture);
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::set_tip(std::string_view tip) {
    impl_->tip = std::string(tip);
    if (impl_->tray) impl_->tray->setToolTip(detail::qstr(tip));
}

std::string TrayIcon::tip() const {
    return impl_->tip;
}

void TrayIcon::set_handler(std::function<void(int)> handler) {
    impl_->handler = std::move(handler);
}

bool TrayIcon::system_tray_available() {
    if (auto forced = detail::hooks().tray_available) return *forced;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayIcon::show() {
    if (!system_tray_available()) return false;
    impl_->shown = true;
    // Under the test hook there may be no real tray to talk to.
    if (detail::hooks().tray_available && !QSystemTrayIcon::isSystemTrayAvailable()) return true;
    if (!impl_->tray) {
        impl_->tray = std::make_unique<QSystemTrayIcon>();
        impl_->tray->setIcon(detail::app_icon(impl_->icon));
        QObject::connect(impl_->tray.get(), &QSystemTrayIcon::activated,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             switch (reason) {
                                 case QSystemTrayIcon::Trigger:
                                     raise_event(kTrayLeftUp);
                                     break;
                                 case QSystemTrayIcon::DoubleClick:
                                     raise_event(kTrayDoubleClick);
                                     break;
                                 case QSystemTrayIcon::Context:
                                     raise_event(kTrayRightUp);
                                     break;
                                 default:
                                     break;
                             }
                         });
    }
    impl_->tray->setToolTip(detail::qstr(impl_->tip));
    impl_->tray->show();
    return true;
}

void TrayIcon::hide() {
    impl_->shown = false;
    if (impl_->tray) impl_->tray->hide();
}

bool TrayIcon::shown() const {
    return impl_->shown;
}

void TrayIcon::raise_event(int event) {
    auto handler = impl_->handler;
    if (handler) handler(event);
}

}  // namespace quarvel::ui
