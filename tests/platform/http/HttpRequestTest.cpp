/*
 * Drives HttpRequestImpl directly, without a service or a network: each test builds requests,
 * calls setters and compares the getters with written-out values. The constructor settles method
 * and URL, the setters collect headers, query parameters, body and form fields, and prepare()
 * builds the full URL and marks the request as performed. From then on the content setters have no
 * effect, so a test has to fill a request before preparing it. The percent-encoding test takes its
 * expected text from Python's urllib, so it needs a working interpreter.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http/HttpRequest.h"
#include "tests/support/Python.h"

namespace {

using platform::http::detail::FormField;
using platform::http::detail::HttpRequestImpl;
using platform::http::detail::percentEncode;

TEST(HttpRequestTest, SchemeAndMethod) {
    struct Case {
        const char* method;
        const char* url;
        const char* storedMethod;
        const char* storedUrl;
    };
    const Case cases[] = {
        {"get", "example.com/a", "GET", "http://example.com/a"},
        {"post", "http://example.com", "POST", "http://example.com"},
        {"Put", "HTTPS://Example.com/X", "PUT", "HTTPS://Example.com/X"},
        {"GET", "hTTp://example.com", "GET", "hTTp://example.com"},
        {"GET", "ftp://example.com/f", "GET", "http://ftp://example.com/f"},
        // A host whose name begins with "http" is not a scheme.
        {"GET", "httpbin.org/get", "GET", "http://httpbin.org/get"},
        {"GET", "https-proxy.example/x", "GET", "http://https-proxy.example/x"},
        {"delete", "", "DELETE", "http://"},
    };
    for (const Case& c : cases) {
        HttpRequestImpl request(c.method, c.url);
        EXPECT_EQ(request.getMethod(), c.storedMethod) << c.method;
        EXPECT_EQ(request.getUrl(), c.storedUrl) << c.url;
        // The full URL stays empty until prepare() builds it; 50 and 60 are the values a fresh
        // request starts with.
        EXPECT_TRUE(request.getFullUrl().empty());
        EXPECT_EQ(request.getPriority(), 50);
        EXPECT_EQ(request.getTimeout(), 60u);
    }
}

TEST(HttpRequestTest, PercentEncodingMatchesPython) {
    std::string all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    // By default quote() leaves "/" alone, so safe='' is needed to have it escaped too.
    // sys.stdout.write adds no newline, which would otherwise break the comparison.
    const std::string expected = kr::test::runPython(
        "import sys, urllib.parse\n"
        "sys.stdout.write(urllib.parse.quote(bytes(range(256)), safe=''))\n");
    EXPECT_EQ(percentEncode(all), expected);
    EXPECT_EQ(percentEncode("a b"), "a%20b");
    // Encoding works byte by byte: the two UTF-8 bytes of one accented letter give two escapes,
    // with upper-case hex digits.
    EXPECT_EQ(percentEncode("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(percentEncode("Az09-._~"), "Az09-._~");
    EXPECT_EQ(percentEncode(""), "");
}

TEST(HttpRequestTest, QueryInNameOrderAppendedOnPrepare) {
    struct Case {
        const char* url;
        const char* full;
    };
    // The parameters are set as "z&", "b", "a" but come out sorted by name, with names encoded as
    // well as values. They are joined with "?" when the URL has no query, with "&" after an
    // existing one and with nothing after a bare "?", and they go in before the fragment.
    const Case cases[] = {
        {"http://h/p", "http://h/p?a=1%202&b=%C3%A9&z%26=x%3Dy"},
        {"http://h/p?k=v", "http://h/p?k=v&a=1%202&b=%C3%A9&z%26=x%3Dy"},
        {"http://h/p?", "http://h/p?a=1%202&b=%C3%A9&z%26=x%3Dy"},
        {"http://h/p#top", "http://h/p?a=1%202&b=%C3%A9&z%26=x%3Dy#top"},
    };
    for (const Case& c : cases) {
        HttpRequestImpl request("GET", c.url);
        request.setQueryParameter("z&", "x=y");
        request.setQueryParameter("b", "\xC3\xA9");
        request.setQueryParameter("a", "1 2");
        request.setQueryParameter("gone", "soon");
        // An empty value removes the parameter, so "gone" appears in none of the expected URLs.
        request.setQueryParameter("gone", "");
        request.prepare();
        EXPECT_TRUE(request.isPerformed());
        EXPECT_EQ(request.getFullUrl(), c.full);
    }
    // With no parameters set, prepare() passes the URL through unchanged, query and fragment
    // included.
    HttpRequestImpl plain("GET", "http://h/p?q#f");
    plain.prepare();
    EXPECT_EQ(plain.getFullUrl(), "http://h/p?q#f");
}

TEST(HttpRequestTest, HeadersAreCaseSensitiveKeys) {
    HttpRequestImpl request("GET", "http://h");
    request.setHeader("X-One", "1");
    request.setHeader("X-One", "2");
    request.setContentType("text/plain");
    request.setHeader("content-type", "a/b");
    // setContentType() fills the "Content-Type" entry, and the lower-case spelling stays a
    // separate one. The extra parentheses keep the commas inside the braces from splitting the
    // macro's arguments.
    EXPECT_EQ(
        request.getHeaders(),
        (HttpRequestImpl::Headers{{"Content-Type", "text/plain"}, {"X-One", "2"}, {"content-type", "a/b"}}));
    // An empty value erases the entry with exactly that spelling; for a name that was not set it
    // changes nothing.
    request.setHeader("Content-Type", "");
    request.setHeader("Absent", "");
    EXPECT_EQ(request.getHeaders(), (HttpRequestImpl::Headers{{"X-One", "2"}, {"content-type", "a/b"}}));
}

TEST(HttpRequestTest, BodyAndFormFields) {
    HttpRequestImpl request("POST", "http://h");
    request.setBody(std::string("abc"));
    EXPECT_EQ(request.getBody(), (std::vector<unsigned char>{'a', 'b', 'c'}));
    const unsigned char bytes[] = {0, 255, 7};
    // A length of zero replaces the earlier "abc" with an empty body.
    request.setBody(bytes, 0);
    EXPECT_TRUE(request.getBody().empty());
    request.setBody(bytes, sizeof bytes);
    EXPECT_EQ(request.getBody(), (std::vector<unsigned char>{0, 255, 7}));

    // Fields with an empty value and files without bytes are dropped, so of the six calls the last
    // three leave an entry, in call order.
    request.addFormField("empty", "");
    request.addFormFile("nothing", "n.bin", std::vector<unsigned char>{});
    request.addFormFile("nothing", "n.bin", bytes, 0);
    request.addFormField("a", "1");
    request.addFormFile("f", "f.bin", bytes, 2);
    // An empty file name does not drop a file; it is the data that counts.
    request.addFormFile("g", "", std::vector<unsigned char>{9});
    const std::vector<FormField>& fields = request.getFormFields();
    // This must stop the test on a mismatch, since the lines below index up to fields[2].
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].name, "a");
    EXPECT_EQ(fields[0].value, "1");
    EXPECT_TRUE(fields[0].filename.empty());
    EXPECT_TRUE(fields[0].data.empty());
    EXPECT_EQ(fields[1].filename, "f.bin");
    EXPECT_TRUE(fields[1].value.empty());
    EXPECT_EQ(fields[1].data, (std::vector<unsigned char>{0, 255}));
    EXPECT_EQ(fields[2].name, "g");
    EXPECT_EQ(fields[2].data, (std::vector<unsigned char>{9}));
}

TEST(HttpRequestTest, ContentIsFixedOncePerformed) {
    HttpRequestImpl request("POST", "http://h/p");
    request.setHeader("H", "1");
    request.setQueryParameter("q", "1");
    request.setBody(std::string("body"));
    request.addFormField("f", "1");
    request.prepare();

    // These calls try both to overwrite existing content and to add new content. The second
    // setBody() would empty the body if it were still accepted.
    request.setHeader("H", "2");
    request.setHeader("New", "x");
    request.setContentType("a/b");
    request.setQueryParameter("q", "2");
    request.setQueryParameter("r", "2");
    request.setBody(std::string("other"));
    request.setBody(nullptr, 0);
    request.addFormField("g", "2");
    request.addFormFile("h", "h.bin", std::vector<unsigned char>{1});
    EXPECT_EQ(request.getHeaders(), (HttpRequestImpl::Headers{{"H", "1"}}));
    EXPECT_EQ(request.getQueryParameters().size(), 1u);
    EXPECT_EQ(request.getBody(), (std::vector<unsigned char>{'b', 'o', 'd', 'y'}));
    EXPECT_EQ(request.getFormFields().size(), 1u);
    EXPECT_EQ(request.getFullUrl(), "http://h/p?q=1");

    // Timeout and priority are not content.
    request.setTimeout(5);
    request.setPriority(-3);
    EXPECT_EQ(request.getTimeout(), 5u);
    EXPECT_EQ(request.getPriority(), -3);
}

}  // namespace
