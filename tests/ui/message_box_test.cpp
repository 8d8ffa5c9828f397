// Message boxes in the program's look: wide enough for their title, text broken into even
// lines, the theme of their owner or of the program, plain buttons, and boxes that open over
// open ones standing apart from them.
#include "platform/ui/message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/form_window.h"
#include "platform/ui/test_hooks.h"
#include "tests/fakes/modal_loop.h"

namespace quarvel::ui {
namespace {

int title_pixels(const std::string& title) {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(14);
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(QString::fromStdString(title));
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line;
    return all;
}

std::size_t characters(const std::string& utf8) {
    return static_cast<std::size_t>(QString::fromStdString(utf8).size());
}

TEST(MessageBoxLayout, TitlesFitWholeAndTextsBreakIntoEvenLines) {
    struct Case {
        std::string text;
        std::string title;
        int icon;
        std::size_t lines;
    };
    const std::string sound =
        "你的电脑声卡故障导致无法播放声音，可能是声卡驱动问题，重启电脑试试！";
    const Case cases[] = {
        {"发送失败！", "错误！", kIconError, 1},
        {"复制成功！", "", kIconNone, 1},
        {sound, "声卡故障提示信息", kIconWarning, 2},
        {"歌曲下载完毕，在您的桌面上！", "", kIconNone, 1},
        {"第一行\r\n第二行", "提示", kIconInformation, 2},
        {std::string(300, 'a') + " " + std::string(10, 'b'), "长", kIconNone, 0},
    };
    for (const Case& c : cases) {
        const MessageBoxLayout layout = message_box_layout(c.text, c.title, kBoxOk, c.icon);
        const std::string& title = layout.title;
        EXPECT_EQ(title, c.title.empty() ? "信息：" : c.title);
        EXPECT_GE(layout.title_width, title_pixels(title)) << title;
        EXPECT_LE(layout.size.width, 560) << title;
        EXPECT_GE(layout.size.width, 300) << title;
        EXPECT_LE(layout.text_width, 400) << title;
        if (c.lines > 0) {
            EXPECT_EQ(layout.text_lines.size(), c.lines) << title;
        }
        std::string text = c.text;
        std::erase(text, '\r');
        std::erase(text, '\n');
        std::erase(text, ' ');
        std::string shown = joined(layout.text_lines);
        std::erase(shown, ' ');
        EXPECT_EQ(shown, text) << title;  // nothing lost
        // No word left alone: the last line holds at least half as much as the first.
        if (layout.text_lines.size() > 1) {
            EXPECT_GE(characters(layout.text_lines.back()) * 2,
                      characters(layout.text_lines.front()))
                << layout.text_lines.back();
        }
    }
    // The sound card's text in particular never leaves "试！" alone.
    const MessageBoxLayout sound_box = message_box_layout(sound, "声卡故障提示信息");
    EXPECT_NE(sound_box.text_lines.back(), "试！");
    // A very long title is cut only at the widest box.
    const std::string long_title(80, 'T');
    const MessageBoxLayout wide = message_box_layout("x", long_title);
    EXPECT_EQ(wide.size.width, 560);
}

// Finds the box windows now open, oldest first.
std::vector<QWidget*> open_boxes() {
    std::vector<QWidget*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("quarvel_message_box") && w->isVisible())
            boxes.push_back(w);
    }
    return boxes;
}

