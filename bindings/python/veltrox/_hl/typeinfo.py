"""Type information: what one class of dispatch objects offers, read from
the object's own ITypeInfo (members, their kinds, parameters, help strings)
and completed by GetIDsOfNames for names the type information does not list.
The object level builds its Python classes from these descriptions."""

import ctypes
import datetime
import inspect
from ctypes import addressof, c_int32, c_uint32, c_void_p

from .._ll import abi as _abi
from .._ll import library as _runtime
from .._ll.abi import DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPID_UNKNOWN
from .._ll.errors import failure as _failure
from .._ll.invoke import IID_NULL_ADDRESS as _IID_NULL_ADDRESS
from .._ll.invoke import LCID as _LCID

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


class TypeDescription:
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
