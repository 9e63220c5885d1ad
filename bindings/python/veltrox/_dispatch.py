"""Late-bound objects: every attribute read, write and call goes through
IDispatch::GetIDsOfNames (cached per object type) and IDispatch::Invoke,
with the kind of each member (property read, property write, method), its
parameters and its help string taken from the object's own type information
at run time.  This layer knows no member of any server: a server's package
may replace the attribute of one member of one interface with a binding of
its own (see specialise).

Calls into an object are made with the interpreter lock held, so that two
Python threads never use one object at the same time (objects that hosts
change are used by one thread at a time)."""

import ctypes
import datetime
import inspect
import threading
from ctypes import addressof, c_int32, c_uint32, c_void_p

from . import _abi
from . import _runtime
from . import _variant
from ._abi import (
    DISP_E_EXCEPTION,
    DISPATCH_METHOD,
    DISPATCH_PROPERTYGET,
    DISPATCH_PROPERTYPUT,
    DISPID_NEWENUM,
    DISPID_PROPERTYPUT,
    DISPID_UNKNOWN,
    DISPID_VALUE,
    EXCEPINFO,
    VARIANT,
)


class Error(Exception):
    """A failure the library or the run time reported: its error number (a
    signed 32-bit value, such as the library's error constants), source,
    description and help context (None when it has none)."""

    def __init__(self, number, source, description, help_context=None):
        super().__init__(number, source, description, help_context)
        self.number = number
        self.source = source
        self.description = description
        self.help_context = help_context

    def __str__(self):
        return "%s (0x%08X, %s)" % (self.description, self.number & 0xFFFFFFFF,
                                    self.source or "no source")


def _failure(hr, excepinfo=None):
    """The Error for a failed call; frees the strings in excepinfo."""
    if hr == DISP_E_EXCEPTION and excepinfo is not None:
        try:
            source = _runtime.bstr_to_str(excepinfo.bstrSource)
            description = _runtime.bstr_to_str(excepinfo.bstrDescription)
            number = excepinfo.scode or excepinfo.wCode
        finally:
            free_excepinfo(excepinfo)
        context = excepinfo.dwHelpContext or None
        return Error(number, source, description, context)
    if excepinfo is not None:
        free_excepinfo(excepinfo)
    return Error(hr, "", _runtime.message(hr), None)


def _clear_excepinfo(e):
    """Frees the strings of e and zeroes it."""
    free_excepinfo(e)
    ctypes.memset(addressof(e), 0, ctypes.sizeof(e))


def free_excepinfo(e):
    for field in ("bstrSource", "bstrDescription", "bstrHelpFile"):
        value = getattr(e, field)
        if value:
            _runtime.SysFreeString(value)
            setattr(e, field, None)


# ---- Per-thread buffers of a call -------------------------------------------------

_MAX_ARGS = 16
_IID_NULL_ADDRESS = addressof(_abi.IID_NULL)
_LCID = ctypes.c_uint32(_abi.LCID_DEFAULT)
_VARIANT_SIZE = ctypes.sizeof(VARIANT)


