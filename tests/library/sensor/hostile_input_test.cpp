// Hostile calibration and script files: each is refused with the library's
// own error and leaves the sensor as it was, nothing outside the file is ever
// read or fetched, and sizes far beyond any real file cost no more than their
// size.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <veltrox/calibration.hpp>
#include <veltrox/ft_sensor.hpp>

#include "error_matchers.hpp"
#include "errors.hpp"
#include "sensor_support.hpp"

using automation::ComPtr;
using namespace veltrox;
using sensor_support::TempDir;

namespace {

// The marker text that entity cases put in secret.txt. Its wording matches nothing else in the
// generated documents, so finding it in a sensor value or an error message means the file was
// read.
const std::string kSecret = "TOP-SECRET-4711";

// Both arguments go in unescaped, and callers rely on that: root("&s;") yields Serial="&s;", a
// live entity reference inside an attribute. A serial with a quote or an ampersand of its own
// would change the markup.
std::string root(const std::string& serial, const std::string& content = "") {
    return "<FTSensor Serial=\"" + serial + "\" BodyStyle=\"B\" Family=\"Analog\" NumGages=\"6\">" +
           content + "</FTSensor>";
}

std::string calibration(const std::string& partNumber) {
    return "<Calibration PartNumber=\"" + partNumber +
           "\" CalDate=\"2026-01-01\" ForceUnits=\"N\" TorqueUnits=\"Nm\">" +
           sensor_support::sixAxes() + "</Calibration>";
}

// The baseline that the refusal test loads first. Its assertions depend on the serial GOOD and on
// there being exactly one calibration, so a change here must be matched there.
std::string goodFile() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + root("GOOD", calibration("P1"));
}

// A port on this machine that listens and is never answered: a load that
// tried to fetch anything from it would leave a connection waiting.
class Listener {
public:
    // The port stays zero in the zero-initialised address, so the system picks a free one and
    // parallel runs don't collide. The socket is non-blocking so that contacted() can ask for a
    // connection without waiting for one.
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The order matters, and || stops at the first failure: each call needs the one before it
        // to have succeeded. getsockname comes last because it overwrites address with the port
        // actually assigned, which is read from there below.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on the loopback interface");
        }
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    // The destructor closes the descriptor, so a copy would close the same number twice, possibly
    // after it had been reused.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    std::string url(const std::string& file) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + file;
    }
    // The system completes a connection and queues it even though nobody accepts it, so one made
    // earlier can still be found here. A true result takes one connection off the queue; with an
    // empty queue accept fails at once and the answer is false.
    bool contacted() const {
        const int connection = ::accept(fd_, nullptr, nullptr);
        if (connection >= 0) {
            ::close(connection);
            return true;
        }
        return false;
    }

private:
    int fd_ = -1;
    unsigned short port_ = 0;
};

// One case: a label for the failure trace, and a function that creates the input when called and
// returns the path to load. The listener is passed for the cases that need a URL to it.
struct Hostile {
    const char* what;
    std::function<std::string(const TempDir&, const Listener&)> path;
};

// The tags balance, so the document is well formed: nested(2) holds <a><a></a></a>. At depth
// 100,000 the tags take 300,000 + 400,000 bytes, a small file whose difficulty is depth, which can
// exhaust the stack of a recursive reader.
std::string nested(int depth) {
    std::string open;
    std::string close;
    open.reserve(static_cast<std::size_t>(depth) * 3);
    close.reserve(static_cast<std::size_t>(depth) * 4);
    for (int i = 0; i < depth; ++i) {
        open += "<a>";
        close += "</a>";
    }
    return root("DEEP", open + close);
}

// Each entity from l1 to l11 refers ten times to the one before, so l1 is 10 copies of "lol" and
// l11 is 10^11 copies, about 300 GB of text from a file under 1 KB. The reference sits in Serial,
// so obtaining that attribute's value requires the full expansion.
std::string entityBomb() {
    std::string dtd = "<!DOCTYPE FTSensor [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 12; ++i) {
        dtd += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) {
            dtd += "&l" + std::to_string(i - 1) + ";";
        }
        dtd += "\">";
    }
    return "<?xml version=\"1.0\"?>" + dtd + "]>" + root("&l11;");
}

// The fixed seed gives the same 4096 bytes on every run, so a failure can be repeated.
std::string binary() {
    std::mt19937 engine(11);
    std::string bytes(4096, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(engine() & 0xFF);
    }
    return bytes;
}

