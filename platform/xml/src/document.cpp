// The XML document model over libxml2.
//
// How a load stays inside the named file:
// - We read the file ourselves, whole and as one version of it (a file
//   rewritten while it is read is read again or refused, never parsed as a
//   mix of two versions), and hand libxml2 the bytes: the path is only ever a
//   file-system path, "http://x" is a file name like any other, and the
//   parser never resolves a location.
// - Every parse gets its own SAX handler in which the hooks that would reach
//   outside the document are replaced: the external subset (a DOCTYPE's
//   SYSTEM DTD) is ignored, entity resolution returns nothing, and looking up
//   an external general or parameter entity marks the load as failed and stops
//   the parser before libxml2 could try to read it.
// - As a second wall, a process-wide external entity loader refuses every
//   request made while one of our parses runs on the calling thread; requests
//   from other users of libxml2 in the process go to the loader that was
//   installed before ours.
// - XML_PARSE_HUGE is never set, so libxml2's default limits on entity
//   amplification, nesting depth and text sizes apply: an entity-expansion
//   bomb ends as a fatal error instead of filling memory.
// - XML_PARSE_NOENT makes the parser replace references to internal entities
//   (those declared in the document's own internal subset) by their text, in
//   attribute values and content, as any conforming parser does; external ones
//   never get that far (see above).  XML_PARSE_DTDATTR adds the default
//   attribute values the internal subset declares.
// - Diagnostics go to a structured error handler on the parser context (and,
//   for the duration of the parse, to thread-local handlers that swallow the
//   ones libxml2 raises without a context), so nothing is printed.  Any error
//   at error level or above, other than a validity error, fails the load: a
//   namespace error or an undeclared entity means the tree would not say what
//   the file says.  The first such error is kept, with its line and column,
//   for Document::error().

#include "xmldoc/document.hpp"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>

#include <limits>
#include <mutex>
#include <optional>
#include <string_view>

#include "file_snapshot.hpp"

namespace xmldoc {
namespace {

#if LIBXML_VERSION >= 21200
using ErrorRecord = const xmlError*;
#else
using ErrorRecord = xmlError*;
#endif

// What one parse has seen so far.  Callbacks find it through activeParse.
struct ParseState {
    bool errorReported = false;
    bool externalReference = false;
    LoadError first; // the first failure seen, kept as it is

    bool failed() const noexcept { return errorReported || externalReference; }

    void note(LoadError::Kind kind, std::string_view message, long line, long column) noexcept {
        if (first.kind != LoadError::Kind::None) {
            return;
        }
        try {
            first.message = oneLine(message);
        } catch (...) {
            first.message.clear();
        }
        first.kind = kind;
        first.line = line;
        first.column = column;
    }

    // The parser's messages end in a line feed and may hold others.
    static std::string oneLine(std::string_view text) {
        std::string line;
        for (const char c : text) {
            line += c == '\n' || c == '\r' ? ' ' : c;
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        return line;
    }
};

// The parse running on this thread, if any.  libxml2 calls every callback of a
// parse synchronously on the thread that started it.
thread_local ParseState* activeParse = nullptr;

xmlExternalEntityLoader previousLoader = nullptr;

xmlParserInputPtr guardedLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    if (activeParse != nullptr) {
        return nullptr; // nothing outside the document is read for us
    }
    return previousLoader != nullptr ? previousLoader(url, id, ctxt) : nullptr;
}

// Puts the previous loader back when this library goes away (process exit or
// unloading of the shared object we are linked into), so libxml2 never calls
// into unmapped code.  If someone installed a loader over ours, theirs stays.
struct LoaderRegistration {
    LoaderRegistration() noexcept {
        previousLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(guardedLoader);
    }
    ~LoaderRegistration() {
        if (xmlGetExternalEntityLoader() == guardedLoader) {
            xmlSetExternalEntityLoader(previousLoader);
        }
    }
    LoaderRegistration(const LoaderRegistration&) = delete;
    LoaderRegistration& operator=(const LoaderRegistration&) = delete;
};

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        static LoaderRegistration registration;
    });
}

void recordError(void*, ErrorRecord error) noexcept {
    if (activeParse == nullptr || error == nullptr) {
        return;
    }
    if (error->level >= XML_ERR_ERROR && error->domain != XML_FROM_VALID) {
        activeParse->errorReported = true;
        activeParse->note(LoadError::Kind::Malformed,
                          error->message != nullptr ? error->message : "malformed document",
                          error->line, error->int2);
    }
}