class _CallBuffers:
    """The DISPPARAMS, arguments, result and EXCEPINFO of one call at a time,
    with a one-dimensional array descriptor per argument through which
    arrays of doubles are read in place."""

    def __init__(self, size=_MAX_ARGS):
        self.size = size
        self.args = (VARIANT * size)()
        self.named = (c_int32 * size)()
        self.params = _abi.DISPPARAMS()
        self.result = VARIANT()
        self.excepinfo = EXCEPINFO()
        self.argerr = c_uint32()
        args_address = addressof(self.args)
        self.args_address = args_address
        self.vars = [VARIANT.from_address(args_address + i * _VARIANT_SIZE) for i in range(size)]
        self.arrays = [_variant.StaticVector() for _ in range(size)]
        self.first = self.arrays[0]  # the descriptor of a call's only argument
        self.named_address = addressof(self.named)
        self.params_address = addressof(self.params)
        self.result_address = addressof(self.result)
        # The result's type and array pointer, read after every call.
        self.result_vt = ctypes.c_uint16.from_address(self.result_address)
        self.result_array = c_void_p.from_address(self.result_address +
                                                  VARIANT.u.offset)
        # Passed as they are to functions declared without argument types.
        self.c_params = c_void_p(self.params_address)
        self.c_result = c_void_p(self.result_address)
        self.c_excepinfo = c_void_p(addressof(self.excepinfo))
        self.c_argerr = c_void_p(addressof(self.argerr))
        # The arguments and named arguments that params describes.
        self.count = -1
        self.named_count = 0
        self.keep = []  # what the arguments read in place, for the call's duration
        self.busy = False
        # Whether params describe one positional argument, the first
        # descriptor, as the calls of _called_member with an array set them.
        self.vector_ready = False

    def ready_vector(self):
        params = self.params
        params.rgvarg = self.args_address
        params.cArgs = 1
        params.rgdispidNamedArgs = None
        params.cNamedArgs = 0
        self.count = 1
        self.named_count = 0
        var = self.vars[0]
        var.vt = _VT_ARRAY_R8
        var.parray = self.first.address
        self.first.in_place = True
        self.vector_ready = True


_local = threading.local()
_C_IID_NULL = c_void_p(_IID_NULL_ADDRESS)
_VariantClear = _runtime.VariantClearFast
_to_argument = _variant.to_argument
_from_variant = _variant.from_variant
_PLAIN_TYPES = _variant.PLAIN_TYPES
_VT_ARRAY_R8 = _abi.VT_ARRAY | _abi.VT_R8
_ndarray = _variant.np.ndarray
_float64 = _variant.np.dtype(_variant.np.float64)
_from_buffer = ctypes.c_char.from_buffer
_doubles = _variant.doubles


def _take_result(b):
    """The Python value of the result of the call just made with b, whose
    VARIANT is then cleared."""
    vt = b.result_vt.value
    if vt == _VT_ARRAY_R8:
        # A one-dimensional array of doubles, the commonest result by far.
        try:
            address = b.result_array.value
            out = _doubles(address) if address else None
            return _from_variant(b.result) if out is None else out
        finally:
            _VariantClear(b.c_result)
    try:
        return _from_variant(b.result)
    finally:
        if vt not in _PLAIN_TYPES:
            _VariantClear(b.c_result)
        b.result_vt.value = 0


def invoke(c_object, function, memid, flags, args, named=()):
    """Calls member memid of the object whose IDispatch is c_object (a
    c_void_p) through its Invoke function, with the positional args and the
    named (DISPID, value) pairs; returns the result's Python value."""
    b = getattr(_local, "buffers", None)
    count = len(args) + len(named)
    if b is None or b.busy or count > b.size:
        # The first call of this thread, a call made while converting another
        # call's values, or one with many arguments.
        b = _CallBuffers(max(count, _MAX_ARGS))
        if getattr(_local, "buffers", None) is None:
            _local.buffers = b
    b.busy = True
    b.vector_ready = False
    keep = b.keep
    clear = None
    try:
        vars_ = b.vars
        arrays = b.arrays
        # rgvarg holds the named arguments first, then the positional ones, last first.
        slot = count
        for value in args:
            slot -= 1
            var = vars_[slot]
            # A one-dimensional array of doubles, the commonest argument by far,
            # is read in place (inlined to_argument).
            if type(value) is _ndarray and value.dtype is _float64 and value.ndim == 1:
                try:
                    data = _from_buffer(value)
                except (TypeError, ValueError):  # read-only, not contiguous or empty
                    data = None
                if data is not None:
                    keep.append(data)
                    vector = arrays[slot]
                    vector.sa.pvData = addressof(data)
                    n = value.size
                    if vector.length != n:
                        vector.bound_.cElements = vector.length = n
                    if not vector.in_place:
                        # The slot's VARIANT keeps naming the descriptor until
                        # another kind of argument takes the slot.
                        var.vt = _VT_ARRAY_R8
                        var.parray = vector.address
                        vector.in_place = True
                    continue
            arrays[slot].in_place = False
            if _to_argument(value, var, arrays[slot], keep):
                clear = clear or []
                clear.append(var)
        for dispid, value in named:
            slot -= 1
            b.named[slot] = dispid
            arrays[slot].in_place = False
            if _to_argument(value, vars_[slot], arrays[slot], keep):
                clear = clear or []
                clear.append(vars_[slot])
        if b.count != count or named or b.named_count:
            params = b.params
            params.rgvarg = b.args_address if count else None
            params.cArgs = count
            params.rgdispidNamedArgs = b.named_address if named else None
            params.cNamedArgs = len(named)
            b.count = count
            b.named_count = len(named)
        hr = function(c_object, memid, _C_IID_NULL, _LCID, flags, b.c_params, b.c_result,
                      b.c_excepinfo, b.c_argerr)
        if hr < 0:
            raise _failure(hr, b.excepinfo)
        return _take_result(b)
    finally:
        if clear:
            for var in clear:
                _runtime.VariantClear(addressof(var))
        keep.clear()
        b.busy = False


