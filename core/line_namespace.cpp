// A line's namespace that reads through to the stored variables (see line_namespace.h).
#include "core/line_namespace.h"

#include <iterator>

namespace corvane::line_namespace {

namespace {

struct Namespace {
    PyDictObject dict;  // the names the line bound, or the whole namespace once made whole
    PyObject* stored;   // the stored variables read through; null once whole
    PyObject* deleted;  // a set: stored names the line deleted (whether bound again or not)
};

Namespace* as_ns(PyObject* self) {
    return reinterpret_cast<Namespace*>(self);
}

// Filled in by ready(); a static type, made once for the process.
PyTypeObject namespace_type{};

PyObject* key_error(PyObject* key) {
    // Wrapped as dict does it, so that a tuple key stays one argument.
    PyObject* args = PyTuple_Pack(1, key);
    if (args) {
        PyErr_SetObject(PyExc_KeyError, args);
        Py_DECREF(args);
    }
    return nullptr;
}

// 1 when `key` is a stored name the line deleted, 0 when not, -1 on error.
int was_deleted(Namespace* ns, PyObject* key) {
    return ns->deleted ? PySet_Contains(ns->deleted, key) : 0;
}

// The value of `key` as the line sees it, borrowed; null with no error set when the line
// has no such name, null with an error set on failure.
PyObject* lookup(PyObject* self, PyObject* key) {
    Namespace* ns = as_ns(self);
    PyObject* value = PyDict_GetItemWithError(self, key);
    if (value || PyErr_Occurred() || !ns->stored) return value;
    const int deleted = was_deleted(ns, key);
    if (deleted != 0) return nullptr;  // gone for this line, or an error
    return PyDict_GetItemWithError(ns->stored, key);
}

// Makes the namespace whole: the copy of the stored variables it stands for, in the order
// that copy would have (stored names in their places unless the line deleted them, then
// the names the line added, in the order it last bound them). 0, or -1 with the error set.
int make_whole(PyObject* self) {
    Namespace* ns = as_ns(self);
    if (!ns->stored) return 0;
    PyObject* whole = PyDict_New();
    if (!whole) return -1;
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(ns->stored, &pos, &key, &value)) {
        const int deleted = was_deleted(ns, key);
        if (deleted < 0) goto fail;
        if (deleted) continue;
        PyObject* bound = PyDict_GetItemWithError(self, key);
        if (!bound && PyErr_Occurred()) goto fail;
        if (PyDict_SetItem(whole, key, bound ? bound : value) < 0) goto fail;
    }
    pos = 0;
    while (PyDict_Next(self, &pos, &key, &value)) {
        int elsewhere = PyDict_Contains(ns->stored, key);
        if (elsewhere < 0) goto fail;
        if (elsewhere) {
            const int deleted = was_deleted(ns, key);
            if (deleted < 0) goto fail;
            if (!deleted) continue;  // in its stored place above
        }
        if (PyDict_SetItem(whole, key, value) < 0) goto fail;
    }
    {
        // The old entries are let go of only once the namespace is whole and plain, so that
        // whatever their release runs sees a consistent namespace.
        // (Copied entry by entry: dict's own copy would ask this type for its keys.)
        PyObject* bound = PyDict_New();
        if (!bound) goto fail;
        pos = 0;
        while (PyDict_Next(self, &pos, &key, &value))
            if (PyDict_SetItem(bound, key, value) < 0) {
                Py_DECREF(bound);
                goto fail;
            }
        PyDict_Clear(self);
        if (PyDict_Update(self, whole) < 0) {
            PyDict_Update(self, bound);  // back as it was, as far as memory allows
            Py_DECREF(bound);
            goto fail;
        }
        PyObject* stored = ns->stored;
        PyObject* deleted = ns->deleted;
        ns->stored = nullptr;
        ns->deleted = nullptr;
        Py_DECREF(whole);
        Py_DECREF(bound);
        Py_DECREF(stored);
        Py_XDECREF(deleted);
        return 0;
    }
fail:
    Py_DECREF(whole);
    return -1;
}

// ---- the slots: single names read through, everything else on the whole namespace ------

PyObject* ns_subscript(PyObject* self, PyObject* key) {
    if (!as_ns(self)->stored) return PyDict_Type.tp_as_mapping->mp_subscript(self, key);
    PyObject* value = lookup(self, key);
    if (value) return Py_NewRef(value);
    return PyErr_Occurred() ? nullptr : key_error(key);
}

int ns_assign(PyObject* self, PyObject* key, PyObject* value) {
    Namespace* ns = as_ns(self);
    if (!ns->stored) return PyDict_Type.tp_as_mapping->mp_ass_subscript(self, key, value);
    if (value) return PyDict_SetItem(self, key, value);
    // del: the name goes for the rest of the line; a stored one keeps its stored entry.
    const int bound = PyDict_Contains(self, key);
    if (bound < 0) return -1;
    const int stored = PyDict_Contains(ns->stored, key);
    if (stored < 0) return -1;
    const int deleted = stored ? was_deleted(ns, key) : 0;
    if (deleted < 0) return -1;
    if (!bound && (!stored || deleted)) {
        key_error(key);
        return -1;
    }
    if (stored && !deleted) {
        if (!ns->deleted && !(ns->deleted = PySet_New(nullptr))) return -1;
        if (PySet_Add(ns->deleted, key) < 0) return -1;
    }
    return bound ? PyDict_DelItem(self, key) : 0;
}

int ns_contains(PyObject* self, PyObject* key) {
    if (!as_ns(self)->stored) return PyDict_Type.tp_as_sequence->sq_contains(self, key);
    if (lookup(self, key)) return 1;
    return PyErr_Occurred() ? -1 : 0;
}

Py_ssize_t ns_length(PyObject* self) {
    if (make_whole(self) < 0) return -1;
    return PyDict_Type.tp_as_mapping->mp_length(self);
}

PyObject* ns_iter(PyObject* self) {
    if (make_whole(self) < 0) return nullptr;
    return PyDict_Type.tp_iter(self);
}

PyObject* ns_repr(PyObject* self) {
    if (make_whole(self) < 0) return nullptr;
    return PyDict_Type.tp_repr(self);
}

int whole_if_ours(PyObject* object) {
    return PyObject_TypeCheck(object, &namespace_type) ? make_whole(object) : 0;
}

PyObject* ns_compare(PyObject* self, PyObject* other, int op) {
    if (whole_if_ours(self) < 0 || whole_if_ours(other) < 0) return nullptr;
    return PyDict_Type.tp_richcompare(self, other, op);
}

PyObject* ns_or(PyObject* left, PyObject* right) {
    if (whole_if_ours(left) < 0 || whole_if_ours(right) < 0) return nullptr;
    return PyDict_Type.tp_as_number->nb_or(left, right);
}

PyObject* ns_inplace_or(PyObject* self, PyObject* other) {
    if (whole_if_ours(self) < 0 || whole_if_ours(other) < 0) return nullptr;
    return PyDict_Type.tp_as_number->nb_inplace_or(self, other);
}

// get() is a single name too: `locals().get('x')` costs what `x` costs.
PyObject* ns_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs < 1 || nargs > 2) {
        PyErr_Format(PyExc_TypeError, "get expected 1 or 2 arguments, got %zd", nargs);
        return nullptr;
    }
    PyObject* value = lookup(self, args[0]);
    if (value) return Py_NewRef(value);
    if (PyErr_Occurred()) return nullptr;
    return Py_NewRef(nargs > 1 ? args[1] : Py_None);
}

