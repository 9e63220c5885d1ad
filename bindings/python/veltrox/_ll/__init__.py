"""The low level: what a C caller sees of the libraries.  Loading them and
binding their C functions (library), the binary layouts (abi), Python
values to and from VARIANTs (variant), the raw IDispatch::Invoke (invoke),
the one error type (errors) and the batch conversion functions (batch).
Nothing here knows a type description or an object class; the object level
lends variant the two functions that wrap a new interface reference."""
