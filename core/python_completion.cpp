#include "core/python_completion.h"

#include "core/completer_source.h"
#include "core/python_runtime.h"
#include "core/python_text.h"

namespace corvane {

namespace {

py::object steal(PyObject* p) {
    return py::reinterpret_steal<py::object>(p);
}

// The completer module, made once from its source; not in sys.modules, so that no line
// sees it. Never destroyed: the interpreter outlives every static.
PyObject* completer() {
    static PyObject* module = nullptr;
    if (module) return module;
    py::object made = steal(PyModule_New("corvane_completer"));
    if (!made) return nullptr;
    PyObject* dict = PyModule_GetDict(made.ptr());  // borrowed
    if (PyDict_SetItemString(dict, "__builtins__", runtime().builtins_dict.ptr()) != 0) return nullptr;
    py::object code = steal(Py_CompileString(completer_source, "<corvane completer>", Py_file_input));
    if (!code) return nullptr;
    py::object done = steal(PyEval_EvalCode(code.ptr(), dict, dict));
    if (!done) return nullptr;
    module = made.release().ptr();
    return module;
}

// Calls a function of the completer; null with the error set on failure.
py::object call(const char* function, std::initializer_list<PyObject*> args) {
    PyObject* module = completer();
    if (!module) return {};
    py::object f = steal(PyObject_GetAttrString(module, function));
    if (!f) return {};
    py::object tuple = steal(PyTuple_New(static_cast<Py_ssize_t>(args.size())));
    if (!tuple) return {};
    Py_ssize_t i = 0;
    for (PyObject* a : args) {
        Py_INCREF(a);
        PyTuple_SET_ITEM(tuple.ptr(), i++, a);
    }
    return steal(PyObject_Call(f.ptr(), tuple.ptr(), nullptr));
}

// Nothing is offered for an ordinary failure; an exit request goes on.
void fail() {
    if (PyErr_Occurred()) take_error_message();
}

QStringList texts_of(PyObject* list) {
    QStringList out;
    if (!list || !PyList_Check(list)) return out;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
        PyObject* item = PyList_GET_ITEM(list, i);
        if (PyUnicode_Check(item)) out << to_qstring(item);
    }
    return out;
}

// Python counts characters by code points, Qt in UTF-16 units.
qsizetype utf16_index(const QString& text, Py_ssize_t code_points) {
    if (code_points < 0) return -1;
    qsizetype i = 0;
    for (Py_ssize_t n = 0; n < code_points && i < text.size(); ++n)
        i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
    return i;
}

PyObject* stored_or_empty(const PythonNamespace& ns, py::object& keep) {
    if (auto* vars = static_cast<PyObject*>(PythonLookup::stored(ns))) return vars;
    keep = steal(PyDict_New());
    return keep.ptr();
}

// Asks the completer, with the stored variables (or none) after `first`, and reads its
// answer; nothing when the call fails or the answer cannot be read (an ordinary error is
// dropped, an exit request goes on).
template <typename Result, typename Read>
Result ask(const char* function, const PythonNamespace* ns, const QString& first, Read&& read) {
    try {
        py::object keep;
        PyObject* vars = ns ? stored_or_empty(*ns, keep) : nullptr;
        py::object source = to_py(first);
        py::object found;
        if (!ns)
            found = call(function, {source.ptr()});
        else if (vars)
            found = call(function, {source.ptr(), vars});
        if (found) {
            Result result = read(found.ptr());
            if (!PyErr_Occurred()) return result;
        }
    } catch (py::error_already_set& e) {
        e.restore();
    }
    fail();
    return {};
}

}  // namespace

Completion complete_python(const PythonNamespace& ns, const QString& text) {
    py::gil_scoped_acquire gil;
    return ask<Completion>("complete", &ns, text, [&](PyObject* found) {
        Completion result;
        if (!PyTuple_Check(found) || PyTuple_GET_SIZE(found) != 2) return result;
        result.start = utf16_index(text, PyLong_AsSsize_t(PyTuple_GET_ITEM(found, 0)));
        result.candidates = texts_of(PyTuple_GET_ITEM(found, 1));
        return result;
    });
}

QStringList python_names(const PythonNamespace& ns, const QString& word) {
    py::gil_scoped_acquire gil;
    return ask<QStringList>("python_names", &ns, word, texts_of);
}

QStringList python_paths(const QString& word) {
    py::gil_scoped_acquire gil;
    return ask<QStringList>("paths", nullptr, word, texts_of);
}

std::optional<CallTip> python_call_tip(const PythonNamespace& ns, const QString& text) {
    py::gil_scoped_acquire gil;
    return ask<std::optional<CallTip>>("call_tip", &ns, text, [&](PyObject* t) -> std::optional<CallTip> {
        if (!PyTuple_Check(t) || PyTuple_GET_SIZE(t) != 5) return std::nullopt;
        if (!PyUnicode_Check(PyTuple_GET_ITEM(t, 0)) || !PyUnicode_Check(PyTuple_GET_ITEM(t, 1)))
            return std::nullopt;
        CallTip tip;
        tip.signature = to_qstring(PyTuple_GET_ITEM(t, 0));
        tip.doc = to_qstring(PyTuple_GET_ITEM(t, 1));
        tip.argument_start = utf16_index(tip.signature, PyLong_AsSsize_t(PyTuple_GET_ITEM(t, 2)));
        tip.argument_end = utf16_index(tip.signature, PyLong_AsSsize_t(PyTuple_GET_ITEM(t, 3)));
        tip.open_bracket = utf16_index(text, PyLong_AsSsize_t(PyTuple_GET_ITEM(t, 4)));
        return tip;
    });
}

}  // namespace corvane