# ---- Type descriptions ------------------------------------------------------------

# How the type information's variant types read in Python, for signatures
# and docstrings.
_PYTHON_TYPES = {
    _abi.VT_BSTR: str,
    _abi.VT_I2: int,
    _abi.VT_I4: int,
    _abi.VT_INT: int,
    _abi.VT_UI1: int,
    _abi.VT_R4: float,
    _abi.VT_R8: float,
    _abi.VT_BOOL: bool,
    _abi.VT_DATE: datetime.datetime,
}


def _annotation(tdesc):
    """The Python type of a type description, or inspect's empty marker
    when it is any value (a VARIANT, an object, something unknown)."""
    vt = tdesc.vt
    if vt == _abi.VT_PTR and tdesc.lptdesc:
        vt = _abi.TYPEDESC.from_address(tdesc.lptdesc).vt
    return _PYTHON_TYPES.get(vt, inspect.Parameter.empty)


class _Parameter:
    __slots__ = ("name", "optional", "annotation")

    def __init__(self, name, optional, annotation):
        self.name = name
        self.optional = optional
        self.annotation = annotation


class _Shape:
    """One kind of a member (its get, its put or its method): parameters and
    result type."""

    __slots__ = ("parameters", "required", "result")

    def __init__(self, parameters, result):
        self.parameters = parameters
        self.required = sum(1 for p in parameters if not p.optional)
        self.result = result


class _Member:
    __slots__ = ("memid", "name", "doc", "hidden", "get", "put", "method", "argument_ids")

    def __init__(self, memid, name):
        self.memid = memid
        self.name = name
        self.doc = ""
        self.hidden = False
        self.get = None  # the _Shape of each kind present
        self.put = None
        self.method = None
        self.argument_ids = {}

    @property
    def reads_as_value(self):
        """A property read that needs no argument: its value is the attribute."""
        return self.get is not None and self.get.required == 0 and not self.get.parameters \
            and self.method is None

    @property
    def called(self):
        """The shape of the member when it is called: its method, else its get."""
        return self.method or self.get


def _names(info, memid, count):
    """The member's name and up to count parameter names (None when the
    type information has none)."""
    names = (c_void_p * (count + 1))()
    got = c_uint32()
    hr = _abi.method(info, _abi.TYPEINFO_GETNAMES, _abi.TYPEINFO_PROTOTYPES[_abi.TYPEINFO_GETNAMES])(
        info, memid, addressof(names), count + 1, addressof(got))
    if hr < 0:
        return []
    out = []
    for i in range(got.value):
        out.append(_runtime.bstr_to_str(names[i]))
        _runtime.SysFreeString(names[i])
    return out