void ignoreMessage(void*, const char*, ...) noexcept {}

void refuseExternal(void* ctx, const xmlChar* name) noexcept {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (activeParse != nullptr) {
        activeParse->externalReference = true;
        const char* text = name != nullptr ? reinterpret_cast<const char*>(name) : "";
        activeParse->note(LoadError::Kind::ExternalReference, text,
                          ctxt->input != nullptr ? ctxt->input->line : 0,
                          ctxt->input != nullptr ? ctxt->input->col : 0);
    }
    xmlStopParser(ctxt);
}

bool isExternalGeneral(const xmlEntity* entity) noexcept {
    return entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY ||
           entity->etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY;
}

// Looks the entity up in the document's own declarations before libxml2's
// handler does, because that handler may start loading an external entity's
// content as a side effect of the lookup.
xmlEntityPtr getEntity(void* ctx, const xmlChar* name) noexcept {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (ctxt->myDoc != nullptr) {
        xmlEntityPtr declared = xmlGetDocEntity(ctxt->myDoc, name);
        if (declared != nullptr && isExternalGeneral(declared)) {
            refuseExternal(ctx, name);
            return nullptr;
        }
    }
    return xmlSAX2GetEntity(ctx, name);
}

xmlEntityPtr getParameterEntity(void* ctx, const xmlChar* name) noexcept {
    xmlEntityPtr entity = xmlSAX2GetParameterEntity(ctx, name);
    if (entity != nullptr && entity->etype == XML_EXTERNAL_PARAMETER_ENTITY) {
        refuseExternal(ctx, name);
        return nullptr;
    }
    return entity;
}

xmlParserInputPtr resolveNothing(void*, const xmlChar*, const xmlChar*) noexcept {
    return nullptr;
}

void ignoreExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) noexcept {}

// libxml2 numbers an element by the line on which its start tag ends; a
// message is more use with the line on which the tag starts.  The parser
// calls this with its input just past the tag's attributes, and no '<' can
// stand inside a tag, so the tag starts at the last '<' before that point.
void startElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                  int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                  const xmlChar** attributes) noexcept {
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes,
                          nbDefaulted, attributes);
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    const xmlParserInput* input = ctxt->input;
    xmlNodePtr node = ctxt->node;
    if (input == nullptr || input->base == nullptr || input->cur == nullptr || node == nullptr ||
        node->type != XML_ELEMENT_NODE || node->line == 0 || node->line == 65535) {
        return;
    }
    long breaks = 0;
    for (const xmlChar* p = input->cur; p > input->base;) {
        --p;
        if (*p == '<') {
            if (breaks < node->line) {
                node->line = static_cast<unsigned short>(node->line - breaks);
            }
            return;
        }
        breaks += *p == '\n' ? 1 : 0;
    }
}

struct FreeContext {
    void operator()(xmlParserCtxtPtr ctxt) const noexcept { xmlFreeParserCtxt(ctxt); }
};
using ContextHandle = std::unique_ptr<xmlParserCtxt, FreeContext>;

// Marks a parse as running on this thread and routes the thread's global
// libxml2 diagnostics into it, restoring everything on the way out.
class ParseScope {
public:
    explicit ParseScope(ParseState& state) noexcept
        : outer_(activeParse), generic_(xmlGenericError), genericContext_(xmlGenericErrorContext),
          structured_(xmlStructuredError), structuredContext_(xmlStructuredErrorContext) {
        activeParse = &state;
        xmlSetGenericErrorFunc(nullptr, ignoreMessage);
        xmlSetStructuredErrorFunc(nullptr, recordError);
    }
    ~ParseScope() {
        xmlSetStructuredErrorFunc(structuredContext_, structured_);
        xmlSetGenericErrorFunc(genericContext_, generic_);
        activeParse = outer_;
    }
    ParseScope(const ParseScope&) = delete;
    ParseScope& operator=(const ParseScope&) = delete;

private:
    ParseState* outer_;
    xmlGenericErrorFunc generic_;
    void* genericContext_;
    xmlStructuredErrorFunc structured_;
    void* structuredContext_;
};

// XML_PARSE_NOERROR and XML_PARSE_NOWARNING are left out on purpose: some
// libxml2 releases then stop calling the structured handler, and we need it to
// see namespace errors and undeclared entities.
constexpr int parseOptions = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_DTDATTR;

