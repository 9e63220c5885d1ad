// Tests of the XML document model: names, attributes, child nodes, descendants,
// text, load failures, the refusal of anything outside the file, encodings and
// reloading.

#include "xmldoc/document.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using xmldoc::Document;
using xmldoc::Node;
using xmldoc::NodeKind;

// A private directory for one test's documents, removed afterwards.
class XmlFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Shared by the tests of one process, so two fixtures get different numbers. The process
        // id separates test programs running at the same time, and the random part avoids a
        // directory left behind by an earlier process with the same id.
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        dir_ = fs::temp_directory_path() /
               ("xmldoc-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
                "-" + std::to_string(random()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code does not throw, so a failed removal cannot fail a test
        // that has already passed.
        fs::remove_all(dir_, ignored);
    }

    std::string write(const std::string& name, const std::string& bytes) const {
        const fs::path path = dir_ / name;
        // Binary mode and an explicit length put the bytes on disk exactly as given. Tests rely on
        // this for carriage returns, embedded NULs and UTF-16. An existing file of the same name
        // is replaced.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Looked at after close, because buffered data may not reach the file until then.
        EXPECT_TRUE(out) << "could not write " << path;
        return path.string();
    }

    // Loads the text as a document and returns its root element.
    Node loadRoot(const std::string& bytes) {
        // Gives each call its own file name, but all calls load into the same doc_. Tests that
        // call this more than once finish with one root before asking for the next.
        const std::string path = write("doc" + std::to_string(next_++) + ".xml", bytes);
        EXPECT_TRUE(doc_.load(path)) << bytes;
        std::optional<Node> root = doc_.root();
        if (!root) {
            ADD_FAILURE() << "no root element";
            // There is no Node to return here, and a failed expectation alone would let the
            // function run on. The exception ends the test.
            throw std::runtime_error("document did not load");
        }
        return *root;
    }

    static std::vector<std::string> localNames(const std::vector<Node>& nodes) {
        std::vector<std::string> names;
        for (const Node& node : nodes) {
            names.push_back(node.localName());
        }
        return names;
    }

    static std::vector<std::string> attributeValues(const std::vector<Node>& nodes,
                                                    const std::string& name) {
        std::vector<std::string> values;
        for (const Node& node : nodes) {
            // The marker keeps a missing attribute apart from one that is present with an empty
            // value.
            values.push_back(node.attribute(name).value_or("<absent>"));
        }
        return values;
    }

    fs::path dir_;
    // Held by the fixture and not by loadRoot, so the document is still there while a test walks
    // the nodes it got back.
    Document doc_;
    int next_ = 0;
};

// ---------------------------------------------------------------------------
// Names

TEST_F(XmlFiles, PrefixedRootHasLocalAndQualifiedName) {
    const Node root = loadRoot(R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a comment before the root element -->
<cal:FTSensor xmlns:cal="urn:example:calibration"><cal:Calibration/><Axis/></cal:FTSensor>)");
    // The comment ahead of the root is a top-level node as well, so the root has to be picked by
    // kind and not as the first node of the document.
    EXPECT_TRUE(root.isElement());
    EXPECT_EQ(root.kind(), NodeKind::Element);
    EXPECT_EQ(root.localName(), "FTSensor");
    EXPECT_EQ(root.qualifiedName(), "cal:FTSensor");

    const std::vector<Node> kids = root.children();
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0].localName(), "Calibration");
    EXPECT_EQ(kids[0].qualifiedName(), "cal:Calibration");
    EXPECT_EQ(kids[1].localName(), "Axis");
    EXPECT_EQ(kids[1].qualifiedName(), "Axis");
}

TEST_F(XmlFiles, DefaultNamespaceLeavesNamesUnprefixed) {
    const Node root = loadRoot(R"(<FTSensor xmlns="urn:example:calibration"/>)");
    // A default namespace changes what the name belongs to but not how it is written, so both
    // forms of the name are the same.
    EXPECT_EQ(root.localName(), "FTSensor");
    EXPECT_EQ(root.qualifiedName(), "FTSensor");
}

TEST_F(XmlFiles, NonElementNamesNeverMatchAnElementName) {
    // The processing instruction's target and the comment's text are valid
    // element names; the nodes' own names must not be.
    const Node root = loadRoot("<r>text<!--Axis--><?Axis data?><![CDATA[Axis]]><e/></r>");
    const std::vector<Node> kids = root.children();
    ASSERT_EQ(kids.size(), 5u);
    // Stops one short of the end because the last child is the element e. Writing the bound as i +
    // 1 avoids the wrap-around that size() - 1 would give for an empty vector.
    for (std::size_t i = 0; i + 1 < kids.size(); ++i) {
        EXPECT_FALSE(kids[i].isElement());
        // No XML name can begin with '#', so a search by element name cannot hit one of these
        // nodes by accident.
        EXPECT_EQ(kids[i].localName().front(), '#') << kids[i].localName();
        EXPECT_EQ(kids[i].qualifiedName(), kids[i].localName());
    }
    EXPECT_EQ(localNames(kids),
              (std::vector<std::string>{"#text", "#comment", "#processing-instruction",
                                        "#cdata-section", "e"}));
}

// ---------------------------------------------------------------------------
// Attributes

