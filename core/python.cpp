#include "core/python.h"

#include "core/python_checkpoint.h"

#include <pybind11/embed.h>

#include <QHash>

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace corvane {

namespace {

// ---- text conversion -------------------------------------------------------------------

QString to_qstring(PyObject* str) {
    const Py_ssize_t n = PyUnicode_GET_LENGTH(str);
    switch (PyUnicode_KIND(str)) {
        case PyUnicode_1BYTE_KIND:
            return QString::fromLatin1(reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(str)), n);
        case PyUnicode_2BYTE_KIND:
            return QString(reinterpret_cast<const QChar*>(PyUnicode_2BYTE_DATA(str)), n);
        default:
            return QString::fromUcs4(reinterpret_cast<const char32_t*>(PyUnicode_4BYTE_DATA(str)), n);
    }
}

py::object to_py(const QString& text) {
    int byteorder = -1;  // QString holds UTF-16 in host (little-endian) order
    PyObject* s = PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2,
                                        "surrogatepass", &byteorder);
    if (!s) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(s);
}

// The same, null with the Python error set on failure.
PyObject* to_py_or_null(const QString& text) {
    int byteorder = -1;
    return PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2,
                                 "surrogatepass", &byteorder);
}

// str(obj); on failure the Python error stays set and nullopt comes back.
std::optional<QString> str_or_error(PyObject* obj) {
    PyObject* s = PyObject_Str(obj);
    if (!s) return std::nullopt;
    QString out = to_qstring(s);
    Py_DECREF(s);
    return out;
}

// ---- errors and exit requests ----------------------------------------------------------

void flush_python_streams() {
    for (const char* name : {"stdout", "stderr"}) {
        PyObject* stream = PySys_GetObject(name);  // borrowed
        if (stream && stream != Py_None) {
            PyObject* r = PyObject_CallMethod(stream, "flush", nullptr);
            Py_XDECREF(r);
        }
        PyErr_Clear();
    }
}

// Mirrors the interpreter's own handling of an uncaught SystemExit.
int system_exit_status(PyObject* exc) {
    py::object code = py::reinterpret_borrow<py::object>(exc);
    if (PyObject_HasAttrString(exc, "code")) {
        PyObject* c = PyObject_GetAttrString(exc, "code");
        if (c) code = py::reinterpret_steal<py::object>(c);
        PyErr_Clear();
    }
    if (code.is_none()) return 0;
    if (PyLong_Check(code.ptr())) {
        const long v = PyLong_AsLong(code.ptr());
        if (v == -1 && PyErr_Occurred()) {
            PyErr_Clear();
            return -1;
        }
        return static_cast<int>(v);
    }
    PyObject* err = PySys_GetObject("stderr");
    if (err && err != Py_None) {
        if (PyFile_WriteObject(code.ptr(), err, Py_PRINT_RAW) == 0) PyFile_WriteString("\n", err);
        PyErr_Clear();
    } else {
        PyObject_Print(code.ptr(), stderr, Py_PRINT_RAW);
        std::fputc('\n', stderr);
    }
    return 1;
}

// Called with a Python error set. An ordinary error becomes the message text; anything
// outside the Exception family is turned into an ExitRequest.
QString take_error_message() {
    // A failure that left no Python error behind is still only an ordinary failure.
    if (!PyErr_Occurred()) return QStringLiteral("unknown error");
    if (!PyErr_ExceptionMatches(PyExc_Exception)) {
        int status = 1;
        if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
            PyObject *type, *value, *tb;
            PyErr_Fetch(&type, &value, &tb);
            PyErr_NormalizeException(&type, &value, &tb);
            status = system_exit_status(value);
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(tb);
        } else {
            // Same exit the interpreter takes for an interrupt it was not told to handle.
            status = PyErr_ExceptionMatches(PyExc_KeyboardInterrupt) ? 130 : 1;
            PyErr_Print();
        }
        PyErr_Clear();
        flush_python_streams();
        throw ExitRequest{status};
    }
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    std::optional<QString> message = value ? str_or_error(value) : std::nullopt;
    if (!message) {
        // A message that cannot even be produced must not escape either; an exit request
        // raised from inside __str__ still counts as one.
        if (PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_Exception)) {
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(tb);
            return take_error_message();
        }
        PyErr_Clear();
        message = QStringLiteral("<exception str() failed>");
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    return *message;
}

