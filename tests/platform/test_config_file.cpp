// Configuration files that are not what they should be: each is refused at once, without blocking and
// without reading more than the bound.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/config_file.h"
#include "platform/text_file.h"
#include "temp_dir.h"

using namespace gpr;
using gpr::test::TempDir;

namespace {
// Writes the bytes through TextWriter. A failed open or close stops only this helper, not the
// calling test.
void WriteBytes(const std::string& path, const std::string& bytes) {
    TextWriter w;
    ASSERT_TRUE(w.Open(path));
    w.Write(bytes);
    ASSERT_TRUE(w.Close());
}
}  // namespace

TEST(ReadConfigFile, RefusesEverythingButABoundedRegularFile) {
    TempDir dir;
    // A 10-byte regular file, so bound 10 is accepted and bound 9 is too large.
    WriteBytes(dir.File("ten"), "0123456789");
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);  // no writer: a blocking open waits forever
    ASSERT_EQ(::symlink("/dev/zero", dir.File("zero").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/urandom", dir.File("urandom").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("fifo").c_str(), dir.File("to-fifo").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("nothing").c_str(), dir.File("dangling").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("ten").c_str(), dir.File("to-ten").c_str()), 0);

    struct Case {
        const char* name;
        size_t bound;
        ConfigFileStatus status;
    };
    const Case cases[] = {
        {"ten", 10, ConfigFileStatus::Ok},
        {"to-ten", 10, ConfigFileStatus::Ok},  // a link to a regular file is that file
        {"ten", 9, ConfigFileStatus::TooLarge},
        {"fifo", 10, ConfigFileStatus::NotRegular},
        {"to-fifo", 10, ConfigFileStatus::NotRegular},
        {"zero", 10, ConfigFileStatus::NotRegular},
        {"urandom", 10, ConfigFileStatus::NotRegular},
        {"dangling", 10, ConfigFileStatus::Missing},
        {"nothing", 10, ConfigFileStatus::Missing},
        {"", 10, ConfigFileStatus::NotRegular},  // the folder itself
    };
    for (const Case& c : cases) {
        // Text is filled only when the status is Ok, and each refusal leaves it empty.
        const ConfigFileText got = ReadConfigFile(dir.File(c.name), c.bound);
        EXPECT_EQ(got.status, c.status) << c.name;
        EXPECT_EQ(got.text, got.Ok() ? "0123456789" : "") << c.name;
    }
}

// LineReader::Open and ReadWholeFile refuse the FIFO and the device link like ReadConfigFile.
// Open's optional bound is inclusive: 2000 bytes fail at 1999 and pass at 2000.
TEST(ReadConfigFile, LineReaderAndWholeFileReadersShareTheRules) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", dir.File("zero").c_str()), 0);
    LineReader r;
    EXPECT_FALSE(r.Open(dir.File("fifo")));
    EXPECT_EQ(r.OpenStatus(), ConfigFileStatus::NotRegular);
    EXPECT_FALSE(r.Open(dir.File("zero")));
    EXPECT_FALSE(ReadWholeFile(dir.File("fifo")).has_value());
    EXPECT_FALSE(ReadWholeFile(dir.File("zero")).has_value());
    WriteBytes(dir.File("big"), std::string(2000, 'x'));
    EXPECT_FALSE(r.Open(dir.File("big"), 1999));
    EXPECT_EQ(r.OpenStatus(), ConfigFileStatus::TooLarge);
    ASSERT_TRUE(r.Open(dir.File("big"), 2000));
    std::string line;
    // With no newline in the file, its 2000 bytes come back as one Line within the 4096 limit.
    EXPECT_EQ(r.ReadLine(line, 4096), LineReader::Result::Line);
    EXPECT_EQ(line.size(), 2000u);
}

// A FIFO, a device link, a missing name, the folder and an empty path all give nullptr. A regular
// file gives a FILE* that the caller must fclose.
TEST(OpenRegularFileForReading, OpensRegularFilesOnlyAndNeverBlocks) {
    TempDir dir;
    WriteBytes(dir.File("ten"), "0123456789");
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", dir.File("zero").c_str()), 0);
    for (const char* name : {"fifo", "zero", "nothing", ""})
        EXPECT_EQ(OpenRegularFileForReading(dir.File(name)), nullptr) << name;
    EXPECT_EQ(OpenRegularFileForReading(""), nullptr);
    std::FILE* f = OpenRegularFileForReading(dir.File("ten"));
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 10u);
    EXPECT_STREQ(buf, "0123456789");
    std::fclose(f);
}
