// 编辑框EX: a single-line edit (optionally masked) or a multi-line box such as
// the log. Only typing raises Changed; text set or appended by code does not.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>

#include "platform/ui/internal/control_kinds.h"
#include "platform/ui/internal/form_window_impl.h"
#include "platform/ui/internal/skin.h"

namespace quarvel::ui::detail {
namespace {

QString style_for(const EditImpl& e, bool area) {
    const Palette& pal = e.pal();
    QString text = qcolour_or(e.text_colour, pal.text).name(QColor::HexArgb);
    QString back = qcolour_or(e.back_colour, pal.field).name(QColor::HexArgb);
    QString type = area ? "QPlainTextEdit" : "QLineEdit";
    return QString(
               "%1 { color: %2; background: %3; border: 1px solid %4; border-radius: 6px;"
               " padding: %6; selection-background-color: %5; }"
               "%1:focus { border: 1px solid %5; }"
               "%1:disabled { color: %7; background: %8; }")
               .arg(type, text, back, css(pal.border), css(pal.accent), area ? "4px 2px" : "0 8px",
                    css(e.form->theme == Theme::Dark ? pal.disabled : 0xff9aa3ae),
                    css(pal.field_off)) +
           scroll_bar_style(e.form->theme);
}

// Windows edits hold CR LF; Qt holds LF. Code sees CR LF in multi-line edits.
QString to_display(std::string_view text) {
    QString s = qstr(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    return s;
}

}  // namespace

void EditImpl::create(QWidget* parent, const FormRow& row) {
    masked = row.masked;
    multi_line = row.multi_line;
    read_only = row.read_only;
    if (multi_line) {
        area = new QPlainTextEdit(parent);
        area->setPlainText(to_display(row.text));
        area->setReadOnly(read_only);
        area->setFrameShape(QFrame::NoFrame);
        area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        QObject::connect(area, &QPlainTextEdit::textChanged, [this] {
            if (!setting) raise(UiEvent{.kind = EventKind::Changed});
        });
        widget = area;
    } else {
        line = new QLineEdit(parent);
        line->setText(qstr(row.text));
        line->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
        line->setReadOnly(read_only);
        line->setFrame(false);
        if (row.align == 1) line->setAlignment(Qt::AlignCenter);
        if (row.align == 2) line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // textEdited fires for the user's typing only.
        QObject::connect(line, &QLineEdit::textEdited,
                         [this] { raise(UiEvent{.kind = EventKind::Changed}); });
        widget = line;
    }
    colours_changed();
}

std::string EditImpl::text() const {
    if (line) return utf8(line->text());
    if (area) {
        QString s = area->toPlainText();
        s.replace(QChar('\n'), QStringLiteral("\r\n"));
        return utf8(s);
    }
    return text_;
}

void EditImpl::set_text(std::string_view text) {
    setting = true;
    if (line) {
        QSignalBlocker block(line);
        line->setText(qstr(text));
    } else if (area) {
        area->setPlainText(to_display(text));
        area->moveCursor(QTextCursor::End);
    }
    setting = false;
}

void EditImpl::append(std::string_view text) {
    if (line) {
        QSignalBlocker block(line);
        line->setText(line->text() + qstr(text));
        return;
    }
    if (!area) return;
    setting = true;
    QScrollBar* bar = area->verticalScrollBar();
    QTextCursor cursor(area->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(to_display(text));
    // Keep the newest line in view, as a log box should.
    bar->setValue(bar->maximum());
    setting = false;
}

void EditImpl::set_max_lines(int lines) {
    if (!area) return;
    // The document holds one more block than lines: the empty one after the last line break.
    // A bounded document also keeps no undo history, which would grow without end.
    area->setMaximumBlockCount(lines > 0 ? lines + 1 : 0);
}

void EditImpl::set_masked(bool on) {
    masked = on;
    if (line) line->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

void EditImpl::set_read_only(bool on) {
    read_only = on;
    if (line) line->setReadOnly(on);
    if (area) area->setReadOnly(on);
}

void EditImpl::set_enabled(bool on) {
    ControlImpl::set_enabled(on);
}

void EditImpl::colours_changed() {
    if (line) line->setStyleSheet(style_for(*this, false));
    if (area) area->setStyleSheet(style_for(*this, true));
}

}  // namespace quarvel::ui::detail