struct AttributeCase {
    const char* name;
    // An empty optional means the attribute is not there; an empty string means it is there
    // without content.
    std::optional<std::string> expected;
};

TEST_F(XmlFiles, AttributesMatchTheQualifiedNameExactly) {
    // The internal subset adds two things the start tag does not spell out. The entity maker
    // contains a reference of its own, so &maker; ends as Example & Co, and Defaulted gets its
    // value although the element never mentions it.
    const Node root = loadRoot(R"(<!DOCTYPE FTSensor [
  <!ENTITY maker "Example &amp; Co">
  <!ATTLIST FTSensor Defaulted CDATA "from the internal subset">
]>
<FTSensor xmlns:x="urn:example:x" Serial="FT7" serial="lower case" Empty=""
          x:Family="Analog" Refs="a&amp;b &lt;&gt; &quot;&apos; &#65;&#x42;&#x20AC; &maker;"
          Lines="one
two&#10;three" Tabs="a&#9;b"/>)");

    // In Refs, &#65; is A, &#x42; is B and &#x20AC; is the euro sign, which is the three bytes E2
    // 82 AC in UTF-8. The variants of Serial, serial and SERIAL show that case counts.
    const AttributeCase cases[] = {
        {"Serial", "FT7"},
        {"serial", "lower case"},
        {"SERIAL", std::nullopt},
        {"Empty", ""},
        {"Missing", std::nullopt},
        {"Family", std::nullopt}, // written with a prefix: the prefix is part of the name
        {"x:Family", "Analog"},
        {"y:Family", std::nullopt},
        {"xmlns:x", "urn:example:x"},
        {"Refs", "a&b <> \"' AB\xE2\x82\xAC Example & Co"},
        {"Lines", "one two\nthree"}, // a literal line break becomes a space, &#10; stays
        {"Tabs", "a\tb"},
        {"Defaulted", "from the internal subset"},
    };
    for (const AttributeCase& c : cases) {
        EXPECT_EQ(root.attribute(c.name), c.expected) << c.name;
    }
}

TEST_F(XmlFiles, NonElementsHaveNoAttributes) {
    const Node root = loadRoot(R"(<r a="1">text<!--c--></r>)");
    // The root does carry an attribute named a, so an answer for a child would mean that the
    // lookup had strayed to its parent.
    for (const Node& child : root.children()) {
        EXPECT_EQ(child.attribute("a"), std::nullopt) << child.localName();
    }
}

// ---------------------------------------------------------------------------
// Child nodes

TEST_F(XmlFiles, ChildrenKeepEveryNodeButBlankText) {
    const Node root = loadRoot("<WithCalibration>\n"
                               "\t<!-- note -->\r\n"
                               "  <?target some data?>\n"
                               "  <![CDATA[ <raw> & ]]>\n"
                               "  stray text\n"
                               "  <ForceUnits>N</ForceUnits>\n"
                               "  <![CDATA[   ]]>\n"
                               "</WithCalibration>");
    const std::vector<Node> kids = root.children();
    std::vector<NodeKind> kinds;
    for (const Node& kid : kids) {
        kinds.push_back(kid.kind());
    }
    // The line breaks and indents between the nodes are gone, yet the last CDATA section is kept
    // although it holds nothing but three spaces: blankness removes text nodes, not CDATA.
    EXPECT_EQ(kinds, (std::vector<NodeKind>{NodeKind::Comment, NodeKind::ProcessingInstruction,
                                            NodeKind::CData, NodeKind::Text, NodeKind::Element,
                                            NodeKind::CData}));
    ASSERT_EQ(kids.size(), 6u);
    EXPECT_EQ(kids[0].text(), " note ");
    EXPECT_EQ(kids[2].text(), " <raw> & ");
    // The text node runs from the end of the CDATA section to the ForceUnits tag. Its own leading
    // and trailing blanks stay, since a text node is kept or dropped as a whole.
    EXPECT_EQ(kids[3].text(), "\n  stray text\n  ");
    EXPECT_EQ(kids[4].text(), "N");
    // The size is tested first, so index 0 is not touched when the list is empty.
    EXPECT_TRUE(kids[4].children().size() == 1 && kids[4].children()[0].kind() == NodeKind::Text);
}

TEST_F(XmlFiles, BlankTextIsLeftOutWhateverItsForm) {
    // Spaces, tabs, line breaks and character references to them are blank;
    // a no-break space is not.
    const Node root = loadRoot("<r><a> \t\r\n</a><b>&#32;&#x9;&#10;</b><c>\xC2\xA0</c><d/></r>");
    const std::vector<Node> kids = root.children();
    ASSERT_EQ(kids.size(), 4u);
    EXPECT_TRUE(kids[0].children().empty());
    EXPECT_TRUE(kids[1].children().empty());
    ASSERT_EQ(kids[2].children().size(), 1u);
    EXPECT_EQ(kids[2].children()[0].text(), "\xC2\xA0");
    EXPECT_TRUE(kids[3].children().empty());
    EXPECT_TRUE(kids[2].children()[0].children().empty()); // a text node has no children
}

