// What the page may take of a file dragged in from another program.
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "shell/plugins.hpp"

namespace {

namespace fs = std::filesystem;

// Percent escapes are decoded on the way out, so `cv%20final.pdf` comes back as `cv final.pdf`.
// The https link and the text that is no URI drop out without an error, and the order stays.
TEST(Drop, LocalFilesAreTheFileUrisOnly) {
  EXPECT_EQ(shell::local_files({"file:///home/ann/cv%20final.pdf", "https://example.com/cv.pdf", "file:///tmp/a.md",
                                "not a uri"}),
            (std::vector<std::string>{"/home/ann/cv final.pdf", "/tmp/a.md"}));
  EXPECT_TRUE(shell::local_files({}).empty());
}

class DropRead : public ::testing::Test {
 protected:
  void SetUp() override {
    // g_mkdtemp writes the chosen name over the X's in place, so the template has to be a writable
    // array.
    char tmpl[] = "/tmp/velto-drop-XXXXXX";
    ASSERT_NE(g_mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    auto p = dir_ / name;
    // The stream is a temporary that ends with this statement, so the bytes are flushed and the
    // file closed before the path is handed on.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  fs::path dir_;
};

TEST_F(DropRead, AFileComesWithItsNameSizeAndBytes) {
  // With the explicit length the string runs past the embedded zero, and takes in the literal's
  // closing zero as the 14th byte.
  std::string bytes("%PDF\0\xff\x01 notes", 14);
  auto got = shell::read_dropped_file(write("cv.pdf", bytes), 64);
  EXPECT_EQ(got["name"], "cv.pdf");
  EXPECT_EQ(got["size"], bytes.size());
  gsize n = 0;
  guchar* raw = g_base64_decode(got["data"].get<std::string>().c_str(), &n);
  // Compared by the decoded length, since a C string comparison would stop at the zero after
  // `%PDF`.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), n), bytes);
  g_free(raw);
  EXPECT_EQ(shell::read_dropped_file(write("empty.txt", ""), 64)["size"], 0);
}

TEST_F(DropRead, RefusesWhatIsNoFileToSend) {
  auto big = write("big.txt", std::string(65, 'x'));
  // A plain blocking open of a pipe waits for a writer, and none ever comes here.
  auto fifo = (dir_ / "pipe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path, text;
  } cases[] = {
      {dir_.string(), "Only a file can be dropped here."},
      {fifo, "Only a file can be dropped here."},
      {(dir_ / "gone.pdf").string(), "That file is no longer there."},
  };
  for (const auto& c : cases) {
    try {
      shell::read_dropped_file(c.path, 64);
      ADD_FAILURE() << c.path << " was read";
    } catch (const shell::CommandError& e) {
      EXPECT_EQ(std::string(e.what()), c.text) << c.path;
    }
  }
  // The limit is inclusive: 65 bytes pass a guard of 65.
  EXPECT_EQ(shell::read_dropped_file(big, 65)["size"], 65);
}

// A file over the read guard is named and sized but not read: the page refuses it by its own limit.
TEST_F(DropRead, AFileOverTheGuardComesWithoutItsBytes) {
  auto got = shell::read_dropped_file(write("big.txt", std::string(65, 'x')), 64);
  EXPECT_EQ(got["name"], "big.txt");
  EXPECT_EQ(got["size"], 65);
  EXPECT_FALSE(got.contains("data"));
}

}  // namespace
