// Python lines through run_line, beside a loop in Python itself doing the same work per
// line (copy the stored values, try the line as an expression, else run it as statements,
// write back); then the cost with many stored values, and output printed from Python.
#include "bench/bench_common.h"
#include "ui/views.h"

#include <pybind11/embed.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace py = pybind11;
using namespace corvane;
using namespace corvane::bench;

namespace {

constexpr int line_count = 100'000;
constexpr int stored_values = 10'000;
constexpr int lines_with_many_values = 10'000;

// The reference evaluator, written the plain way in Python. It returns the seconds spent
// in the loop, measured by the interpreter's own clock.
const char* reference_loop = R"PY(
import time as _time

def _reference(stored, line, n):
    builtins_ = __builtins__
    glob = {'__builtins__': builtins_}
    out = []
    printer = out.append
    start = _time.perf_counter()
    for _ in range(n):
        local = dict(stored)
        local['print'] = printer
        try:
            code = compile(line, '<console>', 'eval')
        except SyntaxError:
            code = compile(line, '<console>', 'exec')
            exec(code, dict(glob), local)
        else:
            value = eval(code, dict(glob), local)
            if value is not None:
                printer(str(value))
        stored.update(local)
    return _time.perf_counter() - start
)PY";

// Seconds for n lines of the reference loop over `stored` values.
double reference_seconds(const char* line, int n, int extra_values) {
    py::gil_scoped_acquire gil;
    py::dict scope;
    scope["__builtins__"] = py::module_::import("builtins");
    py::exec(reference_loop, scope);
    py::dict stored;
    stored["x"] = 0;
    for (int i = 0; i < extra_values; ++i) stored[py::str(QStringLiteral("v%1").arg(i).toStdString())] = i;
    const auto start = Clock::now();
    py::object r = scope["_reference"](stored, line, n);
    const double s = seconds_since(start);
    (void)r;
    if (stored["x"].cast<long long>() != n) std::fprintf(stderr, "reference loop: wrong result\n");
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    BenchApp app(argc, argv);
    Table table("bench_python: lines through the embedded interpreter");

    // ---- x = x + 1, 100k times ----
    double console_s = 0;
    {
        BenchConsole console;
        settle(*console);
        console->run_line(QStringLiteral("x = 0"));
        const QString line = QStringLiteral("x = x + 1");
        console_s = time_seconds([&] {
            for (int i = 0; i < line_count; ++i) console->run_line(line);
            settle(*console);
        });
        if (console->vars().str_of(QStringLiteral("x")) != QString::number(line_count))
            table.note("WARNING: x is " +
                       console->vars().str_of(QStringLiteral("x")).value_or("?").toStdString());
    }
    const double reference_s = reference_seconds("x = x + 1", line_count, 0);
    table.row("run_line 'x = x + 1' x100k (lines/s)", fmt_count(line_count / console_s),
              fmt_count(line_count / reference_s), fmt_ratio(reference_s, console_s), "info");
    table.row("  console time / Python loop time", fmt(console_s, 3) + " s", fmt(reference_s, 3) + " s",
              fmt(console_s / reference_s, 2), "<= 1.0");

    // ---- the same with many stored values ----
    {
        BenchConsole console;
        settle(*console);
        console->run_line(QStringLiteral("x = 0"));
        const double fill_s = time_seconds([&] {
            for (int i = 0; i < stored_values; ++i) console->run_line(QStringLiteral("v%1 = %1").arg(i));
        });
        const qsizetype held = console->vars().size();
        const QString line = QStringLiteral("x = x + 1");
        const double s = time_seconds([&] {
            for (int i = 0; i < lines_with_many_values; ++i) console->run_line(line);
            settle(*console);
        });
        const double ref = reference_seconds("x = x + 1", lines_with_many_values, stored_values);
        const double us = s * 1e6 / lines_with_many_values;
        const double ref_us = ref * 1e6 / lines_with_many_values;
        table.row("'x = x + 1' with 10k stored values (us/line)", fmt(us, 1), fmt(ref_us, 1),
                  fmt(us / ref_us, 2), "<= 1.0 (vs Python loop)");
        table.row("  same with ~1 stored value (us/line)", fmt(console_s * 1e6 / line_count, 1),
                  fmt(reference_s * 1e6 / line_count, 1), fmt(console_s / reference_s, 2), "info");
        table.row("  storing 10k values, one line each (us/line)", fmt(fill_s * 1e6 / stored_values, 1), "-",
                  "-", "info");
        const double one_us = console_s * 1e6 / line_count;
        table.row("  a line's cost at 10k names / at ~1 name", fmt(us, 1) + " us", fmt(one_us, 1) + " us",
                  fmt(us / one_us, 2), "<= 1.2");
        if (held < stored_values) table.note("WARNING: only " + std::to_string(held) + " stored values");
    }

    // ---- storing 100k names, one line each, from a script ----
    {
        // The same assignments as a python3 script: the baseline is python3 running it,
        // less python3's own start (the same command on an empty script).
        const int names = 100'000;
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "corvane-bench-names";
        std::filesystem::create_directories(dir);
        const std::filesystem::path cvn = dir / "names.cvn", py_file = dir / "names.py",
                                    empty = dir / "empty.py";
        {
            std::ofstream c(cvn), p(py_file), e(empty);
            for (int i = 0; i < names; ++i)
                c << "n" << i << " = " << i << "\n", p << "n" << i << " = " << i << "\n";
        }
        BenchConsole console;
        settle(*console);
        const double s = time_seconds([&] {
            console->run_script_file(cvn);
            settle(*console);
        });
        auto python3 = [](const std::filesystem::path& file) {
            std::vector<double> runs;
            for (int r = 0; r < 3; ++r)
                runs.push_back(time_seconds([&] {
                    std::system(("/usr/bin/python3 " + file.string() + " >/dev/null 2>&1").c_str());
                }));
            return median(runs);
        };
        const double ref = python3(py_file) - python3(empty);
        table.row("storing 100k names, one line each, a script (s)", fmt(s, 3), fmt(ref, 3), fmt(s / ref, 2),
                  "<= 2x python3");
        table.note("baseline: python3 running the same 100k assignments, less its start-up");
        if (console->vars().size() < names) table.note("WARNING: not every name was stored");
        std::filesystem::remove_all(dir);
    }

    // ---- output printed from Python ----
    {
        BenchConsole console;
        settle(*console);
        const double s = time_seconds([&] {
            console->run_line(QStringLiteral("for i in range(100000): print(i)"));
            settle(*console);
        });
        const int printed = static_cast<int>(console->output_log().line_count()) - 1;
        BenchConsole direct;
        settle(*direct);
        const double d = time_seconds([&] {
            for (int i = 0; i < 100'000; ++i) direct->print_output(QString::number(i));
            settle(*direct);
        });
        table.row("'for i in range(100000): print(i)' (lines/s)", fmt_count(100'000 / s),
                  fmt_count(100'000 / d), fmt_ratio(s, d) + "", "time within 2x of C++");
        table.note("baseline: print_output called from C++ 100k times; ratio = Python time / C++ time");
        if (printed < 100'000) table.note("WARNING: only " + std::to_string(printed) + " lines in the view");
    }
    // ---- random with a pasted 10 MB bound ----
    {
        // Python's limit on digits refuses the bound before any conversion; the baseline is
        // a line of the same length that goes the whole way to Python and fails there.
        BenchConsole console;
        settle(*console);
        const QString digits(10 * 1024 * 1024, QLatin1Char('7'));
        const QString random_line = QStringLiteral("random 1 ") + digits;
        const QString name_line = QStringLiteral("a") + QString(digits.size() + 8, QLatin1Char('b'));
        const qsizetype before = console->output_log().line_count();
        const double r = time_seconds([&] {
            console->run_line(random_line);
            settle(*console);
        });
        const double n = time_seconds([&] {
            console->run_line(name_line);
            settle(*console);
        });
        table.row("'random 1 <10 MB of digits>' (s)", fmt(r, 3), fmt(n, 3), fmt_ratio(r, n), "< 1 s");
        table.note("baseline: a 10 MB unknown name evaluated as Python (NameError)");
        if (console->output_log().line(before - 1) != QLatin1String("Invalid range"))
            table.note("WARNING: the random line did not answer Invalid range");
    }
    return 0;
}
