"""The object level: type information (typeinfo), late-bound objects and
collections (objects), creation (create) and conversion (conversion), built
on the low level's calls (veltrox._ll)."""
