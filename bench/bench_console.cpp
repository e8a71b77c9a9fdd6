// The console view with a long input line: a megabyte pasted in five parts, one key typed
// at its end, and the CPU the idle program uses with it in the view (the cursor blinking).
// Beside the view it replaced: the editor with its own layout (word wrap at word
// boundaries only, so a long word ran off the edge) and the view's own cursor drawn over
// it, rebuilt here as it was. The pastes and keys are key events into the view, through
// the console's key filter, and every figure includes the paint that follows.
#include "bench/bench_common.h"
#include "ui/view_look.h"
#include "ui/views.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <ctime>

using namespace corvane;
using namespace corvane::bench;

namespace {

// ---- the replaced view, as it was ------------------------------------------------------

class FormerConsoleView : public QPlainTextEdit {
public:
    explicit FormerConsoleView(QTextOption::WrapMode wrap = QTextOption::WordWrap) {
        setFont(console_font());
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setWordWrapMode(wrap);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        apply_view_colors(this, QColor(QStringLiteral("lime")), QColor(QStringLiteral("black")));
        setCursorWidth(0);
        QObject::connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { restart_blink(); });
        resize(720, 440);
    }

protected:
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() != blink_.timerId()) {
            QPlainTextEdit::timerEvent(event);
            return;
        }
        on_ = !on_;
        repaint_cursor();
    }
    void keyPressEvent(QKeyEvent* event) override {
        QPlainTextEdit::keyPressEvent(event);
        restart_blink();
    }
    void paintEvent(QPaintEvent* event) override {
        QPlainTextEdit::paintEvent(event);
        if (!on_ || !hasFocus()) return;
        painted_ = area();
        QPainter(viewport()).fillRect(painted_, QColor(QStringLiteral("lime")));
    }

private:
    QRect area() const {
        const QRect at = cursorRect();
        return {at.left(), at.top(),
                std::max(1, style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this)), at.height()};
    }
    void repaint_cursor() {
        if (!painted_.isNull()) viewport()->update(painted_);
        viewport()->update(area());
    }
    void restart_blink() {
        on_ = true;
        const int period = QGuiApplication::styleHints()->cursorFlashTime() / 2;
        if (period > 0) blink_.start(period, this);
        repaint_cursor();
    }
    QBasicTimer blink_;
    bool on_ = true;
    QRect painted_;
};

// ---- measuring -----------------------------------------------------------------------

double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void drain() {
    QApplication::processEvents();
    QApplication::processEvents();
}