// The other methods of dict, each on the whole namespace.
enum Method {
    Keys,
    Items,
    Values,
    SetDefault,
    Pop,
    PopItem,
    Copy,
    Clear,
    Update,
    Reversed,
    SizeOf,
    MethodCount
};
PyObject* dict_methods[MethodCount];
PyObject* print_key;

template <int M>
PyObject* forward(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    if (make_whole(self) < 0) return nullptr;
    const Py_ssize_t total = nargs + (kwnames ? PyTuple_GET_SIZE(kwnames) : 0);
    PyObject* small[8];
    PyObject** all = total + 1 <= Py_ssize_t(std::size(small)) ? small : PyMem_New(PyObject*, total + 1);
    if (!all) return PyErr_NoMemory();
    all[0] = self;
    for (Py_ssize_t i = 0; i < total; ++i) all[i + 1] = args[i];
    PyObject* result = PyObject_Vectorcall(dict_methods[M], all, nargs + 1, kwnames);
    if (all != small) PyMem_Free(all);
    return result;
}

template <int M>
PyMethodDef method_def(const char* doc) {
    return {nullptr, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(forward<M>)),
            METH_FASTCALL | METH_KEYWORDS, doc};
}

PyMethodDef methods[] = {
    method_def<Keys>(nullptr),
    method_def<Items>(nullptr),
    method_def<Values>(nullptr),
    method_def<SetDefault>(nullptr),
    method_def<Pop>(nullptr),
    method_def<PopItem>(nullptr),
    method_def<Copy>(nullptr),
    method_def<Clear>(nullptr),
    method_def<Update>(nullptr),
    method_def<Reversed>(nullptr),
    method_def<SizeOf>(nullptr),
    {"get", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ns_get)), METH_FASTCALL, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