// libxml2 takes a NUL character after the document element for the end of
// its input and reports success without looking further; every byte decoded
// from the file must have been consumed.
bool readToTheEnd(const xmlParserCtxt* ctxt) noexcept {
    const xmlParserInput* input = ctxt->input;
    return input == nullptr || input->cur == nullptr || input->end == nullptr ||
           input->cur >= input->end;
}

LoadError unreadable(std::string message) {
    LoadError error;
    error.kind = LoadError::Kind::Unreadable;
    error.message = std::move(message);
    return error;
}

// Where the parser stands, for failures it does not report itself.
LoadError malformedHere(const xmlParserCtxt* ctxt, std::string message) {
    LoadError error;
    error.kind = LoadError::Kind::Malformed;
    error.message = std::move(message);
    if (ctxt->input != nullptr) {
        error.line = ctxt->input->line;
        error.column = ctxt->input->col;
    }
    return error;
}

xmlDocPtr parseFile(const std::string& path, LoadError& failure) {
    initialiseOnce();
    if (path.empty() || path.find('\0') != std::string::npos) {
        failure = unreadable(path.empty() ? "no file named" : "a file name with a NUL character");
        return nullptr;
    }
    std::string problem;
    const std::optional<std::string> text = readFileSnapshot(path, problem);
    if (!text) {
        failure = unreadable(std::move(problem));
        return nullptr;
    }
    if (text->size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        failure = unreadable("too large to parse");
        return nullptr;
    }

    ContextHandle ctxt(xmlNewParserCtxt());
    if (!ctxt || ctxt->sax == nullptr) {
        failure = unreadable("out of memory");
        return nullptr;
    }
    // The handler belongs to this context alone.
    xmlSAXHandler* sax = ctxt->sax;
    sax->serror = recordError;
    sax->error = ignoreMessage;
    sax->warning = ignoreMessage;
    sax->fatalError = ignoreMessage;
    sax->getEntity = getEntity;
    sax->getParameterEntity = getParameterEntity;
    sax->resolveEntity = resolveNothing;
    sax->externalSubset = ignoreExternalSubset;
    sax->startElementNs = startElement;

    ParseState state;
    ParseScope scope(state);
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt.get(), text->data(), static_cast<int>(text->size()),
                                      nullptr, nullptr, parseOptions);
    const bool complete =
        doc != nullptr && xmlDocGetRootElement(doc) != nullptr && readToTheEnd(ctxt.get());
    if (!state.failed() && ctxt->wellFormed && ctxt->nsWellFormed && complete) {
        return doc;
    }
    xmlFreeDoc(doc);
    if (state.first.kind != LoadError::Kind::None) {
        failure = state.first;
    } else if (doc != nullptr && xmlDocGetRootElement(doc) == nullptr) {
        failure = malformedHere(ctxt.get(), "no document element");
    } else if (doc != nullptr && !readToTheEnd(ctxt.get())) {
        failure = malformedHere(ctxt.get(), "a NUL character after the document element");
    } else {
        failure = malformedHere(ctxt.get(), "not a well-formed document");
    }
    return nullptr;
}

// Takes ownership of a string libxml2 allocated.
std::string adopt(xmlChar* text) {
    if (text == nullptr) {
        return {};
    }
    struct Free {
        void operator()(xmlChar* p) const noexcept { xmlFree(p); }
    };
    std::unique_ptr<xmlChar, Free> owned(text);
    return std::string(reinterpret_cast<const char*>(owned.get()));
}

std::string_view view(const xmlChar* text) noexcept {
    return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text))
                           : std::string_view();
}

bool isBlank(const xmlChar* text) noexcept {
    for (const char c : view(text)) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            return false;
        }
    }
    return true;
}

// prefix:local or local, compared without building a string.
bool nameEquals(const xmlNs* ns, const xmlChar* local, std::string_view wanted) noexcept {
    const std::string_view name = view(local);
    if (ns == nullptr || ns->prefix == nullptr) {
        return wanted == name;
    }
    const std::string_view prefix = view(ns->prefix);
    return wanted.size() == prefix.size() + 1 + name.size() && wanted.starts_with(prefix) &&
           wanted[prefix.size()] == ':' && wanted.ends_with(name);
}

std::string_view pseudoName(NodeKind kind) noexcept {
    switch (kind) {
    case NodeKind::Text:
        return "#text";
    case NodeKind::CData:
        return "#cdata-section";
    case NodeKind::Comment:
        return "#comment";
    case NodeKind::ProcessingInstruction:
        return "#processing-instruction";
    case NodeKind::Element:
    case NodeKind::Other:
        break;
    }
    return "#other";
}