void press(QWidget* view, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(view, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(view, &up);
}

void focus(QPlainTextEdit* view) {
    view->window()->show();
    view->window()->activateWindow();
    QApplication::setActiveWindow(view->window());
    view->setFocus();
    drain();
}

struct Figures {
    std::vector<double> paste_cpu;  // s, per part
    double key_ms = 0;              // median wall time of one key and its paint
    double idle_percent = 0;        // of one core, while the cursor blinks
    bool focused = false;
};

// Pastes `parts` parts of `part` characters with Ctrl+V, then types keys at the end, then
// sits idle for `idle_s` seconds.
Figures measure(QPlainTextEdit* view, int parts, int part, int keys, double idle_s) {
    Figures f;
    focus(view);
    f.focused = view->hasFocus();
    const QString text(part, QLatin1Char('w'));
    for (int i = 0; i < parts; ++i) {
        QGuiApplication::clipboard()->setText(text);
        drain();
        const double start = cpu_seconds();
        press(view, Qt::Key_V, Qt::ControlModifier);
        drain();
        f.paste_cpu.push_back(cpu_seconds() - start);
    }
    std::vector<double> each;
    for (int i = 0; i < keys; ++i) {
        each.push_back(1e3 * time_seconds([&] {
                           press(view, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
                           drain();
                       }));
    }
    std::sort(each.begin(), each.end());
    f.key_ms = each.empty() ? 0 : each[each.size() / 2];
    if (idle_s > 0) {
        // What the last key left to do (a paint, a first blink) is done before measuring.
        QEventLoop settle_loop;
        QTimer::singleShot(1500, &settle_loop, &QEventLoop::quit);
        settle_loop.exec();
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(idle_s * 1000), &loop, &QEventLoop::quit);
        const double start = cpu_seconds();
        const auto wall = Clock::now();
        loop.exec();
        f.idle_percent = 100 * (cpu_seconds() - start) / seconds_since(wall);
    }
    return f;
}

double sum(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return s;
}

std::string list(const std::vector<double>& v) {
    std::string out;
    for (double x : v) {
        if (!out.empty()) out += ' ';
        out += fmt(x, 3);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    BenchApp app(argc, argv);
    Table table("bench_console: a long input line in the console view, beside the view it replaced");
    constexpr int parts = 5, part = 200'000, keys = 15;
    constexpr double idle_s = 10;

    BenchConsole console;
    settle(*console);
    ConsoleView* view = console->console_text().data();
    const Figures now = measure(view, parts, part, keys, idle_s);
    const int rows = view->row_count();
    const bool caret_on_screen = view->viewport()->rect().contains(view->cursorRect());

    // The floor: an empty console, idle with its cursor blinking.
    const Figures empty = [&] {
        BenchConsole fresh;
        settle(*fresh);
        return measure(fresh->console_text().data(), 0, 0, 0, idle_s);
    }();

    const Figures before = [&] {
        FormerConsoleView former;
        return measure(&former, parts, part, keys, idle_s);
    }();

    table.row("paste a 1 MB word in 5 parts of 200 k, CPU (s)", fmt(sum(now.paste_cpu), 3),
              fmt(sum(before.paste_cpu), 3), fmt_ratio(sum(now.paste_cpu), sum(before.paste_cpu)), "<= 1 s");
    table.note("per part: " + list(now.paste_cpu) + " s; before: " + list(before.paste_cpu) + " s");
    table.row("one key typed at its end, with its paint (ms, median)", fmt(now.key_ms, 2),
              fmt(before.key_ms, 2), fmt_ratio(now.key_ms, before.key_ms), "<= 16 ms");
    table.row("idle CPU with it in the view, cursor blinking (%)", fmt(now.idle_percent, 2),
              fmt(before.idle_percent, 2), fmt_ratio(now.idle_percent, before.idle_percent), "<= 0.5%");
    table.row("  the same, an empty console (%)", fmt(empty.idle_percent, 2), "-", "-", "info (floor)");
    table.note(std::string("the line wraps into ") + fmt_count(rows) +
               " rows; cursor on screen: " + (caret_on_screen ? "yes" : "NO") +
               "; focused: " + (now.focused && before.focused ? "yes" : "NO") +
               "; baseline: the former view (no wrap inside a word)");

    // What wrapping anywhere costs when the editor lays the word out itself, at a fifth of
    // the size: its time grows with the square of the length.
    const Figures small_now = [&] {
        BenchConsole small;
        settle(*small);
        return measure(small->console_text().data(), parts, part / 5, 0, 0);
    }();
    const Figures small_anywhere = [&] {
        FormerConsoleView anywhere(QTextOption::WrapAtWordBoundaryOrAnywhere);
        return measure(&anywhere, parts, part / 5, 0, 0);
    }();
    table.row("paste 200 k in 5 parts, wrapping inside the word (s)", fmt(sum(small_now.paste_cpu), 3),
              fmt(sum(small_anywhere.paste_cpu), 3),
              fmt_ratio(sum(small_now.paste_cpu), sum(small_anywhere.paste_cpu)), "info");
    table.note("baseline: the editor's own layout wrapping anywhere; per part: " +
               list(small_anywhere.paste_cpu) + " s");

    // ---- many typed lines: what each costs the console view, and Up among them ----
    {
        constexpr int typed = 100'000;
        auto line_text = [](int i) { return QStringLiteral("#%1").arg(i, 6, 10, QLatin1Char('0')); };
        const qsizetype text_bytes = line_text(0).size() * 2;  // UTF-16, as the view and history hold it
        BenchConsole many;
        settle(*many);
        const long long before_rss = rss_bytes();
        for (int i = 0; i < typed; ++i) {
            many->replace_input(line_text(i));
            many->execute_command(nullptr);
        }
        settle(*many);
        const double per_line = double(rss_bytes() - before_rss) / typed;
        // Baseline: the same lines printed into an output view.
        BenchConsole printed;
        settle(*printed);
        const long long printed_before = rss_bytes();
        for (int i = 0; i < typed; ++i) printed->print_output(line_text(i));
        settle(*printed);
        const double printed_per_line = double(rss_bytes() - printed_before) / typed;
        table.row("100k typed lines: memory above their text (B/line)", fmt(per_line - text_bytes, 0),
                  fmt(printed_per_line - text_bytes / 2.0, 0), fmt_ratio(per_line, printed_per_line),
                  "<= 64 B");
        table.note("text " + std::to_string(text_bytes) +
                   " B a line (UTF-16); baseline: the same lines in the " +
                   "output view, above their UTF-8 text; the console's log of earlier lines holds " +
                   fmt(double(many->console_text()->log().memory_bytes()) / typed, 1) +
                   " B a line, prompt and line break included");
        ConsoleView* v = many->console_text().data();
        std::vector<double> up;
        for (int r = 0; r < 21; ++r) {
            const auto start = Clock::now();
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
            many->prev_history(&key);
            v->viewport()->repaint();
            up.push_back(seconds_since(start) * 1e3);
        }
        table.row("Up with 100k entries, with its paint (ms, median)", fmt(median(up), 2), "-", "-",
                  "<= 16 ms");
    }
    return 0;
}