// ---- the interpreter -------------------------------------------------------------------

struct Runtime {
    PyObject* compile = nullptr;  // builtins.compile
    PyObject* builtins_dict = nullptr;
    PyObject* console_name = nullptr;  // "<console>"
    PyObject* plugin_name = nullptr;   // "<plugin>"
    PyObject* eval_mode = nullptr;
    PyObject* exec_mode = nullptr;
    PyObject* rng = nullptr;  // random.Random(), seeded by the OS
};

Runtime* runtime = nullptr;
PyThreadState* main_thread_state = nullptr;

PyObject* checked(PyObject* p) {
    if (!p) throw py::error_already_set();
    return p;
}

void start_interpreter() {
    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    // Ctrl+C in the terminal keeps its usual effect: Python's SIGINT handler would only
    // raise KeyboardInterrupt somewhere in the next line run.
    config.install_signal_handlers = 0;
    config.parse_argv = 0;
    // The console reads no environment variables; PYTHONPATH and friends included.
    config.use_environment = 0;
    const char* argv[] = {"corvane"};
    py::initialize_interpreter(&config, 1, argv, false);

    auto* rt = new Runtime;
    PyObject* builtins = checked(PyImport_ImportModule("builtins"));
    rt->compile = checked(PyObject_GetAttrString(builtins, "compile"));
    rt->builtins_dict = PyModule_GetDict(builtins);
    Py_INCREF(rt->builtins_dict);
    Py_DECREF(builtins);
    rt->console_name = PyUnicode_InternFromString("<console>");
    rt->plugin_name = PyUnicode_InternFromString("<plugin>");
    rt->eval_mode = PyUnicode_InternFromString("eval");
    rt->exec_mode = PyUnicode_InternFromString("exec");
    PyObject* random = checked(PyImport_ImportModule("random"));
    rt->rng = checked(PyObject_CallMethod(random, "Random", nullptr));
    Py_DECREF(random);
    runtime = rt;
    // What a stand-alone interpreter does besides its SIGINT handler: writing to a closed pipe
    // or past the file size limit is an OSError of the code that did it, not the end of the
    // program. Child processes that Python starts get the default actions back.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    install_checkpoint_handler();
    // From here on the lock is taken only while Python runs; the thread state is kept for
    // the finalisation at the end of the run.
    main_thread_state = PyEval_SaveThread();
}

PyObject* new_globals() {
    PyObject* g = PyDict_New();
    if (g) PyDict_SetItemString(g, "__builtins__", runtime->builtins_dict);
    return g;
}

PyObject* compile(PyObject* source, PyObject* filename, PyObject* mode) {
    return PyObject_CallFunctionObjArgs(runtime->compile, source, filename, mode, nullptr);
}

// ---- the `print` callable --------------------------------------------------------------

struct PrintChannel {
    std::mutex mutex;
    DeliverLine deliver;
};

// Each console's `print` is a built-in function of a small module of its own, whose state
// holds the channel; Python then shows it as <built-in function print>.
struct PrinterState {
    std::shared_ptr<PrintChannel>* channel;
};

void free_printer(void* module) {
    auto* state = static_cast<PrinterState*>(PyModule_GetState(static_cast<PyObject*>(module)));
    if (state) {
        delete state->channel;
        state->channel = nullptr;
    }
}

PyObject* print_impl(PyObject* self, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"text", "type", nullptr};
    PyObject* text = nullptr;
    PyObject* type = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O:print", const_cast<char**>(keywords), &text, &type))
        return nullptr;
    // Called from Python frames: no C++ exception may leave here, so running out of memory
    // while the text is converted or handed on becomes the MemoryError of the calling code.
    try {
        std::optional<QString> shown = str_or_error(text);
        if (!shown) return nullptr;
        QString kind = QStringLiteral("normal");
        if (type && PyUnicode_Check(type)) kind = to_qstring(type);
        auto* state = static_cast<PrinterState*>(PyModule_GetState(self));
        if (state && state->channel) {
            PrintChannel& channel = **state->channel;
            std::lock_guard lock(channel.mutex);
            if (channel.deliver) channel.deliver(*shown, kind);
        }
    } catch (const std::bad_alloc&) {
        PyErr_SetString(PyExc_MemoryError, "out of memory while printing");
        return nullptr;
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        return nullptr;
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "print failed");
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyMethodDef print_def = {"print", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(print_impl)),
                         METH_VARARGS | METH_KEYWORDS,
                         "print(text, type='normal')\n\nWrites text as one line of the output view."};

