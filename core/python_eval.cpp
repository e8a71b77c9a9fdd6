// Evaluating console lines and plugins against the stored variables.
#include "core/python.h"

#include "core/forks.h"
#include "core/python_completion.h"
#include "core/interpreter_thread.h"
#include "core/line_namespace.h"
#include "core/python_printer.h"
#include "core/python_runtime.h"
#include "core/python_text.h"
#include "core/text_rules.h"

#include <QHash>

#include <atomic>
#include <new>
#include <utility>

namespace corvane {

namespace {

py::object steal(PyObject* p) {
    return py::reinterpret_steal<py::object>(p);
}

py::object compile(PyObject* source, const py::object& filename, const py::object& mode) {
    return steal(
        PyObject_CallFunctionObjArgs(runtime().compile.ptr(), source, filename.ptr(), mode.ptr(), nullptr));
}

// A fresh globals dict holding only what python3's __main__ starts with, the builtins and
// `__name__`, so that a line runs as python3's prompt runs it; null with an error set on
// failure.
py::object new_globals() {
    py::object g = steal(PyDict_New());
    if (g && (PyDict_SetItem(g.ptr(), runtime().builtins_key.ptr(), runtime().builtins_dict.ptr()) != 0 ||
              PyDict_SetItem(g.ptr(), runtime().name_key.ptr(), runtime().main_name.ptr()) != 0))
        return {};
    return g;
}

// Runs code against fresh globals and `local`; true on success, else the error is set.
bool run_code(const py::object& code, PyObject* local) {
    py::object globals = new_globals();
    if (!globals) return false;
    return static_cast<bool>(steal(PyEval_EvalCode(code.ptr(), globals.ptr(), local)));
}

// The line as a Python string, made only when the line must be compiled: a line found in
// the cache needs none.
class LineSource {
public:
    explicit LineSource(const QString& line) : line_(line) {}
    // Null with an error set when the text cannot be converted.
    PyObject* get() {
        if (!object_) object_ = to_py_or_null(line_);
        return object_.ptr();
    }

private:
    const QString& line_;
    py::object object_;
};

py::object compile(LineSource& source, const py::object& filename, const py::object& mode) {
    PyObject* text = source.get();
    return text ? compile(text, filename, mode) : py::object();
}

// A small cache of compiled lines: typed and scripted lines repeat a lot, and compiling is
// most of the cost of a short line. What a text compiles to depends only on the text and
// the warning filters, which the cache watches, so it is invisible.
struct CompiledLine {
    py::object expression;  // empty: the line is no expression
    py::object statements;  // empty: not compiled yet
};
constexpr qsizetype max_cached_line = 2000;
constexpr qsizetype max_cached_lines = 1024;

class LineCache {
public:
    void clear() { lines_.clear(); }

    // Drops the cache when the warning filters differ from those it was filled under: a
    // filter that turns a syntax warning into an error changes what a line compiles to.
    void check_warning_filters() {
        py::object filters = current_warning_filters();
        bool same = filters && filters.ptr() == filters_list_.ptr() && filters_seen_ &&
                    PyList_GET_SIZE(filters.ptr()) == PyList_GET_SIZE(filters_seen_.ptr());
        // The filters are tuples, which cannot change: the same tuples in the same order
        // filter the same way. (A changed filter is a new tuple, so this errs only
        // towards dropping the cache.)
        for (Py_ssize_t i = 0; same && i < PyList_GET_SIZE(filters.ptr()); ++i)
            same = PyList_GET_ITEM(filters.ptr(), i) == PyList_GET_ITEM(filters_seen_.ptr(), i);
        if (same) return;
        clear();
        filters_list_ = filters;
        filters_seen_ =
            filters ? steal(PyList_GetSlice(filters.ptr(), 0, PyList_GET_SIZE(filters.ptr()))) : py::object();
        if (!filters_seen_) PyErr_Clear();
    }

    // The entry of a line short enough to cache; null otherwise.
    CompiledLine* find(const QString& line) {
        if (line.size() > max_cached_line) return nullptr;
        check_warning_filters();
        auto it = lines_.find(line);
        if (it != lines_.end()) return &*it;
        if (lines_.size() >= max_cached_lines) clear();
        return nullptr;
    }