TEST_F(XmlFiles, InternalEntityMarkupBecomesOrdinaryNodes) {
    const Node root = loadRoot(R"(<!DOCTYPE Calibration [
  <!ENTITY axis "<Axis Name='Fx' max='&#49;0'/>">
]>
<Calibration>&axis;<Axis Name="Fy"/></Calibration>)");
    const std::vector<Node> kids = root.children();
    // The expanded element stands directly among the children, ahead of the one written out in the
    // document; no node for the reference itself comes between. In max, &#49; is the digit 1, so
    // the value is 10.
    EXPECT_EQ(localNames(kids), (std::vector<std::string>{"Axis", "Axis"}));
    EXPECT_EQ(attributeValues(kids, "Name"), (std::vector<std::string>{"Fx", "Fy"}));
    EXPECT_EQ(attributeValues(kids, "max"), (std::vector<std::string>{"10", "<absent>"}));
}

// ---------------------------------------------------------------------------
// Descendants

TEST_F(XmlFiles, DescendantsAtAnyDepthInDocumentOrder) {
    const Node root = loadRoot(R"(<Calibration xmlns:x="urn:x" PartNumber="root itself">
  <Calibration PartNumber="1"><Calibration PartNumber="2"/></Calibration>
  <Group>
    <!-- <Calibration PartNumber="commented out"/> -->
    <Inner><Deeper><Calibration PartNumber="3"/></Deeper></Inner>
    <calibration PartNumber="lower case"/>
    <x:Calibration PartNumber="prefixed"/>
  </Group>
  <Calibration PartNumber="4">text<Calibration PartNumber="5"/></Calibration>
</Calibration>)");

    // The order is that of the start tags: 2 lies inside 1 and comes before 3, and 4 comes before
    // the 5 it contains. The starting element is left out although its name matches, and so are
    // the commented, lower-case and prefixed ones.
    EXPECT_EQ(attributeValues(root.descendantsByName("Calibration"), "PartNumber"),
              (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(attributeValues(root.descendantsByName("x:Calibration"), "PartNumber"),
              (std::vector<std::string>{"prefixed"}));
    EXPECT_TRUE(root.descendantsByName("CALIBRATION").empty());
    EXPECT_TRUE(root.descendantsByName("").empty());

    // Searching from an inner element stays inside it.
    const std::vector<Node> groups = root.descendantsByName("Group");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(attributeValues(groups[0].descendantsByName("Calibration"), "PartNumber"),
              (std::vector<std::string>{"3"}));
    const std::vector<Node> leaves = root.descendantsByName("Deeper");
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].descendantsByName("Calibration").size(), 1u);
    EXPECT_TRUE(
        leaves[0].descendantsByName("Calibration")[0].descendantsByName("Calibration").empty());
}

TEST_F(XmlFiles, DescendantsAreTheNodesChildrenReturns) {
    const Node root = loadRoot("<r><a/><b><a/></b></r>");
    const std::vector<Node> found = root.descendantsByName("a");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], root.children()[0]);
    EXPECT_EQ(found[1], root.children()[1].children()[0]);
    // Both elements are a plain <a/> with the same name and no content, so comparing them unequal
    // shows that equality means the same node in the tree, not the same look.
    EXPECT_NE(found[0], found[1]);
}

// ---------------------------------------------------------------------------
// Text

TEST_F(XmlFiles, ElementTextJoinsAllCharacterData) {
    const Node root = loadRoot(R"(<!DOCTYPE a [<!ENTITY name "internal">]>
<a>one<b>two<![CDATA[<three>]]><c>&#x33;</c></b><!--not text-->four&amp;<?pi not text?>&name;</a>)");
    // The pieces are one, two, <three>, 3 from &#x33;, four& and internal from the entity, joined
    // in document order with nothing between them. The comment and the processing instruction add
    // nothing, although asking a comment itself for its text does give its content.
    EXPECT_EQ(root.text(), "onetwo<three>3four&internal");
    EXPECT_EQ(root.children()[1].text(), "two<three>3");
}

TEST_F(XmlFiles, TextKeepsWhiteSpaceAndEmptyElementsGiveNothing) {
    const Node root = loadRoot("<r><p>  C:\\cal\\a &amp; b.xml\t</p><e/><f></f></r>");
    const std::vector<Node> kids = root.children();
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(kids[0].text(), "  C:\\cal\\a & b.xml\t");
    // The self-closed form and the pair of tags with nothing between them give the same empty
    // string.
    EXPECT_EQ(kids[1].text(), "");
    EXPECT_EQ(kids[2].text(), "");
}

// ---------------------------------------------------------------------------
// Load failures

struct BadDocument {
    // Also becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    std::string content;
};

// GoogleTest finds this by overload when it describes a parameter. Without it the report would
// dump the object's bytes, and some of these documents are very long.
void PrintTo(const BadDocument& document, std::ostream* out) {
    *out << document.name;
}

// Takes the file helpers from one base and the parameter from the other, because XmlFiles is a
// plain fixture and is also used by tests without parameters.
class LoadFailures : public XmlFiles, public ::testing::WithParamInterface<BadDocument> {};

TEST_P(LoadFailures, FailQuietlyAndLeaveNoRoot) {
    const std::string path = write("bad.xml", GetParam().content);
    // Loading something valid first gives the failing load a root to clear; with a new Document
    // the missing root would prove little.
    ASSERT_TRUE(doc_.load(write("good.xml", "<good/>")));
    ::testing::internal::CaptureStderr();
    // Nothing but the load runs while the stream is captured, so whatever was printed came from
    // it.
    const bool loaded = doc_.load(path);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(doc_.root().has_value()); // the earlier document is gone, too
    EXPECT_EQ(printed, "");
    // The parser's own words, on one line.
    EXPECT_EQ(doc_.error().kind, xmldoc::LoadError::Kind::Malformed);
    EXPECT_FALSE(doc_.error().message.empty());
    EXPECT_EQ(doc_.error().message.find('\n'), std::string::npos) << doc_.error().message;
}

// The result is balanced, as nested(2) gives <a><a></a></a>, so its depth is the one thing a
// parser can object to.
std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "<a>";
    }
    for (int i = 0; i < depth; ++i) {
        text += "</a>";
    }
    return text;
}