PyModuleDef printer_module_def = {PyModuleDef_HEAD_INIT,
                                  "corvane_output",
                                  nullptr,
                                  sizeof(PrinterState),
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  free_printer};

// A small cache of compiled lines: typed and scripted lines repeat a lot, and compiling is
// most of the cost of a short line. What a text compiles to depends only on the text and
// the warning filters, which the cache watches, so it is invisible.
struct CompiledLine {
    PyObject* expression = nullptr;  // null: the line is no expression
    PyObject* statements = nullptr;  // null: not compiled yet
};
constexpr qsizetype max_cached_line = 2000;
constexpr qsizetype max_cached_lines = 1024;

}  // namespace

bool python_started = false;

namespace {

// What has to happen before the interpreter winds down, in order of registration: the
// owners' own steps first (closing windows), then every namespace hands over its objects.
struct EndingStep {
    const void* owner;
    std::function<void()> step;
};
std::mutex ending_mutex;
std::vector<EndingStep> ending_hooks;
std::vector<EndingStep> namespace_releases;

void run_steps(const std::vector<EndingStep>& steps) {
    for (const EndingStep& s : steps) {
        try {
            s.step();
        } catch (...) {
            // The run is ending either way; a step that fails must not stop the others.
        }
    }
}

std::vector<EndingStep> take_steps(std::vector<EndingStep>& steps) {
    std::lock_guard lock(ending_mutex);
    return std::exchange(steps, {});
}

void remove_step(std::vector<EndingStep>& steps, const void* owner) {
    std::lock_guard lock(ending_mutex);
    std::erase_if(steps, [owner](const EndingStep& s) { return s.owner == owner; });
}

// Finalises as a stand-alone interpreter does at its end: waits for non-daemon threads,
// runs the atexit handlers, collects cycles and clears modules, so that every file object
// is flushed and closed. Called on the thread that started the interpreter.
void finalize_interpreter() {
    if (!python_started || !main_thread_state) return;
    stop_checkpoints();
    if (!PyGILState_Check()) PyEval_RestoreThread(main_thread_state);
    Py_FinalizeEx();
}

}  // namespace

void add_ending_hook(const void* owner, std::function<void()> hook) {
    std::lock_guard lock(ending_mutex);
    ending_hooks.push_back({owner, std::move(hook)});
}

void remove_ending_hook(const void* owner) {
    remove_step(ending_hooks, owner);
}

[[noreturn]] void end_process(int status) {
    static bool ending = false;
    if (ending) {
        // Asked again from inside the ending itself: the first request stands.
        std::fflush(nullptr);
        ::_exit(status);
    }
    ending = true;
    run_steps(take_steps(ending_hooks));
    run_steps(take_steps(namespace_releases));
    finalize_interpreter();
    std::fflush(nullptr);
    ::_exit(status);
}

void ensure_python() {
    static std::once_flag once;
    std::call_once(once, [] {
        start_interpreter();
        python_started = true;
    });
}

struct PythonNamespace::Impl {
    PyObject* vars = nullptr;
    PyObject* print = nullptr;
    std::shared_ptr<PrintChannel> channel = std::make_shared<PrintChannel>();
    QHash<QString, CompiledLine> cache;
    // The warning filters the cached code was compiled under: a filter that turns a
    // syntax warning into an error changes what a line compiles to.
    PyObject* filters_list = nullptr;
    PyObject* filters_seen = nullptr;

    // Lets go of every Python object and closes the channel; safe to repeat.
    void release();
    // At the end of the run: the same, after the stored variables have moved into the main
    // module.
    void hand_over_to_main();

    void deliver(const QString& text, const QString& kind) {
        std::lock_guard lock(channel->mutex);
        if (channel->deliver) channel->deliver(text, kind);
    }

