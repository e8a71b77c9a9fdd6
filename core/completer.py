# Completion and call tips for the console, run on the interpreter thread while no line
# runs. Everything here only looks: a name is found in a dictionary (the stored variables,
# the built-ins, a module's or a type's __dict__), never fetched by getattr, so that no
# property, __getattr__, __dir__ or other code of the user's runs, and no call, subscript
# or operator in the typed text is evaluated. Where a step would need to run such code,
# nothing is offered. Every failure offers nothing.

import builtins
import importlib.machinery
import inspect
import keyword
import os
import pkgutil
import sys
import types

_type_dict = type.__dict__["__dict__"]
_type_mro = type.__dict__["__mro__"]
_type_flags = type.__dict__["__flags__"]
_heap_type = 1 << 9
_missing = object()


def _is(obj, kinds):
    """isinstance without asking obj anything: isinstance falls back on obj.__class__, which
    a class of the user's may compute."""
    return issubclass(type(obj), kinds)

# Descriptors whose __get__ is the interpreter's own code, which runs nothing of the user's.
_plain_descriptors = (
    types.FunctionType,
    types.BuiltinFunctionType,
    types.MethodDescriptorType,
    types.WrapperDescriptorType,
    types.ClassMethodDescriptorType,
    staticmethod,
    classmethod,
)


def _class_dicts(cls):
    """The __dict__ of every class of cls's MRO, without asking cls for anything."""
    try:
        mro = _type_mro.__get__(cls)
    except Exception:
        return []
    dicts = []
    for klass in mro:
        try:
            dicts.append(_type_dict.__get__(klass))
        except Exception:
            pass
    return dicts


def _instance_dict(obj):
    """The instance's own __dict__ when its type keeps one the plain way, else None."""
    if _is(obj, types.ModuleType):
        try:
            return object.__getattribute__(obj, "__dict__")
        except Exception:
            return None
    for d in _class_dicts(type(obj)):
        if "__dict__" in d:
            slot = d["__dict__"]
            if type(slot) is not types.GetSetDescriptorType:
                return None  # a __dict__ of the user's own making
            try:
                value = slot.__get__(obj, type(obj))
            except Exception:
                return None
            return value if type(value) is dict else None
    return None


def _lookup(obj, name):
    """What obj.name would give, found without running code of the user's, or _missing."""
    is_class = _is(obj, type)
    if is_class:
        # A class: its own MRO first, then its metaclass's (as type.__getattribute__ does,
        # data descriptors of the metaclass aside, which are never followed here).
        for d in _class_dicts(obj):
            if name in d:
                return _bind_in_class(d[name], obj)
        for d in _class_dicts(type(obj)):
            if name in d:
                return _bind_in_class(d[name], obj)
        return _missing
    found_in_class = _missing
    for d in _class_dicts(type(obj)):
        if name in d:
            found_in_class = d[name]
            break
    if found_in_class is not _missing and _is_data_descriptor(found_in_class):
        return _builtin_descriptor_value(found_in_class, obj)
    own = _instance_dict(obj)
    if own is not None and name in own:
        return own[name]
    if found_in_class is _missing:
        return _missing
    value = found_in_class
    if _is(value, (staticmethod, classmethod)):
        return value.__func__
    if _has_get(value) and not _is(value, _plain_descriptors):
        return _missing
    return value


def _has_get(value):
    return any("__get__" in d for d in _class_dicts(type(value)))


def _is_data_descriptor(value):
    dicts = _class_dicts(type(value))
    return any("__set__" in d or "__delete__" in d for d in dicts)


def _builtin_descriptor_value(descriptor, obj):
    # A slot or a getter of a built-in type reads what the interpreter keeps; any other
    # data descriptor (a property above all) is the user's code.
    if type(descriptor) in (types.MemberDescriptorType, types.GetSetDescriptorType):
        owner = descriptor.__objclass__
        # A type the interpreter or an extension made, not a class statement's.
        if _is(owner, type) and not _type_flags.__get__(owner) & _heap_type:
            try:
                return descriptor.__get__(obj, type(obj))
            except Exception:
                return _missing
    return _missing


def _bind_in_class(value, cls):
    if _is(value, (staticmethod, classmethod)):
        return value.__func__
    if _is_data_descriptor(value) or (_has_get(value) and not _is(value, _plain_descriptors)):
        return value if _is(value, property) else _missing
    return value


