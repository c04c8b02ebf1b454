#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/files/FileSubsetAdaptor.h"
#include "engine/files/LocalFile.h"
#include "tests/support/TempDir.h"

namespace {

using engine::FileSubsetAdaptor;
using engine::URI;

// Serves bytes from memory and notes every range asked of it.
class RecordingFile : public engine::File {
public:
    explicit RecordingFile(std::string bytes) : m_bytes(std::move(bytes)) {}

    [[nodiscard]] const URI& getURI() const override { return m_uri; }
    void readAll(std::vector<std::uint8_t>& out) override { out.assign(m_bytes.begin(), m_bytes.end()); }
    void readAll(std::string& out) override { out = m_bytes; }
    [[nodiscard]] std::int32_t read(std::int32_t offset, void* buffer, std::int32_t count) override {
        requests.emplace_back(offset, count);
        const auto size = static_cast<std::int32_t>(m_bytes.size());
        if (offset < 0 || offset >= size || count <= 0) {
            return 0;
        }
        const std::int32_t n = count < size - offset ? count : size - offset;
        m_bytes.copy(static_cast<char*>(buffer), static_cast<std::size_t>(n),
                     static_cast<std::size_t>(offset));
        return n;
    }
    [[nodiscard]] std::int32_t getSize() override { return static_cast<std::int32_t>(m_bytes.size()); }

    std::vector<std::pair<std::int32_t, std::int32_t>> requests;

private:
    std::string m_bytes;
    URI m_uri{"mem://parent"};
};

std::string readString(engine::File& file, std::int32_t offset, std::int32_t count) {
    std::string buffer(static_cast<std::size_t>(count > 0 ? count : 1), '\0');
    const std::int32_t n = file.read(offset, buffer.data(), count);
    return buffer.substr(0, static_cast<std::size_t>(n));
}

TEST(FileSubsetAdaptor, ReadsOnlyInsideItsWindow) {
    const auto parent = std::make_shared<RecordingFile>("0123456789");
    FileSubsetAdaptor window(parent, URI("blob://entry"), 2, 5);
    EXPECT_EQ(window.getURI(), URI("blob://entry"));
    EXPECT_EQ(window.getSize(), 5);

    const struct {
        std::int32_t offset;
        std::int32_t count;
        const char* bytes;
    } cases[] = {
        {0, 5, "23456"}, {1, 2, "34"}, {1, 10, "3456"}, {4, 1, "6"}, {4, 100, "6"},
        {5, 1, ""},      {9, 1, ""},   {-1, 3, ""},     {0, 0, ""},  {0, -4, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readString(window, c.offset, c.count), c.bytes) << c.offset << "+" << c.count;
    }
    for (const auto& [offset, count] : parent->requests) {
        EXPECT_GE(offset, 2);
        EXPECT_LE(offset + count, 7) << offset << "+" << count;
    }

    std::string text;
    window.readAll(text);
    EXPECT_EQ(text, "23456");
    std::vector<std::uint8_t> bytes;
    window.readAll(bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "23456");

    // A window of a window.
    FileSubsetAdaptor inner(std::make_shared<FileSubsetAdaptor>(parent, URI("blob://entry"), 2, 5),
                            URI("blob://inner"), 1, 3);
    inner.readAll(text);
    EXPECT_EQ(text, "345");
    EXPECT_EQ(readString(inner, 2, 5), "5");
}

TEST(FileSubsetAdaptor, WindowPastTheParentsEndReadsWholeAsNothing) {
    kr::test::TempDir dir;
    auto parent = std::make_shared<engine::LocalFileImpl>(URI("x://blob"), dir.write("blob", "0123456789"));
    FileSubsetAdaptor window(parent, URI("blob://tail"), 8, 5);
    std::string text = "old";
    window.readAll(text);
    EXPECT_TRUE(text.empty());
    std::vector<std::uint8_t> bytes{1};
    window.readAll(bytes);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(readString(window, 0, 5), "89");  // a range read gives what the parent has

    // A negative offset or length makes an empty window rather than one reaching before the parent.
    for (const auto& [offset, length] : {std::pair{-2, 4}, std::pair{2, -1}}) {
        FileSubsetAdaptor bad(parent, URI("blob://bad"), offset, length);
        EXPECT_EQ(bad.getSize(), 0);
        EXPECT_EQ(readString(bad, 0, 4), "");
        bad.readAll(text);
        EXPECT_TRUE(text.empty());
    }
    // Offsets near the 32-bit limit do not wrap around.
    FileSubsetAdaptor far(parent, URI("blob://far"), 0x7FFFFFF0, 0x7FFFFFFF);
    EXPECT_EQ(readString(far, 0x7FFFFFF0, 4), "");
}

TEST(FileSubsetAdaptor, KeepsItsParentAlive) {
    kr::test::TempDir dir;
    auto parent = std::make_shared<engine::LocalFileImpl>(URI("x://blob"), dir.write("blob", "abcdef"));
    const std::weak_ptr<engine::File> watch = parent;
    const auto window = std::make_shared<FileSubsetAdaptor>(parent, URI("blob://w"), 1, 3);
    parent.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(readString(*window, 0, 3), "bcd");
    (void)engine::casting::class_registry::instance();  // numbers the class tree
    EXPECT_STREQ(window->classInfo().m_name, "engine::FileSubsetAdaptor");
    EXPECT_NE(engine::File::fast_cast(window.get()), nullptr);
    EXPECT_EQ(engine::LocalFile::fast_cast(window.get()), nullptr);
}

}  // namespace