    void clear_cache() {
        for (auto& c : cache) {
            Py_XDECREF(c.expression);
            Py_XDECREF(c.statements);
        }
        cache.clear();
    }

    static PyObject* current_warning_filters() {
        PyObject* modules = PyImport_GetModuleDict();
        for (const char* name : {"warnings", "_warnings"}) {
            PyObject* module = PyDict_GetItemString(modules, name);  // borrowed
            if (!module) continue;
            PyObject* filters = PyObject_GetAttrString(module, "filters");
            if (filters && PyList_Check(filters)) return filters;
            Py_XDECREF(filters);
            PyErr_Clear();
        }
        return nullptr;
    }

    // Drops the cache when the warning filters differ from those it was filled under.
    void check_warning_filters() {
        PyObject* filters = current_warning_filters();
        bool same = filters == filters_list && filters_seen;
        if (same) {
            const int eq = PyObject_RichCompareBool(filters, filters_seen, Py_EQ);
            if (eq < 0) PyErr_Clear();
            same = eq == 1;
        }
        if (same) {
            Py_XDECREF(filters);
            return;
        }
        clear_cache();
        Py_XDECREF(filters_list);
        Py_XDECREF(filters_seen);
        filters_list = filters;  // keeps the reference
        filters_seen = filters ? PyList_GetSlice(filters, 0, PyList_GET_SIZE(filters)) : nullptr;
        if (!filters_seen) PyErr_Clear();
    }

    CompiledLine* cached(const QString& line) {
        if (line.size() > max_cached_line) return nullptr;
        check_warning_filters();
        auto it = cache.find(line);
        if (it != cache.end()) return &*it;
        if (cache.size() >= max_cached_lines) clear_cache();
        return nullptr;
    }

    // Returns a new reference to the expression code, or null with an error set.
    PyObject* expression_code(const QString& line, PyObject* source, CompiledLine* entry,
                              bool* no_expression) {
        *no_expression = false;
        if (entry) {
            if (!entry->expression) {
                *no_expression = true;
                return nullptr;
            }
            Py_INCREF(entry->expression);
            return entry->expression;
        }
        PyObject* code = compile(source, runtime->console_name, runtime->eval_mode);
        if (line.size() <= max_cached_line) {
            if (code || PyErr_ExceptionMatches(PyExc_SyntaxError)) {
                CompiledLine fresh;
                fresh.expression = code;
                Py_XINCREF(code);
                cache.insert(line, fresh);
            }
        }
        return code;
    }

    PyObject* statement_code(const QString& line, PyObject* source) {
        CompiledLine* entry = line.size() <= max_cached_line ? &cache[line] : nullptr;
        if (entry && entry->statements) {
            Py_INCREF(entry->statements);
            return entry->statements;
        }
        PyObject* code = compile(source, runtime->console_name, runtime->exec_mode);
        if (entry && code) {
            Py_INCREF(code);
            entry->statements = code;
        }
        return code;
    }

    // Steps of the expression attempt: evaluate, print a value that is not None, write
    // back. Returns false with the Python error set.
    bool expression_attempt(const QString& line, PyObject* source, PyObject* local) {
        bool no_expression = false;
        PyObject* code = expression_code(line, source, cached(line), &no_expression);
        if (!code) {
            if (no_expression) PyErr_SetNone(PyExc_SyntaxError);
            return false;
        }
        PyObject* globals = new_globals();
        PyObject* value = globals ? PyEval_EvalCode(code, globals, local) : nullptr;
        Py_DECREF(code);
        Py_XDECREF(globals);
        if (!value) return false;
        if (value != Py_None) {
            std::optional<QString> shown = str_or_error(value);
            Py_DECREF(value);
            if (!shown) return false;
            deliver(*shown, QStringLiteral("normal"));
        } else {
            Py_DECREF(value);
        }
        return PyDict_Update(vars, local) == 0;
    }

    bool statement_attempt(const QString& line, PyObject* source, PyObject* local) {
        PyObject* code = statement_code(line, source);
        if (!code) return false;
        PyObject* globals = new_globals();
        PyObject* result = globals ? PyEval_EvalCode(code, globals, local) : nullptr;
        Py_DECREF(code);
        Py_XDECREF(globals);
        if (!result) return false;
        Py_DECREF(result);
        return PyDict_Update(vars, local) == 0;
    }
};