int ns_traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(as_ns(self)->stored);
    Py_VISIT(as_ns(self)->deleted);
    return PyDict_Type.tp_traverse(self, visit, arg);
}

int ns_clear(PyObject* self) {
    Py_CLEAR(as_ns(self)->stored);
    Py_CLEAR(as_ns(self)->deleted);
    return PyDict_Type.tp_clear(self);
}

void ns_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    Py_CLEAR(as_ns(self)->stored);
    Py_CLEAR(as_ns(self)->deleted);
    PyDict_Type.tp_dealloc(self);
}

PyMappingMethods mapping = {ns_length, ns_subscript, ns_assign};
PySequenceMethods sequence = {};
PyNumberMethods number = {};

bool ready() {
    if (namespace_type.tp_flags & Py_TPFLAGS_READY) return true;
    static const char* const keys_in_order[MethodCount] = {
        "keys", "items", "values", "setdefault",   "pop",       "popitem",
        "copy", "clear", "update", "__reversed__", "__sizeof__"};
    for (int m = 0; m < MethodCount; ++m) {
        methods[m].ml_name = keys_in_order[m];
        dict_methods[m] = PyObject_GetAttrString(reinterpret_cast<PyObject*>(&PyDict_Type), keys_in_order[m]);
        if (!dict_methods[m]) return false;
    }
    print_key = PyUnicode_InternFromString("print");
    if (!print_key) return false;
    Py_SET_REFCNT(&namespace_type, 1);
    sequence.sq_contains = ns_contains;
    number.nb_or = ns_or;
    number.nb_inplace_or = ns_inplace_or;
    namespace_type.tp_name = "corvane.namespace";
    namespace_type.tp_basicsize = sizeof(Namespace);
    namespace_type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_MAPPING;
    namespace_type.tp_doc = "The names a console line sees: the stored variables and what the line binds.";
    namespace_type.tp_base = &PyDict_Type;
    namespace_type.tp_dealloc = ns_dealloc;
    namespace_type.tp_traverse = ns_traverse;
    namespace_type.tp_clear = ns_clear;
    namespace_type.tp_as_mapping = &mapping;
    namespace_type.tp_as_sequence = &sequence;
    namespace_type.tp_as_number = &number;
    namespace_type.tp_iter = ns_iter;
    namespace_type.tp_repr = ns_repr;
    namespace_type.tp_richcompare = ns_compare;
    namespace_type.tp_methods = methods;
    namespace_type.tp_hash = PyObject_HashNotImplemented;
    return PyType_Ready(&namespace_type) == 0;
}

}  // namespace

PyObject* make(PyObject* stored, PyObject* printer) {
    if (!ready()) return nullptr;
    PyObject* self = PyObject_CallNoArgs(reinterpret_cast<PyObject*>(&namespace_type));
    if (!self) return nullptr;
    as_ns(self)->stored = Py_NewRef(stored);
    if (PyDict_SetItem(self, print_key, printer) < 0) {
        Py_DECREF(self);
        return nullptr;
    }
    return self;
}

bool store(PyObject* ns, PyObject* stored) {
    // Reading through, its own entries are what the line bound; whole, they are everything:
    // either way the stored variables end as the copy would have left them.
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(ns, &pos, &key, &value))
        if (PyDict_SetItem(stored, key, value) < 0) return false;
    return true;
}

void settle(PyObject* ns) {
    if (!ns || Py_REFCNT(ns) <= 1 || !as_ns(ns)->stored) return;
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    if (make_whole(ns) < 0) PyErr_Clear();
    PyErr_Restore(type, value, traceback);
}

bool is_line_namespace(PyObject* object) {
    return PyObject_TypeCheck(object, &namespace_type);
}

}  // namespace corvane::line_namespace