def _documentation(info, memid):
    """(name, help string) that the type information gives memid."""
    name, doc = c_void_p(), c_void_p()
    P = _abi.TYPEINFO_PROTOTYPES
    if _abi.method(info, _abi.TYPEINFO_GETDOCUMENTATION, P[_abi.TYPEINFO_GETDOCUMENTATION])(
            info, memid, addressof(name), addressof(doc), None, None) < 0:
        return None, ""
    try:
        return _runtime.bstr_to_str(name.value), _runtime.bstr_to_str(doc.value)
    finally:
        _runtime.SysFreeString(name.value)
        _runtime.SysFreeString(doc.value)


# Bindings that a server's package puts in place of the generic attribute of
# one member: (interface identifier, member name in lower case) -> a function
# of (generic attribute, member) that returns the attribute to use.
_specialisations = {}


def specialise(iid, name, make):
    """Makes make(generic, member) the attribute of member name of the
    interface iid (a GUID) for every object whose type information names that
    interface; generic is the attribute this layer would have used."""
    _specialisations[(bytes(iid), name.lower())] = make


class _TypeTable:
    """What one class of objects offers: its members by DISPID from the type
    information, and names resolved to DISPIDs as they are first used."""

    def __init__(self, pointer):
        # Declared without argument types, the fastest way ctypes calls: every
        # argument is passed as a ready ctypes value or a 32-bit int.
        self.invoke = _abi.method(pointer, _abi.DISPATCH_INVOKE, _abi.INVOKE_PROTOTYPE)
        self.get_ids = _abi.method(pointer, _abi.DISPATCH_GETIDSOFNAMES,
                                   _abi.DISPATCH_PROTOTYPES[_abi.DISPATCH_GETIDSOFNAMES])
        self.name = "IDispatch"
        self.doc = ""
        self.iid = None
        self.members = {}  # DISPID -> _Member
        self.ids = {}  # name as written -> DISPID, or None for no such member
        self.by_name = {}  # name as written -> (flags, member), see lookup
        self.described = self._describe(pointer)
        # The Python class of these objects, with every member the type
        # information describes; a name written in another letter case is
        # added when it is first used.
        self.cls = type(self.name or "Object", (Object,), {
            "__slots__": (),
            "__doc__": self.doc or Object.__doc__,
            "__module__": "veltrox",
        })
        for member in self.members.values():
            if member.name and not member.hidden:
                setattr(self.cls, member.name, self.attribute(pointer, member.name))

    def _describe(self, pointer):
        info = c_void_p()
        hr = _abi.method(pointer, _abi.DISPATCH_GETTYPEINFO,
                         _abi.DISPATCH_PROTOTYPES[_abi.DISPATCH_GETTYPEINFO])(
            pointer, 0, _LCID, addressof(info))
        if hr < 0 or not info.value:
            return False
        info = info.value
        try:
            P = _abi.TYPEINFO_PROTOTYPES
            attr_pointer = c_void_p()
            if _abi.method(info, _abi.TYPEINFO_GETTYPEATTR, P[_abi.TYPEINFO_GETTYPEATTR])(
                    info, addressof(attr_pointer)) < 0:
                return False
            attr = _abi.TYPEATTR.from_address(attr_pointer.value)
            functions = attr.cFuncs
            self.iid = bytes(attr.guid)
            _abi.method(info, _abi.TYPEINFO_RELEASETYPEATTR, P[_abi.TYPEINFO_RELEASETYPEATTR])(
                info, attr_pointer.value)
            name, self.doc = _documentation(info, _abi.MEMBERID_NIL)
            self.name = name or self.name
            get_desc = _abi.method(info, _abi.TYPEINFO_GETFUNCDESC, P[_abi.TYPEINFO_GETFUNCDESC])
            release_desc = _abi.method(info, _abi.TYPEINFO_RELEASEFUNCDESC,
                                       P[_abi.TYPEINFO_RELEASEFUNCDESC])
            for index in range(functions):
                desc_pointer = c_void_p()
                if get_desc(info, index, addressof(desc_pointer)) < 0:
                    continue
                try:
                    self._add(info, _abi.FUNCDESC.from_address(desc_pointer.value))
                finally:
                    release_desc(info, desc_pointer.value)
            return True
        finally:
            _abi.release(info)

    def _add(self, info, f):
        member = self.members.get(f.memid)
        put = f.invkind in (_abi.INVOKE_PROPERTYPUT, _abi.INVOKE_PROPERTYPUTREF)
        if member is None:
            member = self.members[f.memid] = _Member(f.memid, None)
            member.name, member.doc = _documentation(info, f.memid)
        # A put's last parameter is the value assigned, which has no name.
        count = f.cParams - 1 if put else f.cParams
        names = _names(info, f.memid, count) if not put else []
        parameters = []
        for i in range(max(count, 0)):
            e = f.lprgelemdescParam[i]
            name = names[i + 1] if i + 1 < len(names) and names[i + 1] else "arg%d" % (i + 1)
            parameters.append(_Parameter(name, bool(e.paramdesc.wParamFlags & _abi.PARAMFLAG_FOPT),
                                         _annotation(e.tdesc)))
        shape = _Shape(parameters, _annotation(f.elemdescFunc.tdesc))
        if f.invkind == _abi.INVOKE_PROPERTYGET:
            member.get = shape
            member.hidden = bool(f.wFuncFlags & _abi.FUNCFLAG_FHIDDEN)
        elif put:
            member.put = shape
        else:
            member.method = shape
            member.hidden = bool(f.wFuncFlags & _abi.FUNCFLAG_FHIDDEN)

    def memid(self, pointer, name):
        """The DISPID that the object gives name, or None."""
        try:
            return self.ids[name]
        except KeyError:
            pass
        ids = self._resolve(pointer, [name])
        memid = ids[0] if ids else None
        self.ids[name] = memid
        return memid

    def _resolve(self, pointer, names):
        buffers = [ctypes.create_string_buffer(n.encode("utf-16-le", "surrogatepass") + b"\0\0")
                   for n in names]
        array = (c_void_p * len(names))(*[addressof(b) for b in buffers])
        ids = (c_int32 * len(names))()
        hr = self.get_ids(pointer, _IID_NULL_ADDRESS, addressof(array), len(names), _LCID,
                          addressof(ids))
        if hr < 0 and hr != _abi.DISP_E_UNKNOWNNAME:
            raise _failure(hr)
        if ids[0] == DISPID_UNKNOWN:
            return None
        return list(ids)

    def lookup(self, pointer, name):
        """(flags, member) for an attribute read of name: flags is None when
        the attribute is the property's value, else the Invoke flags with
        which the member is called; (None, None) when there is no member."""
        entry = self.by_name.get(name)
        if entry is None:
            member = None if name.startswith("__") else self.member(pointer, name)
            if member is None:
                return None, None
            if member.reads_as_value or (not self.described and member.method is None):
                flags = None
            elif member.method is not None:
                flags = DISPATCH_METHOD
            elif member.get is not None:
                flags = DISPATCH_PROPERTYGET
            else:
                flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET
            entry = self.by_name[name] = (flags, member)
        return entry

    def member(self, pointer, name):
        memid = self.memid(pointer, name)
        if memid is None:
            return None
        member = self.members.get(memid)
        if member is None:
            # Not described: a member the type information does not list.
            member = self.members[memid] = _Member(memid, name)
        return member

    def attribute(self, pointer, name):
        """The class attribute that serves name, or None when the object has
        no such member."""
        flags, member = self.lookup(pointer, name)
        if member is None:
            return None
        if flags is None or (member.put is not None and member.get is None
                             and member.method is None):
            attribute = _value_property(self, member)
        else:
            attribute = _called_member(self, member, flags)
            make = _specialisations.get((self.iid, (member.name or name).lower()))
            if make is not None:
                attribute = make(attribute, member)
        return attribute

    def argument_ids(self, pointer, member, names):
        """The DISPIDs of member's parameters called names."""
        missing = [n for n in names if n not in member.argument_ids]
        if missing:
            ids = self._resolve(pointer, [member.name or ""] + missing)
            for i, n in enumerate(missing):
                if ids is None or ids[i + 1] == DISPID_UNKNOWN:
                    raise TypeError("%s has no parameter %r" % (member.name, n))
                member.argument_ids[n] = ids[i + 1]
        return [member.argument_ids[n] for n in names]