PythonNamespace::PythonNamespace(DeliverLine deliver) : impl_(std::make_unique<Impl>()) {
    ensure_python();
    impl_->channel->deliver = std::move(deliver);
    {
        py::gil_scoped_acquire gil;
        impl_->vars = checked(PyDict_New());
        PyObject* module = checked(PyModule_Create(&printer_module_def));
        auto* state = static_cast<PrinterState*>(PyModule_GetState(module));
        state->channel = new std::shared_ptr<PrintChannel>(impl_->channel);
        impl_->print = PyCFunction_NewEx(&print_def, module, nullptr);
        Py_DECREF(module);
        checked(impl_->print);
    }
    std::lock_guard lock(ending_mutex);
    namespace_releases.push_back({impl_.get(), [impl = impl_.get()] { impl->hand_over_to_main(); }});
}

PythonNamespace::~PythonNamespace() {
    remove_step(namespace_releases, impl_.get());
    impl_->release();
}

void PythonNamespace::Impl::release() {
    {
        std::lock_guard lock(channel->mutex);
        channel->deliver = nullptr;
    }
    if (!vars && !print && cache.isEmpty() && !filters_list && !filters_seen) return;
    py::gil_scoped_acquire gil;
    clear_cache();
    Py_CLEAR(filters_list);
    Py_CLEAR(filters_seen);
    Py_CLEAR(print);
    Py_CLEAR(vars);
}

void PythonNamespace::Impl::hand_over_to_main() {
    {
        std::lock_guard lock(channel->mutex);
        channel->deliver = nullptr;
    }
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
        while (PyDict_Next(vars, &pos, &key, &value)) {
            if (PyUnicode_Check(key) && PyUnicode_CompareWithASCIIString(key, "__builtins__") == 0) continue;
            if (PyDict_SetItem(main_dict, key, value) != 0) PyErr_Clear();
        }
    }
    PyErr_Clear();
    release();
}

void PythonNamespace::detach() {
    std::lock_guard lock(impl_->channel->mutex);
    impl_->channel->deliver = nullptr;
}

namespace {

// Owns one reference for the scope, whichever way it is left.
class OwnedRef {
public:
    explicit OwnedRef(PyObject* p) : p_(p) {}
    ~OwnedRef() { Py_XDECREF(p_); }
    OwnedRef(const OwnedRef&) = delete;
    OwnedRef& operator=(const OwnedRef&) = delete;
    PyObject* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    PyObject* p_;
};

}  // namespace

void PythonNamespace::evaluate_line(const QString& line, const QString& error_prefix) {
    py::gil_scoped_acquire gil;
    if (!impl_->vars) return;  // released: the run is ending
    MainThreadInPython running;
    bool ok = false;
    {
        // The per-line namespace: the stored values shared, `print` always the output
        // printer. Released when this block is left, on every path.
        OwnedRef local(PyDict_Copy(impl_->vars));
        if (local && PyDict_SetItemString(local.get(), "print", impl_->print) == 0) {
            OwnedRef source(to_py_or_null(line));
            try {
                if (source) {
                    ok = impl_->expression_attempt(line, source.get(), local.get());
                    if (!ok && PyErr_ExceptionMatches(PyExc_SyntaxError)) {
                        PyErr_Clear();
                        ok = impl_->statement_attempt(line, source.get(), local.get());
                    }
                }
            } catch (const std::bad_alloc&) {
                // Showing a value too large for memory fails like Python code that runs out.
                ok = false;
                PyErr_SetString(PyExc_MemoryError, "out of memory while showing the value");
            }
        }
    }
    if (!ok) {
        const QString message = take_error_message();
        impl_->deliver(error_prefix + message, QStringLiteral("error"));
    }
}