    // Returns the expression code, or empty with an error set.
    py::object expression_code(const QString& line, LineSource& source) {
        if (CompiledLine* entry = find(line)) {
            if (!entry->expression) PyErr_SetNone(PyExc_SyntaxError);
            return entry->expression;
        }
        // A line that begins as an assignment is no expression: its compile would only fail.
        if (starts_as_name_assignment(line)) {
            PyErr_SetNone(PyExc_SyntaxError);
            return {};
        }
        py::object code = compile(source, runtime().console_name, runtime().eval_mode);
        if (line.size() <= max_cached_line && (code || PyErr_ExceptionMatches(PyExc_SyntaxError)))
            lines_.insert(line, CompiledLine{code, {}});
        return code;
    }

    py::object statement_code(const QString& line, LineSource& source) {
        CompiledLine* entry = line.size() <= max_cached_line ? &lines_[line] : nullptr;
        if (entry && entry->statements) return entry->statements;
        py::object code = compile(source, runtime().console_name, runtime().exec_mode);
        if (entry && code) entry->statements = code;
        return code;
    }

    void release() {
        clear();
        filters_list_ = {};
        filters_seen_ = {};
    }

private:
    static py::object current_warning_filters() {
        PyObject* modules = PyImport_GetModuleDict();
        for (const py::object* name : {&runtime().warnings_name, &runtime().warnings_c_name}) {
            PyObject* module = PyDict_GetItemWithError(modules, name->ptr());  // borrowed
            if (!module) {
                PyErr_Clear();
                continue;
            }
            py::object filters = steal(PyObject_GetAttr(module, runtime().filters_name.ptr()));
            if (filters && PyList_Check(filters.ptr())) return filters;
            PyErr_Clear();
        }
        return {};
    }

    QHash<QString, CompiledLine> lines_;
    py::object filters_list_;  // the warning filters the cached code was compiled under
    py::object filters_seen_;  // a copy of their contents then
};

// random.Random(), seeded by the OS, made at the first `random`: the module is not needed
// before. Borrowed; null with the error set on failure. Kept for the rest of the process.
PyObject* random_source() {
    static PyObject* source = nullptr;
    if (!source) {
        py::object module = steal(PyImport_ImportModule("random"));
        source = module ? PyObject_CallMethod(module.ptr(), "Random", nullptr) : nullptr;
    }
    return source;
}

}  // namespace

struct PythonNamespace::Impl {
    py::object vars;
    py::object print;
    // Set on the interpreter thread once `vars` and `print` are made; read anywhere.
    std::atomic<bool> made{false};
    bool released = false;
    std::shared_ptr<PrintChannel> channel = std::make_shared<PrintChannel>();
    LineCache cache;

    // On the interpreter thread, with the lock held: the Python side, made at its first use
    // (the interpreter may still have been starting when the namespace was made). False
    // once released.
    bool ready() {
        if (!made && !released) {
            vars = steal(PyDict_New());
            if (!vars) throw py::error_already_set();
            print = make_printer(channel);
            made = true;
        }
        return vars && print;
    }

    // Lets go of every Python object and closes the channel; safe to repeat.
    void release();
    // At the end of the run: the same, after the stored variables have moved into the main
    // module.
    void hand_over_to_main();

    void deliver(const QString& text, LineTag tag) {
        if (forks::in_child())
            write_line_in_child(text, tag);
        else
            channel->line(text, tag);
    }

    // Steps of the expression attempt: evaluate, print a value that is not None. Returns
    // false with the Python error set.
    bool expression_attempt(const QString& line, LineSource& source, PyObject* local) {
        py::object code = cache.expression_code(line, source);
        if (!code) return false;
        py::object globals = new_globals();
        if (!globals) return false;
        py::object value = steal(PyEval_EvalCode(code.ptr(), globals.ptr(), local));
        if (!value) return false;
        if (!value.is_none()) {
            std::optional<QString> shown = str_or_error(value.ptr());
            if (!shown) return false;
            deliver(*shown, LineTag::None);
            keep_shown_value(value.ptr());
        }
        return true;
    }

    bool statement_attempt(const QString& line, LineSource& source, PyObject* local) {
        py::object code = cache.statement_code(line, source);
        return code && run_code(code, local);
    }

    // The write-back of a line that succeeded: what it bound goes into the stored
    // variables. A failure here counts as the line's (a syntax error too retries as
    // statements, as before).
    bool store(PyObject* local) {
        line_namespace::settle(local);
        return line_namespace::store(local, vars.ptr());
    }