def _names_of(obj):
    """The attribute names of obj, from its dictionaries (what dir() lists by default)."""
    names = set()
    own = _instance_dict(obj)
    if own is not None:
        names.update(k for k in own if type(k) is str)
    if not _is(obj, types.ModuleType):
        for d in _class_dicts(obj if _is(obj, type) else type(obj)):
            names.update(k for k in d if type(k) is str)
        if _is(obj, type):
            for d in _class_dicts(type(obj)):
                names.update(k for k in d if type(k) is str)
    return names


def _resolve(chain, namespace):
    """The object a dotted chain of names names, or _missing."""
    parts = chain.split(".")
    head = parts[0]
    if head in namespace:
        obj = namespace[head]
    elif head in builtins.__dict__:
        obj = builtins.__dict__[head]
    else:
        return _missing
    for part in parts[1:]:
        obj = _lookup(obj, part)
        if obj is _missing:
            return _missing
    return obj


# ---- reading the typed text ----------------------------------------------------------


def _string_end(text, i):
    """Where the string literal whose quote is at i ends: the index past its closing quote,
    or -1 when the text ends inside it."""
    # A backslash keeps the next character inside the string, in raw strings too.
    quote = text[i : i + 3] if text[i : i + 3] in ('"""', "'''") else text[i]
    i += len(quote)
    n = len(text)
    while i < n:
        if text[i] == "\\":
            i += 2
            continue
        if text.startswith(quote, i):
            return i + len(quote)
        if len(quote) == 1 and text[i] == "\n":
            return i
        i += 1
    return -1


def _scan(text):
    """Where the text stands at its end: (the start of the open string's text, -1 outside
    strings, -2 in a comment; the open brackets as (position, character); the start of the
    current statement)."""
    i = 0
    n = len(text)
    brackets = []
    statement = 0
    while i < n:
        c = text[i]
        if c == "#":
            nl = text.find("\n", i)
            if nl < 0:
                return -2, brackets, statement
            i = nl
            continue
        if c in "'\"":
            end = _string_end(text, i)
            if end < 0:
                quote = 3 if text[i : i + 3] in ('"""', "'''") else 1
                return i + quote, brackets, statement
            i = end
            continue
        if c in "([{":
            brackets.append((i, c))
        elif c in ")]}":
            if brackets:
                brackets.pop()
        elif (c == ";" or c == "\n") and not brackets:
            statement = i + 1
        i += 1
    return -1, brackets, statement


def _identifier_tail(text):
    """The start of the identifier that ends the text."""
    i = len(text)
    while i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_"):
        i -= 1
    return i


def _chain_tail(text):
    """The start of the dotted chain of names that ends the text (up to its last dot), or
    -1 when what stands before the dot is not a plain chain (a call, a subscript, ...)."""
    i = len(text)
    while True:
        j = _identifier_tail(text[:i])
        if j == i or not text[j:i].isidentifier():
            return -1
        if j > 0 and text[j - 1] == ".":
            i = j - 1
            continue
        if j > 0 and (text[j - 1] in ")]}'\"" or text[j - 1].isdigit()):
            return -1
        return j


def _visible(names, word):
    shown = [n for n in names if n.startswith(word) and (word.startswith("_") or not n.startswith("_"))]
    return sorted(set(shown))


# ---- modules --------------------------------------------------------------------------

_module_cache = {"path": None, "names": None}


def _top_level_modules():
    key = tuple(p for p in sys.path if _is(p, str))
    if _module_cache["path"] != key:
        names = set(sys.builtin_module_names)
        try:
            for info in pkgutil.iter_modules([p for p in key]):
                names.add(info.name)
        except Exception:
            pass
        names.update(n for n in sys.modules if "." not in n)
        _module_cache["path"] = key
        _module_cache["names"] = sorted(n for n in names if n.isidentifier())
    return _module_cache["names"]


def _package_locations(dotted):
    """Where the submodules of a package lie, found without importing anything."""
    module = sys.modules.get(dotted)
    if module is not None:
        path = _lookup(module, "__path__")
        return list(path) if _is(path, list) or type(path).__name__ == "_NamespacePath" else None
    locations = None
    for part in dotted.split("."):
        try:
            spec = importlib.machinery.PathFinder.find_spec(part, locations)
        except Exception:
            return None
        if spec is None or spec.submodule_search_locations is None:
            return None
        locations = list(spec.submodule_search_locations)
    return locations


def _submodules(dotted):
    locations = _package_locations(dotted)
    names = set()
    if locations:
        try:
            names.update(info.name for info in pkgutil.iter_modules(locations))
        except Exception:
            pass
    prefix = dotted + "."
    names.update(n[len(prefix) :].split(".")[0] for n in sys.modules if n.startswith(prefix))
    return names