void PythonNamespace::run_plugin(const QString& code_text, const QStringList& args) {
    py::gil_scoped_acquire gil;
    if (!impl_->print) return;  // released: the run is ending
    MainThreadInPython running;
    bool ok = false;
    try {
        py::list arg_list;
        for (const QString& a : args) arg_list.append(to_py(a));
        py::dict local;
        local["args"] = arg_list;
        local["print"] = py::reinterpret_borrow<py::object>(impl_->print);
        py::object source = to_py(code_text);
        PyObject* code = compile(source.ptr(), runtime->plugin_name, runtime->exec_mode);
        if (code) {
            PyObject* globals = new_globals();
            PyObject* result = globals ? PyEval_EvalCode(code, globals, local.ptr()) : nullptr;
            Py_DECREF(code);
            Py_XDECREF(globals);
            ok = result != nullptr;
            Py_XDECREF(result);
        }
    } catch (py::error_already_set& e) {
        e.restore();
    }
    if (!ok) {
        const QString message = take_error_message();
        impl_->deliver(QStringLiteral("Plugin error: ") + message, QStringLiteral("error"));
    }
}

std::optional<QString> PythonNamespace::draw_random(const QString& low, const QString& high) {
    py::gil_scoped_acquire gil;
    auto fail = []() -> std::optional<QString> {
        take_error_message();  // an exit request still ends the program
        return std::nullopt;
    };
    try {
        // int() of decimal text, its limit on digits included: the limit is checked before
        // the conversion, whose cost grows with the square of the length, begins. The drawn
        // number is never longer than its bounds, so its text is within the limit too.
        py::object lo_text = to_py(low);
        py::object hi_text = to_py(high);
        py::object lo = py::reinterpret_steal<py::object>(PyLong_FromUnicodeObject(lo_text.ptr(), 10));
        if (!lo) return fail();
        py::object hi = py::reinterpret_steal<py::object>(PyLong_FromUnicodeObject(hi_text.ptr(), 10));
        if (!hi) return fail();
        const int above = PyObject_RichCompareBool(lo.ptr(), hi.ptr(), Py_GT);
        if (above != 0) {
            if (above < 0) return fail();
            return std::nullopt;
        }
        py::object drawn = py::reinterpret_steal<py::object>(
            PyObject_CallMethod(runtime->rng, "randint", "OO", lo.ptr(), hi.ptr()));
        if (!drawn) return fail();
        std::optional<QString> text = str_or_error(drawn.ptr());
        if (!text) return fail();
        return text;
    } catch (py::error_already_set& e) {
        e.restore();
        return fail();
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

void PythonNamespace::store_text(const QString& name, const QString& value) {
    py::gil_scoped_acquire gil;
    if (!impl_->vars) return;
    py::object k = to_py(name);
    py::object v = to_py(value);
    if (PyDict_SetItem(impl_->vars, k.ptr(), v.ptr()) != 0) throw py::error_already_set();
}

bool PythonNamespace::contains(const QString& name) const {
    py::gil_scoped_acquire gil;
    if (!impl_->vars) return false;
    py::object k = to_py(name);
    return PyDict_Contains(impl_->vars, k.ptr()) == 1;
}

namespace {

// The stored object of that name, borrowed; null, with no error set, when there is none.
// The caller holds the GIL.
PyObject* stored_object(PyObject* vars, const QString& name) {
    if (!vars) return nullptr;
    py::object k = to_py(name);
    PyObject* v = PyDict_GetItemWithError(vars, k.ptr());
    if (!v) PyErr_Clear();
    return v;
}

}  // namespace

std::optional<QString> PythonNamespace::str_of(const QString& name) const {
    py::gil_scoped_acquire gil;
    PyObject* v = stored_object(impl_->vars, name);
    if (!v) return std::nullopt;
    auto s = str_or_error(v);
    PyErr_Clear();
    return s;
}

std::optional<QString> PythonNamespace::repr_of(const QString& name) const {
    py::gil_scoped_acquire gil;
    PyObject* v = stored_object(impl_->vars, name);
    if (!v) return std::nullopt;
    PyObject* r = PyObject_Repr(v);
    if (!r) {
        PyErr_Clear();
        return std::nullopt;
    }
    QString out = to_qstring(r);
    Py_DECREF(r);
    return out;
}

qsizetype PythonNamespace::size() const {
    py::gil_scoped_acquire gil;
    return impl_->vars ? PyDict_Size(impl_->vars) : 0;
}

}  // namespace corvane
