/*
 * Writes the results as one XML document with a single suite, a testcase element for each case and
 * a failure element inside each failing one. Names, kinds and failure texts pass through
 * xml_escaped. The document is built whole in memory before replace_file gets it, and a message
 * from there becomes the exception.
 */
#include "junit_report.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "replaced_file.h"

namespace {

// The reports escape what a learner's compiler wrote; a control byte left
// would still make the file unreadable as XML, so it is written as \xNN.
std::string xml_escaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\t':
        case '\n':
        case '\r': escaped += c; break;
        default:
            // The cast matters where char is signed, since a byte such as 0xe9 would be negative.
            // Bytes from 127 up are rewritten too, as a stray one could break the UTF-8 declared
            // in the heading; 0x1b becomes \x1b.
            if (const auto byte = static_cast<unsigned char>(c); byte < 32 || byte >= 127) {
                char code[8];
                std::snprintf(code, sizeof code, "\\x%02x", byte);
                escaped += code;
            } else {
                escaped += c;
            }
        }
    }
    return escaped;
}

std::string seconds_text(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

}  // namespace

void write_junit(const std::string& path, const std::string& suite, const std::vector<JunitCase>& cases,
                 double seconds)
{
    std::size_t failures = 0;
    // The optional's presence marks a failure, so even an empty kind would count.
    for (const JunitCase& c : cases) failures += c.failure_kind ? 1 : 0;
    std::ostringstream out;
    // With a single suite the same totals serve both the outer and the inner element.
    const std::string counts = "tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"0\" time=\"" + seconds_text(seconds) + "\"";
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites " << counts << ">\n<testsuite name=\""
        << xml_escaped(suite) << "\" " << counts << ">\n";
    for (const JunitCase& c : cases) {
        // "table/x" gives the class suite.table and the name x. Without a slash npos + 1 wraps to
        // 0, so the whole name stands in both places.
        const std::size_t slash = c.name.find('/');
        out << "<testcase classname=\"" << xml_escaped(suite + "." + c.name.substr(0, slash)) << "\" name=\""
            << xml_escaped(c.name.substr(slash + 1)) << "\" time=\"" << seconds_text(c.seconds) << "\"";
        if (!c.failure_kind) {
            out << "/>\n";
            continue;
        }
        out << ">\n<failure type=\"" << xml_escaped(*c.failure_kind) << "\" message=\"" << xml_escaped(*c.failure_kind)
            << "\">" << xml_escaped(c.failure_text) << "</failure>\n</testcase>\n";
    }
    out << "</testsuite>\n</testsuites>\n";
    if (const auto failure = replace_file(path, out.str())) throw std::runtime_error(*failure);
}