// The table is built once, but the files are not: each lambda writes into the folder it is handed
// when the test reaches it. Paths that are not regular files are included too, since opening or
// reading them may block, never end or fail in its own way.
const std::vector<Hostile>& hostileFiles() {
    static const std::vector<Hostile> cases = {
        {"an empty file", [](const TempDir& d, const Listener&) { return d.write("e.xml", ""); }},
        {"a file cut short",
         [](const TempDir& d, const Listener&) {
             const std::string good = goodFile();
             // Half the text always loses the closing FTSensor tag, so the document cannot be well
             // formed.
             return d.write("cut.xml", good.substr(0, good.size() / 2));
         }},
        {"binary bytes",
         [](const TempDir& d, const Listener&) { return d.write("b.xml", binary()); }},
        {"a NUL byte after the document",
         [](const TempDir& d, const Listener&) {
             // The NUL is built with a count because a "\0" literal would convert to an empty
             // string. A reader that treats the buffer as a C string would stop there and see only
             // the good document, missing the second root element after it.
             return d.write("nul.xml", goodFile() + std::string(1, '\0') + "<more/>");
         }},
        {"UTF-8 declared as UTF-16",
         [](const TempDir& d, const Listener&) {
             return d.write("u16.xml", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" +
                                           root("MIS", calibration("P\xc3\xa9")));
         }},
        {"Latin-1 bytes declared as UTF-8",
         [](const TempDir& d, const Listener&) {
             // In UTF-8 the byte E9 opens a three-byte sequence, but the closing quote of the
             // attribute follows it, so the declared encoding is violated.
             return d.write("latin.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
                                             root("caf\xe9", calibration("P1")));
         }},
        {"an encoding nobody knows",
         [](const TempDir& d, const Listener&) {
             return d.write("unknown.xml",
                            "<?xml version=\"1.0\" encoding=\"x-no-such\"?>" + root("X"));
         }},
        {"elements nested 100,000 deep",
         [](const TempDir& d, const Listener&) { return d.write("deep.xml", nested(100000)); }},
        {"a 20 MB attribute",
         [](const TempDir& d, const Listener&) {
             return d.write("wide.xml", root(std::string(20'000'000, 'S')));
         }},
        {"an entity bomb",
         [](const TempDir& d, const Listener&) { return d.write("bomb.xml", entityBomb()); }},
        {"an external entity naming a local file, in content",
         [](const TempDir& d, const Listener&) {
             const std::string secret = d.write("secret.txt", kSecret);
             return d.write("xxe.xml", "<?xml version=\"1.0\"?><!DOCTYPE FTSensor [<!ENTITY s "
                                       "SYSTEM \"file://" +
                                           secret + "\">]>" +
                                           root("XXE", "<Calibration PartNumber=\"P\">&s;"
                                                       "</Calibration>"));
         }},
        {"an external entity naming a local file, in an attribute",
         [](const TempDir& d, const Listener&) {
             // The returned path isn't needed, because the entity uses a relative name that
             // resolves against the folder of the document, where secret.txt lies. XML also
             // forbids external entity references in attribute values.
             d.write("secret.txt", kSecret);
             return d.write("xxe-attr.xml", "<?xml version=\"1.0\"?><!DOCTYPE FTSensor [<!ENTITY "
                                            "s SYSTEM \"secret.txt\">]>" +
                                                root("&s;"));
         }},
        {"an external parameter entity from the network",
         [](const TempDir& d, const Listener& l) {
             // The %p; reference stands inside the document type, so a parser that loads parameter
             // entities would connect before it reaches the root element. Nothing in the file
             // itself declares fromDtd.
             return d.write("pe.xml", "<?xml version=\"1.0\"?><!DOCTYPE FTSensor [<!ENTITY % p "
                                      "SYSTEM \"" +
                                          l.url("p.dtd") + "\">%p;]>" + root("&fromDtd;"));
         }},
        {"a document type from the network that the document needs",
         [](const TempDir& d, const Listener& l) {
             return d.write("dtd.xml", "<?xml version=\"1.0\"?><!DOCTYPE FTSensor SYSTEM \"" +
                                           l.url("ft.dtd") + "\">" + root("&fromDtd;"));
         }},
        {"a FIFO",
         [](const TempDir& d, const Listener&) {
             // A plain blocking open of a FIFO for reading waits until a writer appears, and none
             // does here, so a loader that doesn't guard against it would hang the test rather
             // than fail it.
             const std::string path = d.path("fifo.xml");
             ::mkfifo(path.c_str(), 0600);
             return path;
         }},
        {"an endless device",
         [](const TempDir&, const Listener&) { return std::string("/dev/zero"); }},
        {"a folder", [](const TempDir& d, const Listener&) { return d.path(""); }},
    };
    return cases;
}