// NulAfterRoot passes its length because a literal converted without one would end at the NUL and
// leave a valid document: 11 bytes of root, the NUL and 7 bytes of <more/> make 19.
// DeclaredEncodingLies is sound in itself, too, but its bytes are single-byte text under a UTF-16
// declaration.
const BadDocument badDocuments[] = {
    {"Empty", ""},
    {"OnlyBlanks", " \n\t\n"},
    {"OnlyDeclaration", "<?xml version=\"1.0\"?>\n"},
    {"OnlyComment", "<!-- nothing else -->"},
    {"NotXml", "Serial=FT7\nNumGages=6\n"},
    {"MismatchedTags", "<FTSensor><Calibration></FTSensor></Calibration>"},
    {"Truncated", "<FTSensor Serial=\"FT7\"><Calibration PartNumber=\"A"},
    {"TruncatedAfterRoot", "<FTSensor><Calibration/>"},
    {"UnquotedAttribute", "<FTSensor Serial=FT7/>"},
    {"DuplicateAttribute", "<FTSensor Serial=\"1\" Serial=\"2\"/>"},
    {"SecondRoot", "<FTSensor/><FTSensor/>"},
    {"TrailingText", "<FTSensor/>trailing"},
    {"NulAfterRoot", std::string("<FTSensor/>\0<more/>", 19)},
    {"UndeclaredPrefix", "<cal:FTSensor/>"},
    {"UndeclaredAttributePrefix", "<FTSensor cal:Serial=\"1\"/>"},
    {"UndeclaredEntity", "<FTSensor>&nbsp;</FTSensor>"},
    {"UndeclaredEntityInAttribute", "<FTSensor Serial=\"&nbsp;\"/>"},
    {"BadCharacterReference", "<FTSensor>&#0;</FTSensor>"},
    {"InvalidUtf8", "<FTSensor Serial=\"\xC3\x28\"/>"},
    {"Utf16LoneSurrogate", std::string("\xFF\xFE<\0r\0>\0\0\xD8x\0<\0/\0r\0>\0", 18)},
    {"BadBytesInDeclaredEncoding",
     "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><FTSensor>\x82\xA0\xFF\xFF</FTSensor>"},
    {"DeclaredEncodingLies", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><FTSensor/>"},
    {"UnknownEncoding", "<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?><FTSensor/>"},
    {"TooDeep", nested(100000)},
};

INSTANTIATE_TEST_SUITE_P(Malformed, LoadFailures, ::testing::ValuesIn(badDocuments),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(XmlFiles, PathsThatNameNoReadableDocumentFail) {
    const std::string good = write("good.xml", "<good/>");
    const fs::path fifo = dir_ / "fifo.xml";
    // Nobody opens the other end of this pipe, so an ordinary blocking open for reading would hang
    // the whole test run.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string unreadable = write("unreadable.xml", "<good/>");
    fs::permissions(unreadable, fs::perms::none);

    std::vector<std::string> paths = {
        "",
        (dir_ / "missing.xml").string(),
        (dir_ / "missing" / "deeper.xml").string(),
        dir_.string(),                     // a directory
        fifo.string(),                     // must neither block nor read
        good + std::string(1, '\0') + "x", // a path cut short by a NUL would name good.xml
        "http://127.0.0.1/good.xml",       // a file name here, not a URL
        "file://" + good,                  // likewise
    };
    // Root may read a file whatever its permissions.
    if (::geteuid() != 0) {
        paths.push_back(unreadable);
    }
    // A new Document for each path, so no root or error can be left over from the path before.
    for (const std::string& path : paths) {
        Document doc;
        EXPECT_FALSE(doc.load(path)) << path;
        EXPECT_FALSE(doc.root().has_value()) << path;
        EXPECT_EQ(doc.error().kind, xmldoc::LoadError::Kind::Unreadable) << path;
        EXPECT_FALSE(doc.error().message.empty()) << path;
        // Zero stands for no position: the trouble lies with the path, and there is no text to
        // point into.
        EXPECT_EQ(doc.error().line, 0) << path;
    }
    // Why, in the system's words where it has them.
    const std::pair<std::string, std::string> reasons[] = {
        {(dir_ / "missing.xml").string(), "No such file or directory"},
        {dir_.string(), "a folder, not a file"},
        {fifo.string(), "not a regular file"},
    };
    // The first reason is the system's own text for a missing file. The other two exist and are
    // recognised by what they are, so they carry wording of their own.
    for (const auto& [path, reason] : reasons) {
        Document doc;
        EXPECT_FALSE(doc.load(path));
        EXPECT_EQ(doc.error().message, reason) << path;
    }
    Document doc;
    // Several of the refused names are built from this path. That it loads shows they were refused
    // for their form and not because of the file.
    EXPECT_TRUE(doc.load(good));
    fs::permissions(unreadable, fs::perms::owner_all);
}

TEST_F(XmlFiles, AFailureNamesTheParsersMessageLineAndColumn) {
    Document doc;
    ASSERT_FALSE(doc.load(write("bad.xml", "<?xml version=\"1.0\"?>\n<a>\n  <b>\n</a>\n")));
    const xmldoc::LoadError& error = doc.error();
    EXPECT_EQ(error.kind, xmldoc::LoadError::Kind::Malformed);
    EXPECT_NE(error.message.find("mismatch"), std::string::npos) << error.message;
    EXPECT_EQ(error.line, 4);
    EXPECT_GT(error.column, 0);
    // A later successful load has no failure to tell.
    ASSERT_TRUE(doc.load(write("good.xml", "<good/>")));
    EXPECT_EQ(doc.error().kind, xmldoc::LoadError::Kind::None);
    EXPECT_EQ(doc.error().message, "");
}

TEST_F(XmlFiles, ElementsKnowTheLineTheirStartTagBeginsOn) {
    const Node root =
        loadRoot("<?xml version=\"1.0\"?>\n<!-- two\nlines -->\n<r a=\"1\"\n   b=\"2\">\n"
                 "  <c/><d\n e=\"x&#10;y\"\n f=\"&lt;\"/>\n"
                 "  <g>text\n</g>\n</r>\n");
    EXPECT_EQ(root.line(), 4);
    const std::vector<Node> kids = root.children();
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(kids[0].line(), 6);
    EXPECT_EQ(kids[1].line(), 6);
    EXPECT_EQ(kids[2].line(), 9);
}

TEST_F(XmlFiles, RelativePathIsAFileSystemPath) {
    const std::string path = write("relative.xml", "<relative/>");
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    Document doc;
    const bool loaded = doc.load("relative.xml");
    // The working directory belongs to the whole process, so it is restored before the first
    // assertion that could leave the test. Otherwise later tests would run in a directory that
    // TearDown has removed.
    fs::current_path(before);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(doc.root()->localName(), "relative");
}

// ---------------------------------------------------------------------------
// Nothing outside the document is read

TEST_F(XmlFiles, ExternalEntityReferencesFailTheLoad) {
    // A real, readable file, so a parser that did follow the reference would succeed and bring the
    // marker into the document.
    const std::string secret = write("secret.txt", "SECRET-MARKER");
    const std::string secretUri = "file://" + secret;
    // The reference is reached by different routes: from content, from an attribute, through
    // another entity and, in the last case, from within the internal subset, where the root
    // element itself refers to nothing.
    const std::vector<std::pair<const char*, std::string>> documents = {
        {"system file in content",
         R"(<!DOCTYPE r [<!ENTITY x SYSTEM "file:///etc/passwd">]><r>&x;</r>)"},
        {"local file in content",
         "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secretUri + "\">]><r><a>&x;</a></r>"},
        {"relative file in content", R"(<!DOCTYPE r [<!ENTITY x SYSTEM "secret.txt">]><r>&x;</r>)"},
        {"public identifier", "<!DOCTYPE r [<!ENTITY x PUBLIC \"-//Example//Secret//EN\" \"" +
                                  secretUri + "\">]><r>&x;</r>"},
        {"network", R"(<!DOCTYPE r [<!ENTITY x SYSTEM "http://127.0.0.1:9/x">]><r>&x;</r>)"},
        {"inside an internal entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secretUri +
                                          "\"><!ENTITY y \"before &x; after\">]><r>&y;</r>"},
        {"in an attribute",
         "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secretUri + "\">]><r a=\"&x;\"/>"},
        {"parameter entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + secretUri + "\"> %p;]><r/>"},
    };
    for (const auto& [what, content] : documents) {
        const std::string path = write("external.xml", content);
        Document doc;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(doc.load(path)) << what;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << what;
        EXPECT_FALSE(doc.root().has_value()) << what;
        EXPECT_EQ(doc.error().kind, xmldoc::LoadError::Kind::ExternalReference) << what;
        // For an external reference the message is the bare name of the entity. In the nested case
        // that is x, the external one, and not y, through which it was reached. Wrapping one side
        // in std::string compares the characters instead of two pointers.
        EXPECT_EQ(doc.error().message, what == std::string("parameter entity") ? "p" : "x") << what;
        EXPECT_EQ(doc.error().line, 1) << what;
        // Reached only when the expectations above have already failed. It then tells whether
        // outside content really got in or whether the document was merely accepted.
        if (doc.root()) {
            const std::string seen = doc.root()->text() + doc.root()->attribute("a").value_or("");
            EXPECT_EQ(seen.find("SECRET-MARKER"), std::string::npos) << what;
            EXPECT_EQ(seen.find("root:"), std::string::npos) << what;
        }
    }
}

TEST_F(XmlFiles, UnusedExternalEntityDeclarationIsHarmless) {
    const Node root = loadRoot(
        R"(<!DOCTYPE r [<!ENTITY x SYSTEM "file:///etc/passwd"><!ENTITY y "fine">]><r>&y;</r>)");
    // The external entity is declared but not referenced, so there is nothing to fetch. What fails
    // a load is the use, as in the test before.
    EXPECT_EQ(root.text(), "fine");
}

TEST_F(XmlFiles, ExternalDtdIsNotFetched) {
    // Were the DTD read, the element would gain a defaulted attribute and the
    // entity would be declared.
    const std::string dtd = write("sensor.dtd", "<!ATTLIST r leaked CDATA \"yes\">\n"
                                                "<!ENTITY fromDtd \"leaked\">\n");
    const std::vector<std::string> documents = {
        "<!DOCTYPE r SYSTEM \"file://" + dtd + "\"><r/>",
        "<!DOCTYPE r SYSTEM \"sensor.dtd\"><r/>",
        "<!DOCTYPE r PUBLIC \"-//Example//Sensor//EN\" \"sensor.dtd\"><r/>",
        "<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/sensor.dtd\"><r/>",
    };
    // These documents must load, as they can be understood without the DTD. The file exists beside
    // them, so a missing attribute means that it was not read and not that it could not be found.
    for (const std::string& content : documents) {
        const Node root = loadRoot(content);
        EXPECT_EQ(root.attribute("leaked"), std::nullopt) << content;
    }
    // An entity that only the external DTD declares is unknown, so the
    // document cannot be read faithfully.
    Document doc;
    EXPECT_FALSE(doc.load(write("uses.xml", "<!DOCTYPE r SYSTEM \"sensor.dtd\"><r>&fromDtd;</r>")));
}

TEST_F(XmlFiles, EntityExpansionBombFails) {
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    // Every level refers ten times to the one below, so lol10 stands for 10^10 copies of lol, or
    // 30 billion characters, from a file of a few dozen lines at most. The load has to stop on the
    // growth, not after building the text.
    for (int level = 1; level <= 10; ++level) {
        bomb += "<!ENTITY lol" + std::to_string(level) + " \"";
        // The first level builds on the plain entity lol, which has no number; level 2 refers to
        // lol1, level 3 to lol2 and so on.
        const std::string previous = level == 1 ? "lol" : "lol" + std::to_string(level - 1);
        for (int i = 0; i < 10; ++i) {
            bomb += "&" + previous + ";";
        }
        bomb += "\">\n";
    }
    bomb += "]>\n<lolz a=\"&lol10;\">&lol10;</lolz>";
    Document doc;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(doc.load(write("bomb.xml", bomb)));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(XmlFiles, QuadraticBlowupFails) {
    // One large entity referenced very many times.
    std::string doc = "<!DOCTYPE r [<!ENTITY big \"" + std::string(100000, 'x') + "\">]><r>";
    // 100,000 references to 100,000 characters make 10^10 characters from a file of about 600 KB.
    // Nothing is nested here, so a limit on entity depth would not catch it.
    for (int i = 0; i < 100000; ++i) {
        doc += "&big;";
    }
    doc += "</r>";
    Document d;
    EXPECT_FALSE(d.load(write("quadratic.xml", doc)));
}

TEST_F(XmlFiles, LargeDocumentIsReadInFull) {
    // Far more than one read buffer, so the parser has to come back for more.
    std::string content = "<FTSensor>\n";
    for (int i = 1; i <= 20000; ++i) {
        content += "  <Calibration PartNumber=\"P" + std::to_string(i) + "\"/>\n";
    }
    content += "</FTSensor>\n";
    const Node root = loadRoot(content);
    const std::vector<Node> found = root.descendantsByName("Calibration");
    // The count together with the first and last part numbers shows that no stretch was lost or
    // read twice where one buffer ends and the next begins.
    ASSERT_EQ(found.size(), 20000u);
    EXPECT_EQ(found.front().attribute("PartNumber"), "P1");
    EXPECT_EQ(found.back().attribute("PartNumber"), "P20000");
}

TEST_F(XmlFiles, ParsesOnSeveralThreadsKeepTheirOwnVerdicts) {
    const std::string good = write("good.xml", "<good>fine</good>");
    const std::string external = write(
        "external.xml", R"(<!DOCTYPE r [<!ENTITY x SYSTEM "file:///etc/passwd">]><r>&x;</r>)");
    const std::string malformed = write("malformed.xml", "<good><unclosed></good>");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is copied because the loop changes it while the threads start. The
        // rest is taken by reference, which holds because the threads are joined before those
        // variables go out of scope.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 400; ++i) {
                Document doc;
                // Adding the thread number shifts the sequence: at step 0 the four threads take
                // cases 0, 1, 2 and 0. Good, external and malformed documents are thus likely to
                // be parsed side by side, and a verdict kept in shared state would leak from one
                // to another.
                switch ((i + t) % 3) {
                case 0:
                    // The root is dereferenced only when the load succeeded, since || stops at the
                    // first true operand.
                    if (!doc.load(good) || doc.root()->text() != "fine") {
                        ++wrong;
                    }
                    break;
                case 1:
                    wrong += doc.load(external) ? 1 : 0;
                    break;
                default:
                    wrong += doc.load(malformed) ? 1 : 0;
                    break;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

// ---------------------------------------------------------------------------
// Encodings

std::string utf16(const std::u16string& text, bool bigEndian) {
    // Starts with the byte order mark, then writes each unit in the chosen order: U+20AC becomes
    // 20 AC in big-endian form and AC 20 in little-endian form.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        // The braces build a string of exactly two characters, so a zero byte, which each ASCII
        // letter has here, is kept and does not end the string.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

struct EncodedDocument {
    const char* name;
    // A std::string and not a C string, because the UTF-16 forms are full of zero bytes.
    std::string bytes;
};

void PrintTo(const EncodedDocument& document, std::ostream* out) {
    *out << document.name;
}

class Encodings : public XmlFiles, public ::testing::WithParamInterface<EncodedDocument> {};

// Every form holds the root <Grüße Maß="µ°€">Öl</Grüße>, read back as UTF-8.
TEST_P(Encodings, TextComesBackAsUtf8) {
    const Node root = loadRoot(GetParam().bytes);
    // The literal is split because a hexadecimal escape takes as many digits as follow: \x9F
    // directly before e would be read as \x9Fe. The table below splits its strings for the same
    // reason.
    EXPECT_EQ(root.localName(), "Gr\xC3\xBC\xC3\x9F"
                                "e");
    EXPECT_EQ(root.attribute("Ma\xC3\x9F"), "\xC2\xB5\xC2\xB0\xE2\x82\xAC");
    EXPECT_EQ(root.text(), "\xC3\x96l");
}

// Latin-1 has no euro sign, so that form writes it as &#8364;, the decimal form of U+20AC.
// Utf8Undeclared has neither declaration nor mark and counts on UTF-8 being the default;
// Utf16BigEndian has nothing but its byte order mark to go by.
const EncodedDocument encodedDocuments[] = {
    {"Utf8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
             "<Gr\xC3\xBC\xC3\x9F"
             "e Ma\xC3\x9F=\"\xC2\xB5\xC2\xB0&#x20AC;\">\xC3\x96l</Gr\xC3\xBC\xC3\x9F"
             "e>"},
    {"Utf8WithBom", "\xEF\xBB\xBF<Gr\xC3\xBC\xC3\x9F"
                    "e Ma\xC3\x9F=\"\xC2\xB5\xC2\xB0\xE2\x82\xAC\">"
                    "\xC3\x96l</Gr\xC3\xBC\xC3\x9F"
                    "e>"},
    {"Utf8Undeclared", "<Gr\xC3\xBC\xC3\x9F"
                       "e Ma\xC3\x9F=\"\xC2\xB5\xC2\xB0\xE2\x82\xAC\">"
                       "\xC3\x96l</Gr\xC3\xBC\xC3\x9F"
                       "e>"},
    {"Latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
               "<Gr\xFC\xDF"
               "e Ma\xDF=\"\xB5\xB0&#8364;\">\xD6l</Gr\xFC\xDF"
               "e>"},
    {"Utf16LittleEndian", utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<Gr\u00FC\u00DFe "
                                u"Ma\u00DF=\"\u00B5\u00B0\u20AC\">"
                                u"\u00D6l</Gr\u00FC\u00DFe>",
                                false)},
    {"Utf16BigEndian",
     utf16(u"<Gr\u00FC\u00DFe Ma\u00DF=\"\u00B5\u00B0\u20AC\">\u00D6l</Gr\u00FC\u00DFe>", true)},
};

INSTANTIATE_TEST_SUITE_P(Declared, Encodings, ::testing::ValuesIn(encodedDocuments),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------
// Documents and their lifetime

TEST_F(XmlFiles, EachDocumentHoldsItsOwnFile) {
    const std::string first = write("first.xml", "<First><Calibration PartNumber=\"1\"/></First>");
    const std::string second =
        write("second.xml", "<Second><Calibration PartNumber=\"2\"/></Second>");

    Document a;
    ASSERT_TRUE(a.load(first));
    // Taken before the second document exists and used after it is loaded, so shared parser state
    // or storage would show here.
    const Node firstRoot = *a.root();

    Document b;
    ASSERT_TRUE(b.load(second));
    EXPECT_EQ(b.root()->localName(), "Second");
    EXPECT_EQ(attributeValues(b.root()->descendantsByName("Calibration"), "PartNumber"),
              (std::vector<std::string>{"2"}));

    // The first document is untouched by the second load.
    EXPECT_EQ(firstRoot.localName(), "First");
    EXPECT_EQ(attributeValues(firstRoot.descendantsByName("Calibration"), "PartNumber"),
              (std::vector<std::string>{"1"}));
}

TEST_F(XmlFiles, LoadingAgainReplacesTheDocument) {
    const std::string first = write("first.xml", "<First/>");
    const std::string second = write("second.xml", "<Second/>");
    Document doc;
    EXPECT_FALSE(doc.root().has_value());
    ASSERT_TRUE(doc.load(first));
    EXPECT_EQ(doc.root()->localName(), "First");
    ASSERT_TRUE(doc.load(second));
    EXPECT_EQ(doc.root()->localName(), "Second");
    // Going back to the first file shows that a load depends on the path given and not on what was
    // loaded before.
    ASSERT_TRUE(doc.load(first));
    EXPECT_EQ(doc.root()->localName(), "First");
}

TEST_F(XmlFiles, FileChangedOnDiskIsReadAfresh) {
    const std::string path = write("changing.xml", "<Before/>");
    Document doc;
    ASSERT_TRUE(doc.load(path));
    write("changing.xml", "<After/>");
    Document again;
    ASSERT_TRUE(again.load(path));
    EXPECT_EQ(again.root()->localName(), "After");
    // The first Document was loaded before the rewrite and still gives the old name, so it holds
    // the parsed tree and does not go back to the file.
    EXPECT_EQ(doc.root()->localName(), "Before");
}

TEST_F(XmlFiles, MovingADocumentKeepsItsNodes) {
    Document doc;
    ASSERT_TRUE(doc.load(write("moved.xml", "<Moved a=\"1\"><child/></Moved>")));
    // Taken before both moves and used after them: moving hands over the tree, and existing nodes
    // stay valid under the new owner.
    const Node root = *doc.root();

    Document moved(std::move(doc));
    EXPECT_FALSE(doc.root().has_value()); // a moved-from document is empty
    ASSERT_TRUE(moved.root().has_value());
    // Nodes compare by identity, so this holds only if the tree itself was moved and not copied.
    EXPECT_EQ(*moved.root(), root);
    EXPECT_EQ(root.attribute("a"), "1");

    Document assigned;
    ASSERT_TRUE(assigned.load(write("other.xml", "<Other/>")));
    // The target already holds a document, which the assignment must replace; its root is Moved
    // afterwards and not Other.
    assigned = std::move(moved);
    EXPECT_EQ(assigned.root()->localName(), "Moved");
    EXPECT_EQ(root.children().size(), 1u);
}

// A file rewritten in place while it loads is taken as one state of the
// file or refused, never as a mix the file never held.  Three versions of the
// same size name themselves at the start and at the end, 256 KiB apart, and
// are written over one another in the order a, b, c, a...  While the writer
// is in the middle of writing the next version over the current one, the file
// holds the next at its start and the current at its end, a state a reader
// may rightly see.  A reader that read the start before a rewrite and the end
// after it gets the opposite: the current version at the start and the next
// one at the end.
TEST_F(XmlFiles, AFileRewrittenWhileItLoadsIsNeverAMixOfVersions) {
    // The versions differ only in their letter and have the same length, so writing one over
    // another leaves no tail of the longer one. The long comment keeps the two v attributes 256
    // KiB apart.
    const auto version = [](char v) {
        return std::string("<?xml version=\"1.0\"?><Root v=\"") + v + "\"><!--" +
               std::string(256 * 1024, v) + "--><Last v=\"" + v + "\"/></Root>";
    };
    const std::string versions[] = {version('a'), version('b'), version('c')};
    const auto next = [](const std::string& v) {
        return std::string(1, v == "a" ? 'b' : v == "b" ? 'c' : 'a');
    };
    const std::string path = write("rewritten.xml", versions[0]);
    // Opened without truncation and written in place, so the file keeps its length throughout and
    // a change of size cannot give the rewrite away.
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Begins with version b, as the file already holds a; the order a, b, c is what the check
        // for a mix relies on.
        for (int i = 1; !stop; i = (i + 1) % 3) {
            const std::string& text = versions[i];
            if (::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
                return;
            }
            // The pause leaves moments in which the file is at rest, so that some loads have a
            // chance to succeed.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int torn = 0;
    int loaded = 0;
    for (int i = 0; i < 400; ++i) {
        Document doc;
        if (doc.load(path)) {
            ++loaded;
            const Node root = *doc.root();
            const std::vector<Node> last = root.descendantsByName("Last");
            const std::string start = root.attribute("v").value_or("?");
            const std::string end =
                last.size() == 1 ? last.front().attribute("v").value_or("?") : "?";
            // Start a with end b is the mix no moment of the file could show. Start b with end a
            // is a rewrite from a to b in progress and is allowed. It takes three versions to tell
            // the two apart, as with two each would be the next of the other.
            if (end == next(start)) {
                ++torn;
            }
        }
    }
    // Must come before the join, or the writer would loop forever. No fatal assertion may stand
    // between starting the thread and joining it, since leaving the function with a joinable
    // thread terminates the program.
    stop = true;
    writer.join();
    ::close(fd);
    // Refused loads are fine and are not counted as errors; the number of successful ones is
    // printed to show how much the result rests on.
    EXPECT_EQ(torn, 0) << "of " << loaded << " loads";
    // Left alone, the file loads.
    Document settled;
    EXPECT_TRUE(settled.load(path));
}

TEST_F(XmlFiles, AFileBeyondTheSizeLimitIsRefused) {
    // Well-formed: white space may follow the document element.
    const std::string path = write("huge.xml", "<huge/>" + std::string(std::size_t{65} << 20, ' '));
    Document doc;
    EXPECT_FALSE(doc.load(path));
    fs::remove(path);
}

} // namespace