_types = {}


def _type_of(pointer):
    # Objects of one class share one function table.
    key = _abi.vtable(pointer)
    t = _types.get(key)
    if t is None:
        t = _types[key] = _TypeTable(pointer)
    return t


# ---- Members -----------------------------------------------------------------------


def _type_name(annotation):
    return "any" if annotation is inspect.Parameter.empty else annotation.__name__


def _doc(t, member, kind):
    """The docstring of a member: its help string, then what it is."""
    text = member.doc or "(The type information gives no description.)"
    return "%s\n\n%s of %s." % (text, kind, t.name)


def _signature(shape):
    """The signature of a called member: its parameters by name, the
    optional ones defaulting to None (left out)."""
    parameters = [inspect.Parameter("self", inspect.Parameter.POSITIONAL_OR_KEYWORD)]
    for p in shape.parameters:
        parameters.append(inspect.Parameter(
            p.name, inspect.Parameter.POSITIONAL_OR_KEYWORD,
            default=None if p.optional else inspect.Parameter.empty,
            annotation=p.annotation))
    return inspect.Signature(parameters, return_annotation=shape.result)


def _value_property(t, member):
    """The attribute of a property read without arguments (and written, when
    the member has a put)."""
    memid = member.memid
    function = t.invoke
    name = member.name

    def read(self):
        if member.get is None and t.described:
            raise AttributeError("%s.%s cannot be read" % (t.name, name))
        return invoke(self._c, function, memid, DISPATCH_PROPERTYGET, ())

    def write(self, value):
        if member.put is None and t.described:
            raise AttributeError("%s.%s cannot be written" % (t.name, name))
        invoke(self._c, function, memid, DISPATCH_PROPERTYPUT, (),
               ((DISPID_PROPERTYPUT, value),))

    shape = member.get or member.put
    kind = "A property (%s%s)" % (
        _type_name(shape.result if member.get else inspect.Parameter.empty),
        "" if member.get is None else ", read only" if member.put is None else "")
    if member.get is None:
        kind = "A property, write only"
    return property(read, write, doc=_doc(t, member, kind))