def _modules(dotted_word):
    if "." in dotted_word:
        package, _, word = dotted_word.rpartition(".")
        return _visible(_submodules(package), word), len(package) + 1
    return _visible(_top_level_modules(), dotted_word), 0


def _import_place(statement_text):
    """Completion after import and from: (start within the statement, candidates) or None."""
    s = statement_text
    stripped = s.lstrip()
    lead = len(s) - len(stripped)
    words = stripped.split()
    if not words or words[0] not in ("import", "from"):
        return None
    if words[0] == "import":
        if len(words) == 1 and not stripped[6:7].isspace():
            return None
        item = stripped[6:].split(",")[-1]
        if " as " in item or item.strip().endswith(" as"):
            return None
        name = item.strip()
        if not all(p.isidentifier() or p == "" for p in name.split(".")):
            return None
        found, offset = _modules(name)
        return lead + len(stripped) - len(name) + offset, found
    # from M import names / from M
    rest = stripped[4:]
    if not rest[:1].isspace():
        return None
    parts = rest.split()
    if not parts or (len(parts) == 1 and not rest[-1:].isspace()):
        name = parts[0] if parts else ""
        if not all(p.isidentifier() or p == "" for p in name.split(".")) or name.startswith("."):
            return None
        found, offset = _modules(name)
        return lead + len(stripped) - len(name) + offset, found
    if len(parts) >= 2 and parts[1] == "import":
        module = parts[0]
        tail = rest.split("import", 1)[1]
        item = tail.replace("(", " ").split(",")[-1]
        if " as " in item:
            return None
        word = item.strip()
        if word and not word.isidentifier():
            return None
        names = set(_submodules(module)) if not module.startswith(".") else set()
        loaded = sys.modules.get(module)
        if loaded is not None:
            names.update(_names_of(loaded))
        return len(s) - len(word), _visible(names, word)
    if len(parts) == 1:
        return len(s), ["import"]
    return None


# ---- paths ----------------------------------------------------------------------------


def paths(word):
    """Paths that begin with the word, relative to the working folder; folders end in /."""
    folder, _, name = word.rpartition("/")
    base = folder + "/" if word.count("/") else ""
    if word.startswith("/") and folder == "":
        base = "/"
    where = os.path.expanduser(base) if base else "."
    try:
        with os.scandir(where) as entries:
            found = []
            for entry in entries:
                if not entry.name.startswith(name):
                    continue
                if entry.name.startswith(".") and not name.startswith("."):
                    continue
                try:
                    is_dir = entry.is_dir()
                except OSError:
                    is_dir = False
                found.append(base + entry.name + ("/" if is_dir else ""))
    except OSError:
        return []
    return sorted(found)


# ---- the entry points -----------------------------------------------------------------


def python_names(word, namespace):
    names = [k for k in namespace if type(k) is str]
    names.extend(builtins.__dict__)
    names.extend(keyword.kwlist)
    return _visible(names, word)


def complete(text, namespace):
    """(start, candidates) for the Python text before the cursor."""
    string_start, brackets, statement = _scan(text)
    if string_start == -2:
        return len(text), []
    if string_start >= 0:
        return string_start, paths(text[string_start:])
    if not brackets:
        place = _import_place(text[statement:])
        if place is not None:
            return statement + place[0], place[1]
    word_start = _identifier_tail(text)
    word = text[word_start:]
    if word and not word.isidentifier():
        return len(text), []
    if word_start > 0 and text[word_start - 1] == ".":
        chain_start = _chain_tail(text[: word_start - 1])
        if chain_start < 0:
            return word_start, []
        obj = _resolve(text[chain_start : word_start - 1], namespace)
        if obj is _missing:
            return word_start, []
        return word_start, _visible(_names_of(obj), word)
    if not word or text[word_start - 1 : word_start].isdigit():
        return word_start, []  # no word before the cursor: nothing to complete
    return word_start, python_names(word, namespace)


# ---- call tips ------------------------------------------------------------------------


def _signature_safe(obj, depth=0):
    """Whether inspect.signature can read obj without running code of the user's."""
    if depth > 20:
        return False
    if _is(obj, (types.FunctionType, types.BuiltinFunctionType, types.MethodDescriptorType,
                        types.WrapperDescriptorType, types.ClassMethodDescriptorType, types.MethodWrapperType)):
        own = _instance_dict(obj)
        if own is None:
            return True
        if type(own.get("__signature__", None)) not in (type(None), inspect.Signature):
            return False
        # inspect follows __wrapped__ (functools.wraps) to what the function wraps.
        return "__wrapped__" not in own or _signature_safe(own["__wrapped__"], depth + 1)
    if _is(obj, types.MethodType):
        return _is(obj.__func__, types.FunctionType) and _signature_safe(obj.__func__, depth + 1)
    if _is(obj, type):
        if type(obj) is not type:
            return False  # a metaclass of the user's may compute anything
        for d in _class_dicts(obj):
            for name in ("__signature__", "__init__", "__new__", "__call__", "__text_signature__"):
                if name in d and not _is(d[name], _plain_descriptors + (str, type(None))):
                    return False
        return True
    return False


