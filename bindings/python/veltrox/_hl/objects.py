"""Late-bound objects: every attribute read, write and call goes through
IDispatch::GetIDsOfNames (cached per object type) and IDispatch::Invoke,
with the kind of each member (property read, property write, method), its
parameters and its help string taken from the object's own type information
at run time (typeinfo).  This level knows no member of any server: a
server's package may replace the attribute of one member of one interface
with a binding of its own (see specialise).  The calls themselves are the
low level's (veltrox._ll.invoke).

Calls into an object are made with the interpreter lock held, so that two
Python threads never use one object at the same time (objects that hosts
change are used by one thread at a time)."""

import inspect
from ctypes import addressof, c_uint32, c_void_p

from .._ll import abi as _abi
from .._ll import library as _runtime
from .._ll import variant as _variant
from .._ll.abi import (
    DISPATCH_METHOD,
    DISPATCH_PROPERTYGET,
    DISPATCH_PROPERTYPUT,
    DISPID_NEWENUM,
    DISPID_PROPERTYPUT,
    DISPID_VALUE,
    VARIANT,
)
from .._ll.errors import failure as _failure
from .._ll.invoke import NOT_IN_PLACE as _NOT_IN_PLACE
from .._ll.invoke import create as _create_raw
from .._ll.invoke import invoke
from .._ll.invoke import invoke_vector as _invoke_vector
from .typeinfo import TypeDescription

_ndarray = _variant.np.ndarray
_float64 = _variant.np.dtype(_variant.np.float64)

# Bindings that a server's package puts in place of the generic attribute of
# one member: (interface identifier, member name in lower case) -> a function
# of (generic attribute, member) that returns the attribute to use.
_specialisations = {}


# What a server's package says of members its type information leaves
# undescribed: (interface identifier, member name in lower case) -> text.
_descriptions = {}

# What identifies an object of an interface in its repr: interface
# identifier -> a function of the object that returns that text.
_identities = {}


def describe(iid, name, text):
    """Makes text the description of member name of the interface iid where
    the type information gives none (its own help string always comes
    first)."""
    _descriptions[(bytes(iid), name.lower())] = text


def identify(iid, function):
    """Makes function(obj) the text that identifies obj in its repr, for
    every object whose type information names the interface iid."""
    _identities[bytes(iid)] = function


def specialise(iid, name, make):
    """Makes make(generic, member) the attribute of member name of the
    interface iid (a GUID) for every object whose type information names that
    interface; generic is the attribute this layer would have used (a
    function for a called member, a property for a property's value)."""
    _specialisations[(bytes(iid), name.lower())] = make


class _TypeTable(TypeDescription):
    """A type description with the Python class of its objects."""

    def __init__(self, pointer):
        super().__init__(pointer)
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


_types = {}


def _type_of(pointer):
    # Objects of one class share one function table.
    key = _abi.vtable(pointer)
    t = _types.get(key)
    if t is None:
        t = _types[key] = _TypeTable(pointer)
    return t


def _type_name(annotation):
    return "any" if annotation is inspect.Parameter.empty else annotation.__name__


def _doc(t, member, kind):
    """The docstring of a member: its help string (or what the server's
    package says of it), then what it is."""
    text = (member.doc or _descriptions.get((t.iid, (member.name or "").lower()))
            or "(The type information gives no description.)")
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
            # One array of doubles, the commonest argument, read in place.
            result = _invoke_vector(self._c, function, memid, flags, first)
            if result is not _NOT_IN_PLACE:
                return result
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
        identity = ""
        function = _identities.get(self._type.iid)
        if function is not None and self._as_parameter_:
            try:
                identity = " " + function(self)
            except Exception:  # a repr never fails: an object that cannot say
                identity = ""  # who it is (a sensor not loaded) is shown without
        return "<veltrox.Object %s%s at 0x%x>" % (self._type.name, identity,
                                                  self._as_parameter_ or 0)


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
    return Object(_create_raw(progid))