_NO_ARGUMENT = object()
_MISSING = _variant.MISSING


def _called_member(t, member, flags):
    """The attribute of a method or of a property read with arguments: a
    function that becomes a bound method of each object."""
    memid = member.memid
    function = t.invoke
    shape = member.called
    optional = [p.optional for p in shape.parameters] if shape else []
    optional_names = {p.name.lower() for p in shape.parameters if p.optional} if shape else set()

    def call(self, first=_NO_ARGUMENT, /, *more, **named):
        if (type(first) is _ndarray and first.dtype is _float64 and first.ndim == 1
                and not more and not named):
            # One array of doubles, the commonest argument: invoke() inlined,
            # with the array read in place.
            b = getattr(_local, "buffers", None)
            if b is not None and not b.busy:
                try:
                    data = _from_buffer(first)
                except (TypeError, ValueError):  # read-only, not contiguous or empty
                    data = None
                if data is not None:
                    b.busy = True
                    try:
                        if not b.vector_ready:
                            b.ready_vector()
                        vector = b.first
                        vector.data.value = addressof(data)
                        n = first.size
                        if vector.length != n:
                            vector.bound_.cElements = vector.length = n
                        hr = function(self._c, memid, _C_IID_NULL, _LCID, flags, b.c_params,
                                      b.c_result, b.c_excepinfo, b.c_argerr)
                        if hr < 0:
                            raise _failure(hr, b.excepinfo)
                        return _take_result(b)
                    finally:
                        b.busy = False
        args = () if first is _NO_ARGUMENT else (first,) + more
        if any(a is None for a in args):
            # None for an optional parameter leaves it out.
            args = list(args)
            for i, value in enumerate(args):
                if value is None and i < len(optional) and optional[i]:
                    args[i] = _MISSING
            while args and args[-1] is _MISSING:
                args.pop()
        if named:
            named = {k: v for k, v in named.items()
                     if v is not None or k.lower() not in optional_names}
        if named:
            ids = t.argument_ids(self._as_parameter_, member, list(named))
            return invoke(self._c, function, memid, flags, args, tuple(zip(ids, named.values())))
        return invoke(self._c, function, memid, flags, args)

    call.__name__ = call.__qualname__ = member.name or "member"
    if shape is not None:
        call.__signature__ = _signature(shape)
    call.__doc__ = _doc(t, member, "A method" if member.method else "A property read")
    return call