// The node after node in document order within the subtree of top, entering
// only elements (an entity reference's children belong to its declaration).
xmlNodePtr nextInOrder(xmlNodePtr node, xmlNodePtr top) noexcept {
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
        return node->children;
    }
    while (node != top) {
        if (node->next != nullptr) {
            return node->next;
        }
        node = node->parent;
    }
    return nullptr;
}

xmlNodePtr nextElement(xmlNodePtr node, xmlNodePtr top) noexcept {
    do {
        node = nextInOrder(node, top);
    } while (node != nullptr && node->type != XML_ELEMENT_NODE);
    return node;
}

} // namespace

NodeKind Node::kind() const noexcept {
    switch (node_->type) {
    case XML_ELEMENT_NODE:
        return NodeKind::Element;
    case XML_TEXT_NODE:
        return NodeKind::Text;
    case XML_CDATA_SECTION_NODE:
        return NodeKind::CData;
    case XML_COMMENT_NODE:
        return NodeKind::Comment;
    case XML_PI_NODE:
        return NodeKind::ProcessingInstruction;
    default:
        return NodeKind::Other;
    }
}

std::string Node::localName() const {
    if (!isElement()) {
        return std::string(pseudoName(kind()));
    }
    return std::string(view(node_->name));
}

std::string Node::qualifiedName() const {
    if (!isElement()) {
        return std::string(pseudoName(kind()));
    }
    std::string name;
    if (node_->ns != nullptr && node_->ns->prefix != nullptr) {
        name = view(node_->ns->prefix);
        name += ':';
    }
    name += view(node_->name);
    return name;
}

std::vector<Node> Node::children() const {
    std::vector<Node> result;
    if (!isElement()) {
        return result;
    }
    for (xmlNodePtr child = node_->children; child != nullptr; child = child->next) {
        if (child->type == XML_TEXT_NODE && isBlank(child->content)) {
            continue;
        }
        result.push_back(Node(child));
    }
    return result;
}

std::vector<Node> Node::descendantsByName(std::string_view qualifiedName) const {
    std::vector<Node> result;
    if (!isElement()) {
        return result;
    }
    for (xmlNodePtr element = nextElement(node_, node_); element != nullptr;
         element = nextElement(element, node_)) {
        if (nameEquals(element->ns, element->name, qualifiedName)) {
            result.push_back(Node(element));
        }
    }
    return result;
}

std::optional<std::string> Node::attribute(std::string_view qualifiedName) const {
    if (!isElement()) {
        return std::nullopt;
    }
    for (xmlAttrPtr attr = node_->properties; attr != nullptr; attr = attr->next) {
        if (nameEquals(attr->ns, attr->name, qualifiedName)) {
            return adopt(xmlNodeListGetString(node_->doc, attr->children, 1));
        }
    }
    // Namespace declarations are kept apart from ordinary attributes.
    for (const xmlNs* ns = node_->nsDef; ns != nullptr; ns = ns->next) {
        const std::string_view prefix = view(ns->prefix);
        const bool matches = ns->prefix == nullptr ? qualifiedName == "xmlns"
                                                   : qualifiedName.size() == 6 + prefix.size() &&
                                                         qualifiedName.starts_with("xmlns:") &&
                                                         qualifiedName.ends_with(prefix);
        if (matches) {
            return std::string(view(ns->href));
        }
    }
    return std::nullopt;
}

std::string Node::text() const {
    return adopt(xmlNodeGetContent(node_));
}

long Node::line() const noexcept {
    const long line = xmlGetLineNo(node_);
    return line > 0 ? line : 0;
}

Document::Document() noexcept = default;
Document::~Document() = default;
Document::Document(Document&& other) noexcept = default;
Document& Document::operator=(Document&& other) noexcept = default;

void Document::Release::operator()(_xmlDoc* doc) const noexcept {
    xmlFreeDoc(doc);
}

bool Document::load(const std::string& path) noexcept {
    doc_.reset();
    error_ = LoadError{};
    try {
        doc_.reset(parseFile(path, error_));
    } catch (...) {
        doc_.reset();
        error_.kind = LoadError::Kind::Unreadable;
        error_.message.clear(); // out of memory: no room for words either
    }
    return doc_ != nullptr;
}

std::optional<Node> Document::root() const noexcept {
    if (!doc_) {
        return std::nullopt;
    }
    xmlNodePtr element = xmlDocGetRootElement(doc_.get());
    if (element == nullptr) {
        return std::nullopt;
    }
    return Node(element);
}

} // namespace xmldoc
