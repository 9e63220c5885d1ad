// A small, read-only XML document model over libxml2.
//
// A Document loads one local file; its Nodes are light handles into the parsed
// tree.  All text going in and out is UTF-8, whatever encoding the file itself
// declares.  Loading is hardened: nothing outside the named file is ever read
// (no network, no external DTD, no external entity), a document that refers to
// an external entity does not load at all, and libxml2's default limits on
// entity expansion stay in force.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// libxml2's own node and document records; only pointers to them appear here.
struct _xmlNode;
struct _xmlDoc;

namespace xmldoc {

enum class NodeKind { Element, Text, CData, Comment, ProcessingInstruction, Other };

// A handle to one node of a loaded document.  Copying it copies the handle, not
// the node.  It stays valid while the Document it came from is alive and has
// not been loaded again; using it afterwards is undefined.
class Node {
public:
    NodeKind kind() const noexcept;
    bool isElement() const noexcept { return kind() == NodeKind::Element; }

    // An element's name without its namespace prefix.  Other nodes give a name
    // starting with '#' ("#text", "#cdata-section", "#comment",
    // "#processing-instruction", "#other"), which no element name can equal.
    std::string localName() const;

    // An element's name as written, prefix included ("cal:FTSensor").  Other
    // nodes give the same text as localName().
    std::string qualifiedName() const;

    // Every child node in document order: elements, text, CDATA sections,
    // comments and processing instructions alike, except text nodes made only
    // of white space (space, tab, carriage return, line feed).
    std::vector<Node> children() const;

    // Every element below this node, at any depth, in document order, whose
    // qualified name equals the given text exactly.  The node itself is not
    // included.
    std::vector<Node> descendantsByName(std::string_view qualifiedName) const;

    // The value of the attribute whose qualified name (prefix included) equals
    // the given text exactly and case-sensitively, with entity and character
    // references replaced.  Namespace declarations ("xmlns", "xmlns:p") are
    // attributes too.  nullopt when there is no such attribute or this node is
    // not an element.  Present and empty gives the empty string.
    std::optional<std::string> attribute(std::string_view qualifiedName) const;

    // The character data (text and CDATA) of this node and all its
    // descendants, joined in document order, white space kept as it is.
    // Comments and processing instructions inside an element do not count; for
    // a text, comment or processing-instruction node it is its own content.
    std::string text() const;

    // The line of the file on which the node stands, counted from 1 (for an
    // element, the line its start tag ends on); 0 when the parser kept none.
    long line() const noexcept;

    friend bool operator==(const Node&, const Node&) = default;

private:
    friend class Document;
    explicit Node(_xmlNode* node) noexcept : node_(node) {}

    _xmlNode* node_;
};

// Why the last load of a Document failed.
struct LoadError {
    enum class Kind {
        None,              // the load succeeded, or nothing was loaded yet
        Unreadable,        // the file could not be read (missing, not a file, too large, ...)
        Malformed,         // the text is not a well-formed, namespace-well-formed document
        ExternalReference, // the document refers to something outside the file
    };
    Kind kind = Kind::None;
    // The system's or the parser's own words, on one line: "No such file or
    // directory", "Opening and ending tag mismatch: Calibration line 4 and
    // FTSensor".  For an external reference, the entity's name.
    std::string message;
    long line = 0;   // where in the file, counted from 1; 0 when the failure has no place
    long column = 0; // the same for the column, when the parser gives one
};

// One parsed document.  Movable, not copyable; the destructor releases the
// whole tree, after which no Node taken from it may be used.
class Document {
public:
    Document() noexcept;
    ~Document();
    Document(Document&& other) noexcept;
    Document& operator=(Document&& other) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Reads and parses the local file at path, synchronously, replacing
    // whatever this Document held before (earlier Nodes become invalid).
    // The path is a file-system path, never a URL.  Returns true only when the
    // whole file was read and is a well-formed, namespace-well-formed document
    // that needs nothing from outside the file; false, without throwing, for a
    // missing, unreadable or non-regular file, a malformed document, a
    // document that refers to an external entity or to an undeclared one, or
    // one that exceeds libxml2's limits (entity expansion, depth, sizes).
    bool load(const std::string& path) noexcept;

    // The document element after a successful load; nullopt otherwise.
    std::optional<Node> root() const noexcept;

    // Why the last load failed: the first error the parser reported, with
    // its place in the file, or why the file could not be read.  Kind::None
    // after a successful load.
    const LoadError& error() const noexcept { return error_; }

private:
    struct Release {
        void operator()(_xmlDoc* doc) const noexcept;
    };
    std::unique_ptr<_xmlDoc, Release> doc_;
    LoadError error_;
};

} // namespace xmldoc