    // After a line's or a plugin's code ran: a failure becomes one error line with the
    // prefix (an exit request goes on as an ExitRequest). In a forked child the child ends
    // here, as python3 ends after its code: with the status of its exit request, 1 after an
    // error, else 0. Its lines went to the parent.
    void finish_code(bool ok, const QString& error_prefix) {
        flush_streams_after_line();
        if (!ok) {
            remember_last_error();
            QString message;
            try {
                message = take_error_message();
            } catch (const ExitRequest& request) {
                if (forks::in_child()) end_forked_child(request.status);
                throw;
            }
            deliver(error_prefix + message, LineTag::Error);
        }
        if (forks::in_child()) end_forked_child(ok ? 0 : 1);
    }
};

PythonNamespace::PythonNamespace(PythonOutput output) : impl_(std::make_unique<Impl>()) {
    start_python();
    impl_->channel->output = std::move(output);
    set_stream_channel(impl_->channel);
    add_namespace_release(impl_.get(), [impl = impl_.get()] { impl->hand_over_to_main(); });
}

PythonNamespace::~PythonNamespace() {
    remove_namespace_release(impl_.get());
    impl_->release();
}

void PythonNamespace::Impl::release() {
    release_stream_channel(channel.get());
    channel->close();
    released = true;
    if (!vars && !print) return;
    py::gil_scoped_acquire gil;
    cache.release();
    print = {};
    vars = {};
}

void PythonNamespace::Impl::hand_over_to_main() {
    release_stream_channel(channel.get());
    channel->close();
    if (!vars) return;
    py::gil_scoped_acquire gil;
    // The stored variables are what a script's globals are to python3: they go into the
    // main module, so that the interpreter's own end treats them as it treats those (after
    // the atexit handlers, in its order, cycles included).
    PyObject* main = PyImport_AddModule("__main__");  // borrowed
    PyObject* main_dict = main ? PyModule_GetDict(main) : nullptr;
    if (main_dict) {
        PyObject *key, *value;
        Py_ssize_t pos = 0;
        while (PyDict_Next(vars.ptr(), &pos, &key, &value)) {
            if (PyUnicode_Check(key) && PyUnicode_CompareWithASCIIString(key, "__builtins__") == 0) continue;
            if (PyDict_SetItem(main_dict, key, value) != 0) PyErr_Clear();
        }
    }
    PyErr_Clear();
    release();
}

void PythonNamespace::detach() {
    release_stream_channel(impl_->channel.get());
    impl_->channel->close();
}

void PythonNamespace::evaluate_line(const QString& line, const QString& error_prefix) {
    run_on_interpreter([&] {
        py::gil_scoped_acquire gil;
        if (!impl_->ready()) return;  // released: the run is ending
        // The per-line namespace: the stored values shared, `print` always the output
        // printer, reading through to the stored variables rather than copying them. Left
        // on every path once the error (and with it the traceback's frames) has gone, as a
        // plain copy if anything still holds it.
        struct Local {
            py::object ns;
            ~Local() { line_namespace::settle(ns.ptr()); }
        } local;
        bool ok = false;
        try {
            local.ns = steal(line_namespace::make(impl_->vars.ptr(), impl_->print.ptr()));
            if (local.ns) {
                LineSource source(line);
                ok = impl_->expression_attempt(line, source, local.ns.ptr()) && impl_->store(local.ns.ptr());
                if (!ok && PyErr_ExceptionMatches(PyExc_SyntaxError)) {
                    PyErr_Clear();
                    ok = impl_->statement_attempt(line, source, local.ns.ptr()) &&
                         impl_->store(local.ns.ptr());
                }
            }
        } catch (const std::bad_alloc&) {
            // Showing a value too large for memory fails like Python code that runs out.
            ok = false;
            PyErr_SetString(PyExc_MemoryError, "out of memory while showing the value");
        }
        impl_->finish_code(ok, error_prefix);
    });
}

void PythonNamespace::run_python_startup(const QString& error_prefix) {
    run_on_interpreter([&] {
        py::gil_scoped_acquire gil;
        if (!impl_->ready()) return;  // released: the run is ending
        py::object code = python_startup_code();
        if (!code && !PyErr_Occurred()) return;  // none named
        py::object local = code ? steal(PyDict_Copy(impl_->vars.ptr())) : py::object();
        const bool ok = local &&
                        PyDict_SetItem(local.ptr(), runtime().print_key.ptr(), impl_->print.ptr()) == 0 &&
                        run_code(code, local.ptr()) && PyDict_Update(impl_->vars.ptr(), local.ptr()) == 0;
        impl_->finish_code(ok, error_prefix);
    });
}

void PythonNamespace::run_plugin(const QString& code_text, const QStringList& args) {
    run_on_interpreter([&] {
        py::gil_scoped_acquire gil;
        if (!impl_->ready()) return;  // released: the run is ending
        bool ok = false;
        try {
            py::list arg_list;
            for (const QString& a : args) arg_list.append(to_py(a));
            py::dict local;
            local["args"] = arg_list;
            local["print"] = impl_->print;
            py::object source = to_py(code_text);
            py::object code = compile(source.ptr(), runtime().plugin_name, runtime().exec_mode);
            ok = code && run_code(code, local.ptr());
        } catch (py::error_already_set& e) {
            e.restore();
        }
        impl_->finish_code(ok, QStringLiteral("Plugin error: "));
    });
}

std::optional<QString> PythonNamespace::draw_random(const QString& low, const QString& high) {
    std::optional<QString> result;
    run_on_interpreter([&] {
        py::gil_scoped_acquire gil;
        auto fail = [] {
            take_error_message();  // an exit request still ends the program
        };
        try {
            // int() of decimal text, its limit on digits included: the limit is checked
            // before the conversion, whose cost grows with the square of the length, begins.
            // The drawn number is never longer than its bounds, so its text is within the
            // limit too.
            py::object lo_text = to_py(low);
            py::object hi_text = to_py(high);
            py::object lo = steal(PyLong_FromUnicodeObject(lo_text.ptr(), 10));
            if (!lo) return fail();
            py::object hi = steal(PyLong_FromUnicodeObject(hi_text.ptr(), 10));
            if (!hi) return fail();
            const int above = PyObject_RichCompareBool(lo.ptr(), hi.ptr(), Py_GT);
            if (above != 0) {
                if (above < 0) fail();
                return;
            }
            PyObject* source = random_source();
            py::object drawn = source
                                   ? steal(PyObject_CallMethod(source, "randint", "OO", lo.ptr(), hi.ptr()))
                                   : py::object();
            if (!drawn) return fail();
            result = str_or_error(drawn.ptr());
            if (!result) fail();
        } catch (py::error_already_set& e) {
            e.restore();
            fail();
        } catch (const std::bad_alloc&) {
            result.reset();
        }
    });
    return result;
}

void PythonNamespace::store_text(const QString& name, const QString& value) {
    py::gil_scoped_acquire gil;
    if (!impl_->ready()) return;
    py::object k = to_py(name);
    py::object v = to_py(value);
    if (PyDict_SetItem(impl_->vars.ptr(), k.ptr(), v.ptr()) != 0) throw py::error_already_set();
}

bool PythonNamespace::contains(const QString& name) const {
    if (!impl_->made) return false;  // nothing stored yet; the interpreter may be starting
    py::gil_scoped_acquire gil;
    if (!impl_->vars) return false;
    py::object k = to_py(name);
    return PyDict_Contains(impl_->vars.ptr(), k.ptr()) == 1;
}

namespace {

// The stored object of that name, borrowed; null, with no error set, when there is none.
// The caller holds the GIL.
PyObject* stored_object(const py::object& vars, const QString& name) {
    if (!vars) return nullptr;
    py::object k = to_py(name);
    PyObject* v = PyDict_GetItemWithError(vars.ptr(), k.ptr());
    if (!v) PyErr_Clear();
    return v;
}

}  // namespace

std::optional<QString> PythonNamespace::str_of(const QString& name) const {
    if (!impl_->made) return std::nullopt;
    py::gil_scoped_acquire gil;
    PyObject* v = stored_object(impl_->vars, name);
    if (!v) return std::nullopt;
    auto s = str_or_error(v);
    PyErr_Clear();
    return s;
}

std::optional<QString> PythonNamespace::repr_of(const QString& name) const {
    if (!impl_->made) return std::nullopt;
    py::gil_scoped_acquire gil;
    PyObject* v = stored_object(impl_->vars, name);
    if (!v) return std::nullopt;
    py::object r = steal(PyObject_Repr(v));
    if (!r) {
        PyErr_Clear();
        return std::nullopt;
    }
    return to_qstring(r.ptr());
}

qsizetype PythonNamespace::size() const {
    if (!impl_->made) return 0;
    py::gil_scoped_acquire gil;
    return impl_->vars ? PyDict_Size(impl_->vars.ptr()) : 0;
}

void* PythonLookup::stored(const PythonNamespace& ns) {
    return ns.impl_->vars.ptr();
}

}  // namespace corvane