// The sensor holds the good file; every hostile one is refused with the
// library's own error, names nothing it read, and changes nothing.
TEST(HostileInput, EveryHostileFileIsRefusedAndChangesNothing) {
    TempDir dir;
    const Listener listener;
    const std::string good = dir.write("good.xml", goodFile());
    for (const Hostile& h : hostileFiles()) {
        SCOPED_TRACE(h.what);
        const std::string path = h.path(dir, listener);
        // A new sensor for each case keeps one failure from colouring the next. The good file goes
        // in first, so there is a state that a refused load could damage.
        ComPtr<FTSensor> sensor = automation::make<FTSensor>();
        sensor->LetCalFilePath(good);
        const ComPtr<Calibrations> before = sensor->Calibrations();

        EXPECT_TRUE(testing_support::raises([&] { sensor->LetCalFilePath(path); }, errLoadCalFile,
                                            "Cannot open the specified calibration file.", 1307));
        EXPECT_EQ(sensor->CalFilePath(), good);
        EXPECT_EQ(sensor->Serial(), "GOOD");
        // Comparing the pointers is stricter than comparing contents: it also catches a load that
        // replaced the collection with an equal new one.
        EXPECT_EQ(sensor->Calibrations().get(), before.get());
        EXPECT_EQ(sensor->Calibrations()->Count(), 1);

        // The same bytes as a script: refused, and the set-up stays.
        EXPECT_TRUE(testing_support::raises([&] { sensor->LoadScript(path); }, errLoadScriptFile,
                                            "Cannot open the specified script file.", 1313));
        EXPECT_EQ(sensor->CalFilePath(), good);
        EXPECT_EQ(sensor->Calibrations().get(), before.get());
    }
    // One check after the loop covers all cases, since a connection made by any of them would
    // still be queued.
    EXPECT_FALSE(listener.contacted());
}

// Whatever a load reports or keeps, the content of a file that an external
// entity names never appears in it.
TEST(HostileInput, AFileNamedByAnEntityNeverShowsUp) {
    TempDir dir;
    const std::string secret = dir.write("secret.txt", kSecret);
    const std::string declaration =
        "<?xml version=\"1.0\"?><!DOCTYPE FTSensor [<!ENTITY s SYSTEM \"file://" + secret + "\">]>";
    // The same entity is tried in a root attribute, a calibration attribute, calibration content
    // and root content.
    const std::string bodies[] = {
        root("&s;"),
        root("S", "<Calibration PartNumber=\"&s;\"/>"),
        root("S", "<Calibration PartNumber=\"P\">&s;</Calibration>"),
        root("S", "&s;"),
    };
    for (const std::string& body : bodies) {
        const std::string path = dir.write("x.xml", declaration + body);
        ComPtr<FTSensor> sensor = automation::make<FTSensor>();
        std::string seen;
        // Either outcome is accepted, a load or a library error; what counts is the text each
        // leaves behind. An exception of another type escapes and fails the test.
        try {
            sensor->LetCalFilePath(path);
            seen = sensor->Serial() + sensor->BodyStyle() + sensor->Family();
        } catch (const automation::Error& e) {
            seen = e.description() + e.source();
        }
        // This runs after a refusal too, so part numbers left behind by a failed load are searched
        // as well. Items are numbered from 1.
        for (std::int32_t i = 1; i <= sensor->Calibrations()->Count(); ++i) {
            seen += sensor->Calibrations()->Item(i)->PartNumber();
        }
        EXPECT_EQ(seen.find(kSecret), std::string::npos) << body;
    }
}

// Many calibrations load, each one reachable by its part number.
TEST(HostileInput, TenThousandCalibrationsLoad) {
    TempDir dir;
    std::string content;
    for (int i = 0; i < 10000; ++i) {
        content += calibration("P" + std::to_string(i));
    }
    const std::string path = dir.write("many.xml", root("MANY", content));
    ComPtr<FTSensor> sensor = automation::make<FTSensor>();
    sensor->LetCalFilePath(path);
    ASSERT_EQ(sensor->Calibrations()->Count(), 10000);
    // The string_view selects lookup by part number, and the lower-case p9999 must find P9999, so
    // case is ignored. Numbering in the file starts at P0 and Index at 1, which puts P9999 at
    // 10000.
    EXPECT_EQ(sensor->Calibrations()->Item(std::string_view("p9999"))->Index(), 10000);
}

} // namespace