class Object:
    """An object of the library (or of any dispatch server), held by one
    reference that is released when Python drops the object.

    Members are reached by name in any letter case the object accepts: a
    property that takes no argument is read and written as an attribute
    (s.Serial, cal.ForceUnits = "N"); a property that takes arguments is read
    by calling it (cal.AxisName(2)), a method by calling it (tt.RemoveAll()).
    Collections have len(), indexing by their own rules (cals[1] is the first,
    cals["PART"] the one with that key) and iteration.

    Each class of the library's objects gets a Python subclass of Object, to
    which every name is added as an attribute the first time it is used, once
    GetIDsOfNames has resolved it and the type information has told what
    kind of member it is."""

    # _state: what a specialised member's binding keeps about this object.
    __slots__ = ("_as_parameter_", "_c", "_type", "_identity", "_state", "__weakref__")
    _interface_vt = _abi.VT_DISPATCH

    def __new__(cls, pointer):
        try:
            t = _type_of(pointer)
        except BaseException:
            _abi.release(pointer)
            raise
        return object.__new__(t.cls)

    def __init__(self, pointer):
        """Takes over a reference to the IDispatch at pointer."""
        object.__setattr__(self, "_as_parameter_", pointer)
        object.__setattr__(self, "_c", c_void_p(pointer))
        object.__setattr__(self, "_identity", None)
        object.__setattr__(self, "_state", None)
        object.__setattr__(self, "_type", _type_of(pointer))

    def __del__(self):
        pointer = getattr(self, "_as_parameter_", None)
        if pointer:
            object.__setattr__(self, "_as_parameter_", None)
            _abi.release(pointer)

    def _define(self, name):
        """Adds name to this object's class as the attribute it is; False
        when the object has no such member."""
        attribute = self._type.attribute(self._as_parameter_, name)
        if attribute is None:
            return False
        setattr(self._type.cls, name, attribute)
        return True

    def __getattr__(self, name):
        # Only reached for a name the class does not have yet.
        if name.startswith("_") or not self._define(name):
            raise AttributeError("%s has no member %r" % (self._type.name, name))
        return getattr(self, name)

    def __setattr__(self, name, value):
        attribute = getattr(type(self), name, None)
        if attribute is None and not name.startswith("_") and self._define(name):
            attribute = getattr(type(self), name)
        if isinstance(attribute, property):
            attribute.__set__(self, value)
        elif attribute is None:
            raise AttributeError("%s has no member %r" % (self._type.name, name))
        else:
            raise AttributeError("%s.%s cannot be assigned" % (self._type.name, name))

    def __getitem__(self, key):
        args = key if isinstance(key, tuple) else (key,)
        return invoke(self._c, self._type.invoke, DISPID_VALUE,
                      DISPATCH_PROPERTYGET | DISPATCH_METHOD, args)

    def __len__(self):
        member = self._type.member(self._as_parameter_, "Count")
        if member is None:
            raise TypeError("%s has no Count" % self._type.name)
        return int(invoke(self._c, self._type.invoke, member.memid,
                          DISPATCH_PROPERTYGET | DISPATCH_METHOD, ()))

    def __bool__(self):
        if self._type.member(self._as_parameter_, "Count") is None:
            return True
        return len(self) != 0

    def __iter__(self):
        t = self._type
        if t.described and DISPID_NEWENUM not in t.members:
            raise TypeError("%s is not a collection" % t.name)
        items = invoke(self._c, t.invoke, DISPID_NEWENUM,
                       DISPATCH_PROPERTYGET | DISPATCH_METHOD, ())
        if not isinstance(items, Enumerator):
            raise TypeError("%s.NewEnum did not return an enumerator" % t.name)
        return items

    def _key(self):
        identity = self._identity
        if identity is None:
            unknown = _abi.query_interface(self._as_parameter_, _abi.IID_IUnknown)
            identity = unknown or self._as_parameter_
            if unknown:
                _abi.release(unknown)
            object.__setattr__(self, "_identity", identity)
        return identity

    def __eq__(self, other):
        """Whether both name the same object of the library."""
        if not isinstance(other, Object):
            return NotImplemented
        return self._key() == other._key()

    def __hash__(self):
        return hash(self._key())

    def __dir__(self):
        members = {m.name for m in self._type.members.values() if m.name and not m.hidden}
        return sorted(members | set(object.__dir__(self)))

    def __repr__(self):
        return "<veltrox.Object %s at 0x%x>" % (self._type.name, self._as_parameter_ or 0)


