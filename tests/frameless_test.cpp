#include "ui/frameless.h"
#include "support/fixtures.h"
#include "ui/views.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

// DragFrame has no meta-object of its own, so findChild<DragFrame*> would take any frame.
DragFrame* band_of(QWidget* window) {
    for (QFrame* frame : window->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
        if (auto* band = dynamic_cast<DragFrame*>(frame)) return band;
    return nullptr;
}

// A mouse event as the window system delivers it, with button 1 held where it should be.
void send_mouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButtons held) {
    const QPointF global = target->mapToGlobal(QPointF(local));
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void settle(QWidget* w) {
    QApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
}

// Working folder switched for the life of the object; icons are looked up there.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& p) : old_(QDir::currentPath()) {
        QDir::setCurrent(QString::fromStdString(p.string()));
    }
    ~InFolder() { QDir::setCurrent(old_); }

private:
    QString old_;
};

std::string png_bytes(int side, QColor color) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace

TEST(Frame, BothWindowsAreFramelessWithASixPixelGreenBand) {
    ConsoleHarness h;
    for (QWidget* window : {h->output_window().data(), h->console_window().data()}) {
        settle(window);
        EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
        QWidget* view = window == h->output_window() ? static_cast<QWidget*>(h->output_text())
                                                     : static_cast<QWidget*>(h->console_text());
        // The view sits 6 pixels in from every edge.
        EXPECT_EQ(view->mapTo(window, QPoint(0, 0)), QPoint(6, 6));
        EXPECT_EQ(window->size(), view->size() + QSize(12, 12));

        const QImage shot = window->grab().toImage();
        const QColor green(0, 128, 0);
        for (QPoint p :
             {QPoint(0, 0), QPoint(3, 3), QPoint(5, 5), QPoint(shot.width() - 1, shot.height() - 1),
              QPoint(shot.width() / 2, 5), QPoint(5, shot.height() / 2)})
            EXPECT_EQ(QColor(shot.pixel(p)), green) << p.x() << "," << p.y();
        EXPECT_NE(QColor(shot.pixel(6, 6)), green);
    }
    EXPECT_EQ(h->console_window()->parentWidget(), h->output_window().data());
}

// Dragging the band moves only that window, by the pointer delta.
TEST(Frame, DraggingTheBandMovesThatWindowByTheDelta) {
    ConsoleHarness h;
    struct Case {
        QWidget* window;
        QWidget* other;
    };
    for (Case c :
         {Case{h->output_window(), h->console_window()}, Case{h->console_window(), h->output_window()}}) {
        settle(c.window);
        DragFrame* band = band_of(c.window);
        ASSERT_NE(band, nullptr);
        const QPoint start = c.window->pos();
        const QPoint other_start = c.other->pos();

        send_mouse(band, QEvent::MouseButtonPress, QPoint(2, 3), Qt::LeftButton);
        EXPECT_EQ(h->_x(), 2);
        EXPECT_EQ(h->_y(), 3);
        send_mouse(band, QEvent::MouseMove, QPoint(22, 8), Qt::LeftButton);
        // The window moved under the pointer, so the grabbed point is back where it was.
        send_mouse(band, QEvent::MouseMove, QPoint(12, 8), Qt::LeftButton);
        send_mouse(band, QEvent::MouseButtonRelease, QPoint(12, 8), Qt::NoButton);

        EXPECT_EQ(c.window->pos(), start + QPoint(30, 10));
        EXPECT_EQ(c.other->pos(), other_start);
        EXPECT_FALSE(h->_x().has_value());
        EXPECT_FALSE(h->_y().has_value());
    }
}

// A press and release without motion keeps the window; moves off the screen are kept.
TEST(Frame, StillClickAndMovesOffScreenAreKept) {
    ConsoleHarness h;
    QWidget* window = h->output_window();
    settle(window);
    DragFrame* band = band_of(window);
    window->move(10, 10);
    QApplication::processEvents();
    const QPoint start = window->pos();
    send_mouse(band, QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton);
    send_mouse(band, QEvent::MouseButtonRelease, QPoint(1, 1), Qt::NoButton);
    EXPECT_EQ(window->pos(), start);
    EXPECT_FALSE(h->_x().has_value());

    // Nothing clamps the window to the screen.
    send_mouse(band, QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton);
    send_mouse(band, QEvent::MouseMove, QPoint(4 - 200, 4 - 150), Qt::LeftButton);
    send_mouse(band, QEvent::MouseButtonRelease, QPoint(4 - 200, 4 - 150), Qt::NoButton);
    EXPECT_EQ(window->pos(), start + QPoint(-200, -150));
    EXPECT_LT(window->pos().x(), 0);
}