QPushButton* button_of(QWidget* box, const QString& caption) {
    for (QPushButton* b : box->findChildren<QPushButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

// Shows a box with `show` and runs `step` once the box's loop runs; returns the box's answer.
// Boxes still open after a while are closed, so a step that failed half-way cannot hold the
// suite: the test fails instead.
int answer_of(const std::function<int()>& show, std::function<void()> step) {
    const auto close_boxes = [] {
        for (QWidget* box : open_boxes()) {
            if (auto* dialog = qobject_cast<QDialog*>(box)) dialog->reject();
        }
    };
    int answer = -1;
    const bool ended =
        quarvel::testing::run_modal_step([&] { answer = show(); }, std::move(step), close_boxes);
    EXPECT_TRUE(ended) << "a box was left open";
    return answer;
}

class RealMessageBox : public ::testing::Test {
  protected:
    void SetUp() override { test_hooks::set_message_box_hook(nullptr); }
    void TearDown() override { set_program_theme(Theme::Light); }
};

TEST_F(RealMessageBox, WithoutAnOwnerItTakesTheProgramsThemeAndShowsPlainButtons) {
    set_program_theme(Theme::Dark);
    QColor background;
    bool icons = false;
    bool on_top = false;
    QSize size;
    const auto step = [&] {
        const auto boxes = open_boxes();
        ASSERT_EQ(boxes.size(), 1u);
        QWidget* box = boxes[0];
        size = box->size();
        on_top = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        const QImage picture = box->grab().toImage();
        background = picture.pixelColor(box->width() / 2, box->height() - 6);
        for (QPushButton* b : box->findChildren<QPushButton*>()) icons |= !b->icon().isNull();
        QPushButton* ok = button_of(box, QStringLiteral("确定"));
        ASSERT_NE(ok, nullptr);
        ok->click();
    };
    EXPECT_EQ(
        answer_of([] { return message_box("发送失败！", "错误！", kBoxOk, nullptr, kIconError); },
                  step),
        kAnswerOk);
    EXPECT_EQ(background, QColor(0x2a, 0x2b, 0x2f));  // the dark panel colour
    EXPECT_FALSE(icons);
    // No window of ours under it: it must not open behind another program's window.
    EXPECT_TRUE(on_top);
    const MessageBoxLayout layout = message_box_layout("发送失败！", "错误！", kBoxOk, kIconError);
    EXPECT_EQ(size, QSize(layout.size.width, layout.size.height));
}

TEST_F(RealMessageBox, ABoxOverAWindowTakesItsThemeAndAnswersAsItsButtonsSay) {
    FormWindow dark(FormSpec{.width = 400, .height = 300, .theme = Theme::Dark});
    dark.show();
    QColor background;
    // The box's background, then a click on its `caption`.
    const auto click = [&](const QString& caption) {
        return [&background, caption] {
            const auto boxes = open_boxes();
            ASSERT_EQ(boxes.size(), 1u);
            QWidget* box = boxes[0];
            background = box->grab().toImage().pixelColor(box->width() / 2, box->height() - 6);
            QPushButton* button = button_of(box, caption);
            ASSERT_NE(button, nullptr);
            button->click();
        };
    };
    EXPECT_EQ(
        answer_of([&] { return message_box("删除？", "提示", kBoxYesNo, &dark, kIconQuestion); },
                  click(QStringLiteral("否"))),
        kAnswerNo);
    EXPECT_EQ(background, QColor(0x2a, 0x2b, 0x2f));

    FormWindow light(FormSpec{.width = 400, .height = 300});
    light.show();
    EXPECT_EQ(answer_of([&] { return message_box("继续？", "提示", kBoxOkCancel, &light); },
                        click(QStringLiteral("取消"))),
              kAnswerCancel);
    EXPECT_EQ(background, QColor(Qt::white));
}

TEST_F(RealMessageBox, ABoxThatOpensOverAnOpenOneStandsApartFromIt) {
    std::vector<QPoint> places;
    const auto downloaded = [] { return message_box("歌曲下载完毕，在您的桌面上！"); };
    answer_of(downloaded, [&] {
        const auto first = open_boxes();
        ASSERT_EQ(first.size(), 1u);
        places.push_back(first[0]->pos());
        // A second box while the first waits, as a download that ends meanwhile shows one.
        answer_of(downloaded, [&] {
            const auto boxes = open_boxes();
            ASSERT_EQ(boxes.size(), 2u);
            for (QWidget* box : boxes)
                if (box->pos() != places[0]) places.push_back(box->pos());
            for (QWidget* box : boxes) {
                QPushButton* ok = button_of(box, QStringLiteral("确定"));
                ASSERT_NE(ok, nullptr);
                ok->click();
            }
        });
    });
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[1], places[0] + QPoint(24, 24));
}

}  // namespace
}  // namespace quarvel::ui
