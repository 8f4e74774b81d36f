// What the search for copies of primesplit takes for one, in a --ro-bind
// directory and its bin/: by name, by inode, by bytes; and what it leaves.
#include "run/reference_copies.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run/bwrap_sandbox.h"

namespace {

class Scratch {
 public:
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/primesplit-copies-XXXXXX";
    path_ = mkdtemp(pattern.data()) ? real_path(pattern) : "";
  }
  ~Scratch() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// What the search finds under dir: a primesplit installed on this machine
// is found too, and is not this test's.
std::vector<std::string> copies_under(const std::string& dir, const std::string& reference) {
  std::vector<std::string> under;
  for (std::string& copy : find_reference_copies(reference, {dir}))
    if (copy.rfind(dir + "/", 0) == 0) under.push_back(std::move(copy));
  return under;
}

void write(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

TEST(ReferenceCopies, ByNameInodeAndBytesAtTheTopAndInBin) {
  Scratch scratch;
  const std::string& dir = scratch.path();
  ASSERT_FALSE(dir.empty());
  const std::string bytes =
      "\x7f"
      "ELF pretend reference";
  mkdir((dir + "/bin").c_str(), 0755);
  mkdir((dir + "/lib").c_str(), 0755);
  mkdir((dir + "/deeper").c_str(), 0755);
  write(dir + "/reference", bytes);
  write(dir + "/bin/primesplit", "an older build");                               // by name
  write(dir + "/copy", bytes);                                                    // by bytes
  ASSERT_EQ(link((dir + "/reference").c_str(), (dir + "/bin/hard").c_str()), 0);  // the same file
  write(dir + "/lib/primesplit-generate", "older");
  // A link by another name to a file named primesplit-generate.
  ASSERT_EQ(symlink("../lib/primesplit-generate", (dir + "/bin/gen").c_str()), 0);
  write(dir + "/same-size", std::string(bytes.size(), 'x'));  // other bytes
  write(dir + "/deeper/primesplit", bytes);                   // not searched
  mkdir((dir + "/bin/primesplit-generate").c_str(), 0755);    // not a file
  std::vector<std::string> found = copies_under(dir, dir + "/reference");
  // A hard link is a path of its own to mask.
  EXPECT_EQ(found,
            (std::vector<std::string>{dir + "/bin/hard", dir + "/bin/primesplit", dir + "/copy",
                                      dir + "/lib/primesplit-generate", dir + "/reference"}));
  // Without a reference to compare with, names alone.
  EXPECT_EQ(copies_under(dir, ""),
            (std::vector<std::string>{dir + "/bin/primesplit", dir + "/lib/primesplit-generate"}));
}

TEST(SameBytes, ComparesSizeAndEveryByte) {
  Scratch scratch;
  const std::string& dir = scratch.path();
  std::string big(200000, 'a');
  write(dir + "/a", big);
  write(dir + "/b", big);
  big.back() = 'b';
  write(dir + "/c", big);
  write(dir + "/d", big + "x");
  EXPECT_TRUE(same_bytes(dir + "/a", dir + "/b"));
  EXPECT_FALSE(same_bytes(dir + "/a", dir + "/c"));
  EXPECT_FALSE(same_bytes(dir + "/c", dir + "/d"));
  EXPECT_FALSE(same_bytes(dir + "/a", dir + "/missing"));
}

}  // namespace