def _first_doc_line(obj):
    doc = _missing
    if _is(obj, type):
        for d in _class_dicts(obj):
            if "__doc__" in d:
                doc = d["__doc__"]
                break
    else:
        doc = _lookup(obj, "__doc__")
    if type(doc) is not str:
        return ""
    for line in doc.strip().splitlines():
        if line.strip():
            return line.strip()
    return ""


def _format(name, sig):
    """The signature as text, and the span of each parameter in it."""
    pieces = []
    spans = []
    kinds = inspect.Parameter
    out = name + "("
    seen_positional_only = False
    star_done = False
    params = list(sig.parameters.values())
    for index, p in enumerate(params):
        if p.kind == kinds.POSITIONAL_ONLY:
            seen_positional_only = True
        elif seen_positional_only:
            pieces.append("/")
            seen_positional_only = False
        if p.kind == kinds.VAR_POSITIONAL:
            star_done = True
        if p.kind == kinds.KEYWORD_ONLY and not star_done:
            pieces.append("*")
            star_done = True
        pieces.append((index, str(p)))
    if seen_positional_only:
        pieces.append("/")
    for i, piece in enumerate(pieces):
        if i:
            out += ", "
        if isinstance(piece, tuple):
            spans.append((len(out), len(out) + len(piece[1])))
            out += piece[1]
        else:
            out += piece
    out += ")"
    if sig.return_annotation is not inspect.Signature.empty:
        out += " -> " + inspect.formatannotation(sig.return_annotation)
    return out, spans, params


def _current_parameter(args_text, params):
    """The index of the parameter being typed, from the text after the open bracket."""
    depth = 0
    commas = 0
    last = 0
    i = 0
    while i < len(args_text):
        c = args_text[i]
        if c in "'\"":
            end = _string_end(args_text, i)
            if end < 0:
                break
            i = end
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "," and depth == 0:
            commas += 1
            last = i + 1
        i += 1
    current = args_text[last:].lstrip()
    kinds = inspect.Parameter
    head = current.split("=", 1)
    if len(head) == 2 and head[0].strip().isidentifier() and not head[1].startswith("="):
        for index, p in enumerate(params):
            if p.name == head[0].strip() and p.kind in (kinds.POSITIONAL_OR_KEYWORD, kinds.KEYWORD_ONLY):
                return index
        for index, p in enumerate(params):
            if p.kind == kinds.VAR_KEYWORD:
                return index
        return -1
    positional = [i for i, p in enumerate(params) if p.kind in (kinds.POSITIONAL_ONLY, kinds.POSITIONAL_OR_KEYWORD)]
    if commas < len(positional):
        return positional[commas]
    for index, p in enumerate(params):
        if p.kind == kinds.VAR_POSITIONAL:
            return index
    return -1


def call_tip(text, namespace):
    """(signature, doc line, start and end of the parameter being typed, position of the
    open bracket) for the innermost call the cursor stands in, or None."""
    string_start, brackets, _ = _scan(text)
    if string_start == -2:
        return None
    if string_start >= 0:
        # Inside a string argument the call is still the one being typed.
        _, brackets, _ = _scan(text[: string_start - 1])
    if not brackets or brackets[-1][1] != "(":
        return None
    open_at = brackets[-1][0]
    before = text[:open_at].rstrip()
    start = _chain_tail(before + ".x")
    if start < 0 or start >= len(before):
        return None
    chain = before[start:]
    if keyword.iskeyword(chain.split(".")[0]):
        return None
    obj = _resolve(chain, namespace)
    if obj is _missing or not _signature_safe(obj):
        return None
    try:
        sig = inspect.signature(obj)
    except (TypeError, ValueError):
        sig = None
    except Exception:
        return None
    doc = _first_doc_line(obj)
    name = chain.split(".")[-1]
    if sig is None:
        return (name + "(...)", doc, -1, -1, open_at) if doc else None
    shown, spans, params = _format(name, sig)
    current = _current_parameter(text[open_at + 1 :], params)
    begin, end = spans[current] if 0 <= current < len(spans) else (-1, -1)
    return shown, doc, begin, end, open_at
