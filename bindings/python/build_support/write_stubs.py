"""Writes the package's type stubs (__init__.pyi): the package's own part
(package.pyi), then one class per class of the type library, read from its
IDL text as `veltrox typelib` writes it, with every member's parameters,
result type and help string.

Usage: python3 -I write_stubs.py TYPE_LIBRARY.idl PACKAGE.pyi OUTPUT.pyi"""

import re
import sys

# The IDL types as Python sees them.
TYPES = {
    "BSTR": "str",
    "short": "int",
    "long": "int",
    "int": "int",
    "unsigned char": "int",
    "float": "float",
    "double": "float",
    "VARIANT_BOOL": "bool",
    "DATE": "datetime.datetime",
    "VARIANT": "Any",
    "IUnknown*": "Enumerator",
    "IDispatch*": "Object",
    "void": "None",
}

# A class's interface is a dispinterface or a dual interface (derived from
# IDispatch, whose members return an HRESULT and their result through a last
# [out, retval] parameter).
INTERFACE = re.compile(r"^\s*\[(?P<attributes>[^\]]*)\]\s*(?:disp)?interface (?P<name>\w+)"
                       r"(?:\s*:\s*IDispatch)?\s*\{(?P<body>.*?)^\s*\};", re.S | re.M)
COCLASS = re.compile(r"^\s*\[(?P<attributes>[^\n]*)\]\s*coclass (?P<name>\w+)\s*\{"
                     r"\s*\[default\] (?:disp)?interface (?P<interface>\w+);", re.M)
MEMBER = re.compile(r"^\s*\[(?P<attributes>.*)\]\s*\n\s*(?P<result>[\w ]+\*?) (?P<name>\w+)"
                    r"\((?P<parameters>.*)\);\s*$", re.M)
STRING = r'"((?:[^"\\]|\\.)*)"'


def unescape(text):
    return re.sub(r"\\(.)", r"\1", text)


def helpstring(attributes):
    found = re.search(r"helpstring\(" + STRING + r"\)", attributes)
    return unescape(found.group(1)) if found else ""


def split_top_level(text):
    """text split at the commas outside brackets and strings."""
    parts, depth, quoted, start, i = [], 0, False, 0, 0
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "\\":
                i += 1
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
        elif c in "[(":
            depth += 1
        elif c in "])":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
        i += 1
    if text[start:].strip():
        parts.append(text[start:].strip())
    return parts


class Stubs:
    def __init__(self, idl):
        # Objects' Python classes are named after their dispatch interfaces
        # (_Calibration), as the package names them, and described by the
        # help of the class each serves.
        self.class_help = {}
        self.creatable = []
        for c in COCLASS.finditer(idl):
            self.class_help[c.group("interface")] = helpstring(c.group("attributes"))
            if "noncreatable" not in c.group("attributes"):
                self.creatable.append((c.group("name"), c.group("interface")))
        self.interfaces = list(INTERFACE.finditer(idl))
        self.classes = {i.group("name") for i in self.interfaces}

    def python_type(self, idl_type):
        idl_type = idl_type.strip()
        if idl_type in TYPES:
            return TYPES[idl_type]
        if idl_type.endswith("*"):
            pointee = idl_type[:-1].strip()
            if pointee in self.classes:
                return pointee
            if pointee in TYPES:
                return TYPES[pointee]
        return "Any"

    def parameter(self, text):
        attributes, _, declaration = text.rpartition("]")
        idl_type, _, name = declaration.strip().rpartition(" ")
        optional = "optional" in attributes or "defaultvalue" in attributes
        python_type = self.python_type(idl_type)
        # An optional variant whose default is a string takes a string.
        if idl_type.strip() == "VARIANT" and re.search(r'defaultvalue\("', attributes):
            python_type = "str"
        return name, python_type, optional

    def members(self, body):
        """(name, kind, parameters, result, help, id) in the order written;
        kind is propget, propput or method."""
        for m in MEMBER.finditer(body):
            attributes = m.group("attributes")
            if re.search(r"\bhidden\b", attributes) and "fffffffc" not in attributes:
                continue
            kind = "propget" if "propget" in attributes else \
                "propput" if "propput" in attributes else "method"
            identifier = re.search(r"id\((0x[0-9a-f]+)\)", attributes).group(1)
            texts = split_top_level(m.group("parameters"))
            result = m.group("result")
            if result.strip() == "HRESULT":
                # An entry of a dual interface: the result is the retval parameter.
                result = "void"
                if texts and "retval" in texts[-1]:
                    declaration = texts.pop().rpartition("]")[2].strip()
                    result = declaration.rpartition(" ")[0].strip()[:-1]
            parameters = [self.parameter(p) for p in texts]
            yield (m.group("name"), kind, parameters, self.python_type(result),
                   helpstring(attributes), int(identifier, 16))

    def write_class(self, interface, body):
        lines = ["", "class %s(Object):" % interface]
        help_text = self.class_help.get(interface)
        if help_text:
            lines.append("    %s" % docstring(help_text))
        members = list(self.members(body))
        puts = {n for n, kind, *_ in members if kind == "propput"}
        item = None
        for member_name, kind, parameters, result, text, identifier in members:
            doc = docstring(text) if text else "..."
            if identifier == 0xFFFFFFFC:
                element = item or "Any"
                lines.append("    def __iter__(self) -> Iterator[%s]: %s" % (element, doc))
                continue
            if kind == "propput":
                if not any(n == member_name and k == "propget" for n, k, *_ in members):
                    lines.append("    %s: Any" % member_name)
                continue
            if identifier == 0 and parameters:
                item = result
                lines.append("    def __getitem__(self, %s: Any) -> %s: %s"
                             % (parameters[0][0], result, doc))
            if kind == "propget" and not parameters:
                lines.append("    @property")
                lines.append("    def %s(self) -> %s: %s" % (member_name, result, doc))
                if member_name in puts:
                    lines.append("    @%s.setter" % member_name)
                    lines.append("    def %s(self, value: %s) -> None: ..." % (member_name, result))
                if member_name == "Count":
                    lines.append("    def __len__(self) -> int: ...")
                continue
            arguments = ", ".join(
                "%s: %s%s" % (n, t, " | None = None" if optional else "")
                for n, t, optional in parameters)
            lines.append("    def %s(self%s) -> %s: %s"
                         % (member_name, ", " + arguments if arguments else "", result, doc))
        return lines

    def write(self):
        lines = []
        for i in self.interfaces:
            lines += self.write_class(i.group("name"), i.group("body"))
        # The package's function for each creatable class.
        for name, interface in self.creatable:
            lines += ["", "def %s(path: str | os.PathLike[str] | None = None) -> %s:" % (name, interface),
                      '    """A new %s of the library installed with the package; with path, '
                      'that calibration file loaded."""' % name]
        return lines


def docstring(text):
    return '"""%s"""' % text.replace("\\", "\\\\").replace('"""', '\\"\\"\\"')


def main(idl_path, package_path, output_path):
    with open(idl_path, encoding="utf-8") as f:
        idl = f.read()
    stubs = Stubs(idl)
    if not stubs.interfaces:
        sys.exit("%s: no dispatch interface found" % idl_path)
    with open(package_path, encoding="utf-8") as f:
        head = f.read()
    text = ("# Written at build time from the type library; edit build_support instead.\n"
            + head + "\n".join(stubs.write()) + "\n")
    with open(output_path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
