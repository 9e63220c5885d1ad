"""The one error type of the package, made from a failed call's HRESULT
and, when the callee filled one, its error record (EXCEPINFO)."""

from . import library
from .abi import DISP_E_EXCEPTION


class Error(Exception):
    """A failure the library or the run time reported: its error number (a
    signed 32-bit value, such as the library's error constants), source,
    description and help context (None when it has none).

    detail, when not None, says more than the library's own description:
    the shape of an array and the widths allowed, a column, or why a
    calibration file did not load (its path, line, attribute and value);
    cause then holds that load failure's fields as a dict (kind, path, line,
    column, element, attribute, value, problem).  str() gives the
    description, then the number and source, then the detail."""

    def __init__(self, number, source, description, help_context=None, detail=None, cause=None):
        super().__init__(number, source, description, help_context)
        self.number = number
        self.source = source
        self.description = description
        self.help_context = help_context
        self.detail = detail
        self.cause = cause

    def __str__(self):
        text = "%s (0x%08X, %s)" % (self.description, self.number & 0xFFFFFFFF,
                                    self.source or "no source")
        return text if self.detail is None else "%s: %s" % (text, self.detail)

    def with_detail(self, detail, cause=None):
        """The same error with detail (and cause) added."""
        return Error(self.number, self.source, self.description, self.help_context, detail,
                     cause if cause is not None else self.cause)


def failure(hr, excepinfo=None):
    """The Error for a failed call; frees the strings in excepinfo."""
    if hr == DISP_E_EXCEPTION and excepinfo is not None:
        try:
            source = library.bstr_to_str(excepinfo.bstrSource)
            description = library.bstr_to_str(excepinfo.bstrDescription)
            number = excepinfo.scode or excepinfo.wCode
        finally:
            free_excepinfo(excepinfo)
        context = excepinfo.dwHelpContext or None
        return Error(number, source, description, context)
    if excepinfo is not None:
        free_excepinfo(excepinfo)
    return Error(hr, "", library.message(hr), None)


def free_excepinfo(e):
    for field in ("bstrSource", "bstrDescription", "bstrHelpFile"):
        value = getattr(e, field)
        if value:
            library.SysFreeString(value)
            setattr(e, field, None)