class Unknown:
    """An interface reference that is not a dispatch object: it holds and
    releases one reference and can only be passed back (enumerators add
    their walk over the items)."""

    __slots__ = ("_as_parameter_", "__weakref__")
    _interface_vt = _abi.VT_UNKNOWN

    def __init__(self, pointer):
        self._as_parameter_ = pointer

    def __del__(self):
        pointer = getattr(self, "_as_parameter_", None)
        if pointer:
            self._as_parameter_ = None
            _abi.release(pointer)


class Enumerator(Unknown):
    """The items of a collection, in the collection's order (IEnumVARIANT)."""

    __slots__ = ()

    def __iter__(self):
        return self

    def __next__(self):
        var = VARIANT()
        fetched = c_uint32()
        p = self._as_parameter_
        hr = _abi.method(p, _abi.ENUM_NEXT, _abi.ENUM_PROTOTYPES[_abi.ENUM_NEXT])(
            p, 1, addressof(var), addressof(fetched))
        if hr < 0:
            raise _failure(hr)
        if fetched.value == 0:
            raise StopIteration
        try:
            return _variant.from_variant(var)
        finally:
            _runtime.VariantClear(addressof(var))


def _wrap_dispatch(pointer):
    return Object(pointer)


def _wrap_unknown(pointer):
    """Takes over the reference at pointer."""
    for iid, kind in ((_abi.IID_IDispatch, Object), (_abi.IID_IEnumVARIANT, Enumerator)):
        other = _abi.query_interface(pointer, iid)
        if other:
            _abi.release(pointer)
            return kind(other)
    return Unknown(pointer)


_variant.wrap_dispatch = _wrap_dispatch
_variant.wrap_unknown = _wrap_unknown


def create(progid):
    """Creates an object by programmatic identifier from the registry, as the
    run time's CreateObjectFromProgID does."""
    out = c_void_p()
    hr = _runtime.CreateObjectFromProgIDUtf8(progid.encode("utf-8"),
                                             addressof(_abi.IID_IDispatch), addressof(out))
    if hr < 0 or not out.value:
        raise _failure(hr if hr < 0 else _abi.E_NOINTERFACE)
    return Object(out.value)