TEST(Frame, APressOnTheViewDoesNotMoveTheWindow) {
    ConsoleHarness h;
    QWidget* window = h->console_window();
    settle(window);
    const QPoint start = window->pos();
    QWidget* viewport = h->console_text()->viewport();
    send_mouse(viewport, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    send_mouse(viewport, QEvent::MouseMove, QPoint(60, 40), Qt::LeftButton);
    send_mouse(viewport, QEvent::MouseButtonRelease, QPoint(60, 40), Qt::NoButton);
    EXPECT_EQ(window->pos(), start);
    EXPECT_FALSE(h->_x().has_value());
    // A motion without a press recorded moves nothing.
    send_mouse(band_of(window), QEvent::MouseMove, QPoint(50, 50), Qt::LeftButton);
    EXPECT_EQ(window->pos(), start);
}

// What the output window's band does with a drag, as the console gives it.
DragHandlers output_drag(DualWindowConsole* console) {
    return {[console](QMouseEvent* event) { console->start_move(event); },
            [console](QMouseEvent* event) { console->do_move(event); },
            [console](QMouseEvent* event) { console->stop_move(event); }};
}

// The band hands the drag to the window system where it takes one (a Wayland compositor, a
// window manager) and moves the window itself where it does not (a bare X server).
class HandOverBand : public DragFrame {
public:
    HandOverBand(DualWindowConsole* console, QWidget* parent, bool taken)
        : DragFrame(output_drag(console), parent), taken_(taken) {}
    int asked = 0;

protected:
    bool start_system_move() override {
        ++asked;
        return taken_;
    }

private:
    bool taken_;
};

// The press hands the move to the window system where it takes it.
TEST(Frame, PressHandsTheMoveToTheWindowSystem) {
    struct Case {
        const char* name;
        bool taken;
        QEvent::Type end;  // how the drag comes to its end
        QPoint moved_by;
    };
    const Case cases[] = {
        {"taken, ended by the release", true, QEvent::MouseButtonRelease, QPoint(0, 0)},
        {"taken, the pointer comes back without a release", true, QEvent::Enter, QPoint(0, 0)},
        {"not taken: pointer arithmetic", false, QEvent::MouseButtonRelease, QPoint(20, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleHarness h;
        QWidget* window = h->output_window();
        settle(window);
        // A band of our own over the output window's band, so its press reaches ours.
        auto* band = new HandOverBand(h.console.get(), window, c.taken);
        band->setGeometry(band_of(window)->geometry());
        band->show();
        const QPoint start = window->pos();

        send_mouse(band, QEvent::MouseButtonPress, QPoint(2, 3), Qt::LeftButton);
        EXPECT_EQ(band->asked, 1);
        EXPECT_EQ(h->_x(), 2);
        EXPECT_EQ(h->_y(), 3);
        send_mouse(band, QEvent::MouseMove, QPoint(22, 8), Qt::LeftButton);
        EXPECT_EQ(window->pos(), start + c.moved_by);
        if (c.end == QEvent::Enter) {
            QEnterEvent enter(QPointF(22, 8), QPointF(22, 8), band->mapToGlobal(QPointF(22, 8)));
            QApplication::sendEvent(band, &enter);
        } else {
            send_mouse(band, QEvent::MouseButtonRelease, QPoint(22, 8), Qt::NoButton);
        }
        EXPECT_FALSE(h->_x().has_value());
        EXPECT_FALSE(h->_y().has_value());
        // A later motion, even with the button reported held, moves nothing.
        send_mouse(band, QEvent::MouseMove, QPoint(40, 40), Qt::LeftButton);
        EXPECT_EQ(window->pos(), start + c.moved_by);
    }
}

TEST(Frame, PlainBuildHasDecoratedWindowsWithoutBandOrIcon) {
    ScratchDir cwd;
    cwd.write("corvane.png", png_bytes(16, Qt::red));
    InFolder in(cwd.path());
    ConsoleHarness h(console_plain_profile());
    for (QWidget* window : {h->output_window().data(), h->console_window().data()}) {
        EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(band_of(window), nullptr);
        EXPECT_FALSE(window->testAttribute(Qt::WA_SetWindowIcon));
    }
    EXPECT_EQ(h->output_window()->windowTitle(), QStringLiteral("Corvane Output"));
    EXPECT_EQ(h->console_window()->windowTitle(), QStringLiteral("Corvane Console"));
}

TEST(Icons, FromTheWorkingFolderWithFallbacks) {
    struct Case {
        const char* name;
        bool ico;         // a real icon file
        bool broken_ico;  // a file named corvane.ico that no reader takes
        bool png;
        int expected_side;  // 0: the default icon
    };
    const Case cases[] = {
        {"nothing", false, false, false, 0},
        {"png only", false, false, true, 24},
        {"broken ico, good png", false, true, true, 24},
        {"ico wins over png", true, false, true, 32},
        {"broken ico alone", false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir cwd;
        if (c.png) cwd.write("corvane.png", png_bytes(24, Qt::blue));
        if (c.broken_ico) cwd.write("corvane.ico", "not an icon at all");
        if (c.ico) {
            QImage image(32, 32, QImage::Format_ARGB32);
            image.fill(Qt::yellow);
            ASSERT_TRUE(image.save(QString::fromStdString(cwd.file("corvane.ico").string()), "ICO"));
        }
        InFolder in(cwd.path());
        ConsoleHarness h;
        for (QWidget* window : {h->output_window().data(), h->console_window().data()}) {
            if (c.expected_side == 0) {
                EXPECT_FALSE(window->testAttribute(Qt::WA_SetWindowIcon));
            } else {
                ASSERT_TRUE(window->testAttribute(Qt::WA_SetWindowIcon));
                const QList<QSize> sizes = window->windowIcon().availableSizes();
                ASSERT_FALSE(sizes.isEmpty());
                EXPECT_EQ(sizes.front(), QSize(c.expected_side, c.expected_side));
            }
        }
        EXPECT_TRUE(h.lines().empty());  // silent in every case
    }
}

TEST(Icons, IconFilesInTheProgramFolderAreNotUsed) {
    ScratchDir program;
    program.write("corvane.png", png_bytes(24, Qt::blue));
    ScratchDir cwd;
    InFolder in(cwd.path());
    ConsoleHarness h(console_profile(), std::nullopt, program.path());
    EXPECT_FALSE(h->output_window()->testAttribute(Qt::WA_SetWindowIcon));
}
