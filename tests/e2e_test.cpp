// Runs the built executable and compares standard output, standard error
// and exit status byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "status.h"

namespace {

using namespace std::string_literals;
namespace status = primesplit::status;

const std::string binary = PRIMESPLIT_BINARY;
const std::string input_error = "Error: Chybny vstup!\n";
const std::string full_disk = "Error: Cannot write to standard output: No space left on device\n";
const std::string closed_output = "Error: Cannot write to standard output: Bad file descriptor\n";
const std::string broken_pipe = "Error: Cannot write to standard output: Broken pipe\n";
const std::string allocation_error = "ERROR: Cannot allocate malloc() memory!\n";

// Windows has no SIGPIPE: a write to a pipe without a reader fails, and the
// program reports it as any failed write, with the C library's reason for
// it. Its C library also writes to a device such as /dev/full unbuffered,
// so there the first report already fails.
#ifdef PRIMESPLIT_WINDOWS_PROGRAM
constexpr bool has_sigpipe = false;
constexpr bool device_output_buffered = false;
const std::string reader_gone = "Error: Cannot write to standard output: Invalid argument\n";
#else
constexpr bool has_sigpipe = true;
constexpr bool device_output_buffered = true;
const std::string reader_gone = broken_pipe;
#endif

std::string header(const std::string& number) {
  return "Prvociselny rozklad cisla " + number + " je:\n";
}

std::string report(const std::string& number, const std::string& factors) {
  return header(number) + factors + "\n";
}

std::string help_text(const std::string& name) {
  return "Generator and reference solution of the HW2b\n"
         "Version $Id: primesplit 795 2022-02-12 12:56:16Z kx $\n"
         "Usage:\n" +
         name +
         " [-generate] [-h]\n"
         "Generator is enabled by -generate argument and produce a random instance of the HW2b\n"
         "Generator is also invoked if the program binary contains \"gener\" string, e.g., using "
         "symbolic link such as generate\n"
         "Otherwise a reference solution expects the input and produces the output as it is "
         "required in the assigment of the 2b\n"
         "-h prints this help message\n"
         "\nIn a case of any troubles report them to the teachers together with the 'Version "
         "$Id: primesplit 795 2022-02-12 12:56:16Z kx $'\n";
}

const std::string two_to_332 =
    "87490028991320476974900089084704854614126777235728"
    "49745703082425639811996797503692894052708092215296";

// Names each parameterised case after its name field.
struct NameOf {
  template <class Param>
  std::string operator()(const testing::TestParamInfo<Param>& info) const {
    return info.param.name;
  }
};

struct Case {
  const char* name;
  std::string input;
  std::string out;
  std::string err;
  int status;
};

// Keeps test listings readable: a case prints as its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Solver : public testing::TestWithParam<Case> {};

TEST_P(Solver, PrintsReportsAndStatus) {
  const Case& c = GetParam();
  const ChildRun result = run_child(binary, {"primesplit"}, c.input);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, Solver,
    testing::Values(
        Case{"SmallNumbersAndOne", "12\n1\n0\n", report("12", "2^2 x 3") + report("1", "1"), "",
             status::success},
        Case{"LeadingZerosEchoed", "007\n0\n", report("007", "7"), "", status::success},
        Case{"LeadingZeroOneIsTail", "01\n0001\n0\n",
             report("01", "1 x 01") + report("0001", "1 x 0001"), "", status::success},
        Case{"LeadingZerosOnlyOnAWholeTail", "0001000003\n002000006\n0\n",
             report("0001000003", "1 x 0001000003") + report("002000006", "2 x 1 x 1000003"), "",
             status::success},
        Case{"PowersOfTwoAndFive", "1000000\n4294967296\n0\n",
             report("1000000", "2^6 x 5^6") + report("4294967296", "2^32"), "", status::success},
        Case{"LargestSmallPrime", "999983\n0\n", report("999983", "999983"), "", status::success},
        Case{"LargePrimeAlone", "1000003\n0\n", report("1000003", "1 x 1000003"), "",
             status::success},
        Case{"TailJoinedAfterFactors", "2000006\n0\n", report("2000006", "2 x 1 x 1000003"), "",
             status::success},
        Case{"HundredDigits", two_to_332 + "\n0\n", report(two_to_332, "2^332"), "",
             status::success},
        Case{"TerminatorSpellings", "00\n12\n", "", "", status::success},
        Case{"ThreeZeros", "000\n", "", "", status::success},
        Case{"HundredZerosEnd", std::string(100, '0') + "\n", "", "", status::success}),
    NameOf{});

INSTANTIATE_TEST_SUITE_P(
    InvalidInput, Solver,
    testing::Values(Case{"EmptyInput", "", "", input_error, status::invalid_input},
                    Case{"EmptyLine", "\n0\n", "", input_error, status::invalid_input},
                    Case{"LetterAfterDigits", "12\n12a\n0\n", report("12", "2^2 x 3"), input_error,
                         status::invalid_input},
                    Case{"CarriageReturn", "12\r\n0\n", "", input_error, status::invalid_input},
                    Case{"CarriageReturnOnTerminator", "12\n0\r\n", report("12", "2^2 x 3"),
                         input_error, status::invalid_input},
                    Case{"CarriageReturnOnlyOnTerminator", "0\r\n", "", input_error,
                         status::invalid_input},
                    Case{"LeadingSpace", " 12\n0\n", "", input_error, status::invalid_input},
                    Case{"Signs", "-5\n", "", input_error, status::invalid_input},
                    Case{"PlusSign", "+5\n", "", input_error, status::invalid_input},
                    Case{"TerminatorWithoutNewline", "12\n0", report("12", "2^2 x 3"), input_error,
                         status::invalid_input},
                    Case{"MissingTerminator", "10\n", report("10", "2 x 5"), input_error,
                         status::invalid_input},
                    Case{"HundredOneDigits", "12\n" + std::string(101, '7') + "\n0\n",
                         report("12", "2^2 x 3"), input_error, status::invalid_input},
                    Case{"HundredOneZeros", std::string(101, '0') + "\n", "", input_error,
                         status::invalid_input}),
    NameOf{});

// Bytes that students' files really contain where only ASCII digits and a
// newline belong.
INSTANTIATE_TEST_SUITE_P(
    HostileInput, Solver,
    testing::Values(
        Case{"NulInsideNumber", "1\0002\n0\n"s, "", input_error, status::invalid_input},
        Case{"NulLine", "\0\n0\n"s, "", input_error, status::invalid_input},
        Case{"NulAfterValidLine", "12\n\0"s, report("12", "2^2 x 3"), input_error,
             status::invalid_input},
        Case{"FormFeed", "12\f\n0\n", "", input_error, status::invalid_input},
        Case{"TrailingTab", "12\t\n0\n", "", input_error, status::invalid_input},
        Case{"LoneCarriageReturn", "12\r0\n", "", input_error, status::invalid_input},
        // Ctrl-Z, which would end a Windows text stream.
        Case{"CtrlZLine", "12\n\x1a\n0\n", report("12", "2^2 x 3"), input_error,
             status::invalid_input},
        Case{"FullwidthDigits", "\uFF11\uFF12\n0\n", "", input_error, status::invalid_input},
        Case{"ArabicIndicDigits", "\u0661\u0662\n0\n", "", input_error, status::invalid_input},
        Case{"FullwidthDigitAfterAscii", "12\uFF13\n0\n", "", input_error, status::invalid_input},
        Case{"ByteOrderMark", "\uFEFF12\n0\n", "", input_error, status::invalid_input},
        Case{"NumberWithoutNewline", "12", "", input_error, status::invalid_input}),
    NameOf{});

struct ModeCase {
  const char* name;
  std::vector<std::string> argv;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class HelpMode : public testing::TestWithParam<ModeCase> {};

// Help goes to standard error only, wins over -generate and reads nothing.
TEST_P(HelpMode, PrintsHelpWithInvocationName) {
  const ModeCase& c = GetParam();
  const ChildRun result = run_child(binary, c.argv, "12\n0\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, help_text(name_seen(binary, c.argv)));
  EXPECT_EQ(result.status, status::success);
  EXPECT_EQ(result.input_consumed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, HelpMode,
    testing::Values(ModeCase{"Plain", {"primesplit", "-h"}},
                    ModeCase{"PathKeptAsTyped", {"./some/dir/primesplit", "-h"}},
                    ModeCase{"HelpBeatsGenerateAfter", {"primesplit", "-h", "-generate"}},
                    ModeCase{"HelpBeatsGenerateBefore", {"primesplit", "-generate", "-h"}},
                    ModeCase{"HelpBeatsGeneratorName", {"generate", "x", "-h"}},
                    ModeCase{"EmptyName", {"", "-h"}}),
    NameOf{});

class SolverMode : public testing::TestWithParam<ModeCase> {};

TEST_P(SolverMode, ActsAsReferenceSolution) {
  const ChildRun result = run_child(binary, GetParam().argv, "12\n0\n");
  EXPECT_EQ(result.out, report("12", "2^2 x 3"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, status::success);
}

INSTANTIATE_TEST_SUITE_P(Arguments, SolverMode,
                         testing::Values(ModeCase{"UnknownArgumentsIgnored",
                                                  {"primesplit", "--generate", "-help", "-H",
                                                   "generate"}},
                                         ModeCase{"CapitalGDoesNotCount", {"Generate"}},
                                         // Only primesplit-compare has --version.
                                         ModeCase{"VersionIgnored", {"primesplit", "--version"}},
                                         ModeCase{"NoArgumentVector", {}}),
                         NameOf{});

// Symbolic links and directories give the invocation name its "gener".
class InvocationName : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/primesplit-names-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    ASSERT_EQ(mkdir((dir + "/regenerate-tool").c_str(), 0755), 0);
    for (const char* link : {"/generate", "/Generate", "/regenerate-tool/x"})
      ASSERT_EQ(symlink(binary.c_str(), (dir + link).c_str()), 0);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  ChildRun run(const std::string& relative) {
    const std::string path = dir + relative;
    return run_child(path, {path}, "12\n0\n");
  }

  std::string dir;
};

void expect_generator_ran(const ChildRun& result) {
  EXPECT_EQ(result.err.rfind("Generate a random instance for HW2b\nGenerate ", 0), 0u)
      << result.err;
  ASSERT_GE(result.out.size(), 2u);
  EXPECT_EQ(result.out.substr(result.out.size() - 2), "0\n");
  EXPECT_EQ(result.status, status::success);
  EXPECT_EQ(result.input_consumed, 0);
}

TEST_F(InvocationName, LinkNamedGenerateRunsGenerator) { expect_generator_ran(run("/generate")); }

TEST_F(InvocationName, DirectoryInPathRunsGenerator) {
  expect_generator_ran(run("/regenerate-tool/x"));
}

TEST_F(InvocationName, NameIsCaseSensitive) {
  const ChildRun result = run("/Generate");
  EXPECT_EQ(result.out, report("12", "2^2 x 3"));
  EXPECT_EQ(result.status, status::success);
}

TEST(GeneratorMode, ArgumentRunsGeneratorWithoutReadingInput) {
  expect_generator_ran(run_child(binary, {"primesplit", "-generate"}, "12\n0\n"));
}

// What could not be written must not end as success.
class FailedWrite : public testing::Test {
 protected:
  void SetUp() override {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "this system has no /dev/full";
  }
};

// Whichever failure comes first decides. Buffered, the report of 12 is
// still waiting when the missing zero line is found, so the input error
// comes first and keeps its status; unbuffered, the write fails first.
TEST_F(FailedWrite, FirstFailureDecides) {
  const ChildRun result = run_child(binary, {"primesplit"}, "12\n", stdout_on("/dev/full"));
  if (device_output_buffered) {
    EXPECT_EQ(result.err, input_error + full_disk);
    EXPECT_EQ(result.status, status::invalid_input);
  } else {
    EXPECT_EQ(result.err, full_disk);
    EXPECT_EQ(result.status, status::write_failed);
  }
}

TEST_F(FailedWrite, NothingWrittenIsSuccess) {
  const ChildRun result = run_child(binary, {"primesplit"}, "0\n", stdout_on("/dev/full"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, status::success);
}

// A full disk or a closed standard output: status 1 and the system's
// reason, after the generator's progress when it ran.
struct UnwritableCase {
  const char* name;
  std::vector<std::string> argv;
  std::string input;
  ChildSetup setup;
  std::string message;
  bool after_progress;  // the generator's progress comes before the message
};

void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }

class UnwritableOutput : public testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableOutput, FailsWithTheReason) {
  const UnwritableCase& c = GetParam();
  if (c.setup.stdout_path && access(c.setup.stdout_path, W_OK) != 0)
    GTEST_SKIP() << "this system has no " << c.setup.stdout_path;
  const ChildRun result = run_child(binary, c.argv, c.input, c.setup);
  if (c.after_progress)
    EXPECT_TRUE(result.err.ends_with(c.message)) << result.err;
  else
    EXPECT_EQ(result.err, c.message);
  EXPECT_EQ(result.status, status::write_failed);
}

const std::vector<std::string> solver = {"primesplit"};
const std::vector<std::string> generator = {"primesplit", "-generate"};

INSTANTIATE_TEST_SUITE_P(FailedWrite, UnwritableOutput,
                         testing::Values(UnwritableCase{"SolverToFullDisk", solver, "12\n0\n",
                                                        stdout_on("/dev/full"), full_disk, false},
                                         UnwritableCase{"GeneratorToFullDisk", generator, "",
                                                        stdout_on("/dev/full"), full_disk, true},
                                         UnwritableCase{"SolverToClosedOutput", solver, "12\n0\n",
                                                        stdout_closed(), closed_output, false},
                                         UnwritableCase{"GeneratorToClosedOutput", generator, "",
                                                        stdout_closed(), closed_output, true}),
                         NameOf{});

// yes 1 | primesplit >/dev/full: the first failed write ends the run, long
// before an endless input would.
struct EndlessInputCase {
  const char* name;
  std::string line;
};

void PrintTo(const EndlessInputCase& c, std::ostream* os) { *os << c.name; }

class FullDiskWithEndlessInput : public testing::TestWithParam<EndlessInputCase> {
 protected:
  void SetUp() override {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "this system has no /dev/full";
  }
};

TEST_P(FullDiskWithEndlessInput, StopsAtFirstFailedWrite) {
  std::string input;
  while (input.size() < 4'000'000) input += GetParam().line;
  const ChildRun result = run_child(binary, {"primesplit"}, input, stdout_on("/dev/full"));
  EXPECT_EQ(result.err, full_disk);
  EXPECT_EQ(result.status, status::write_failed);
  // One output buffer of reports is a few hundred lines; stdio reads ahead
  // a few KiB.
  EXPECT_LT(result.input_consumed, 1 << 16);
}

INSTANTIATE_TEST_SUITE_P(FailedWrite, FullDiskWithEndlessInput,
                         testing::Values(EndlessInputCase{"Ones", "1\n"},
                                         EndlessInputCase{"ThirtyDigits",
                                                          "123456789012345678901234567890\n"}),
                         NameOf{});

// Rejected at its 101st digit: reading stops there, so the rest of a huge
// line costs neither time nor memory.
TEST(HostileInput, TenMillionDigitLineRejectedWithoutReadingIt) {
  const ChildRun result = run_child(binary, {"primesplit"}, std::string(10'000'000, '7') + "\n0\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, input_error);
  EXPECT_EQ(result.status, status::invalid_input);
  // stdio reads ahead one buffer of a few KiB, nowhere near the 10 MB.
  EXPECT_LT(result.input_consumed, 1 << 20);
}

// The banner, one dot per attempt, the running count and the closing
// newline, and nothing else.
bool is_generator_progress(const std::string& err) {
  const std::string banner = "Generate a random instance for HW2b\nGenerate ";
  if (err.rfind(banner, 0) != 0 || err.size() <= banner.size()) return false;
  const int count = err[banner.size()] - '0';
  if (count < 1 || count > 5) return false;
  std::size_t at = banner.size() + 1;
  const std::string noun = count > 1 ? " possibly large numbers" : " possibly large number";
  if (err.compare(at, noun.size(), noun) != 0) return false;
  at += noun.size();
  for (int accepted = 1; accepted <= count; ++accepted) {
    const std::size_t dots = err.find_first_not_of('.', at);
    if (dots == at || dots == std::string::npos || err[dots] != '0' + accepted) return false;
    at = dots + 1;
  }
  return err.compare(at, std::string::npos, "\n") == 0;
}

// 10000 reports of 33 bytes: far more than any pipe holds.
std::string many_ones() {
  std::string input;
  for (int i = 0; i < 10000; ++i) input += "1\n";
  return input + "0\n";
}

// A reader that stops early, or has gone, ends the program as it ends any
// filter: killed by SIGPIPE at the next write, with nothing on standard
// error. Where SIGPIPE is ignored (and on Windows, which has none) the
// write fails instead, and that is a failure.
struct ClosedPipeCase {
  const char* name;
  std::string input;
  std::size_t reader_bytes;
  bool sigpipe_ignored;
  std::string read;  // what the reader got
};

void PrintTo(const ClosedPipeCase& c, std::ostream* os) { *os << c.name; }

class SolverIntoClosedPipe : public testing::TestWithParam<ClosedPipeCase> {};

TEST_P(SolverIntoClosedPipe, EndsAsAFilterDoes) {
  const ClosedPipeCase& c = GetParam();
  const ChildRun result = run_child(binary, {"primesplit"}, c.input,
                                    stdout_into_pipe(c.reader_bytes, c.sigpipe_ignored));
  EXPECT_EQ(result.out, c.read);
  if (has_sigpipe && !c.sigpipe_ignored) {
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 128 + SIGPIPE);
  } else {
    EXPECT_EQ(result.err, reader_gone);
    EXPECT_EQ(result.status, status::write_failed);
  }
}

INSTANTIATE_TEST_SUITE_P(ClosedPipe, SolverIntoClosedPipe,
                         testing::Values(ClosedPipeCase{"ReaderStops", many_ones(), 1, false, "P"},
                                         ClosedPipeCase{"ReaderGone", "12\n0\n", 0, false, ""},
                                         ClosedPipeCase{"SigpipeIgnored", many_ones(), 1, true,
                                                        "P"}),
                         NameOf{});

// primesplit -generate | head -c1: the instance is written at the end in one
// piece, so the program may finish before the reader goes or die by SIGPIPE
// (on Windows: fail to write).
TEST(ClosedPipe, GeneratorLikeHeadOneByte) {
  const ChildRun result = run_child(binary, {"primesplit", "-generate"}, "", stdout_into_pipe(1));
  ASSERT_EQ(result.out.size(), 1u);
  EXPECT_TRUE(result.out[0] >= '1' && result.out[0] <= '9') << result.out;
  if (has_sigpipe || result.status == status::success) {
    EXPECT_TRUE(is_generator_progress(result.err)) << result.err;
    EXPECT_TRUE(result.status == status::success || result.status == 128 + SIGPIPE)
        << result.status;
  } else {
    // The generator stops at the first number that could not be written.
    EXPECT_TRUE(result.err.starts_with("Generate a random instance for HW2b\n")) << result.err;
    EXPECT_TRUE(result.err.ends_with(reader_gone)) << result.err;
    EXPECT_EQ(result.status, status::write_failed);
  }
}

// Under a real address-space limit any allocation can fail: the C
// library's own, the digit buffer's, the divisor table's. From the lowest
// limit at which the program starts solving, and a megabyte above it, every
// run either succeeds or ends with the allocation error and status 255,
// keeping the reports made before it; none crashes or aborts, and the
// table's allocation failure is among them.
TEST(MemoryLimit, EveryFailureIsTheAllocationError) {
  if (under_wrapper()) GTEST_SKIP() << "valgrind and wine need an unlimited address space";
  const auto run_limited = [](std::size_t limit, const std::string& input) {
    return run_child(binary, {"primesplit"}, input, memory_limited(limit));
  };
  std::size_t too_low = 1 << 20;
  std::size_t enough = std::size_t{1} << 30;
  if (run_limited(enough, "0\n").status != status::success)
    GTEST_SKIP() << "the program needs more than 1 GiB of address space (a sanitizer build)";
  while (enough - too_low > 4096) {
    const std::size_t middle = too_low + (enough - too_low) / 2;
    (run_limited(middle, "0\n").status == status::success ? enough : too_low) = middle;
  }
  // "1" needs no divisor table; 1000003 x 1000033, whose rest is no prime,
  // needs all of it (a prime rest stops before the table's heap blocks),
  // and a report is printed whole, after its trial division.
  const std::string input = "1\n1000036000099\n0\n";
  int allocation_errors = 0;
  for (std::size_t limit = enough; limit < enough + (1 << 20); limit += 16 << 10) {
    const ChildRun result = run_limited(limit, input);
    if (result.status == status::success) {
      EXPECT_EQ(result.out, report("1", "1") + report("1000036000099", "1 x 1000036000099"))
          << "limit " << limit;
      EXPECT_EQ(result.err, "") << "limit " << limit;
    } else {
      ++allocation_errors;
      EXPECT_EQ(result.status, status::allocation_failed) << "limit " << limit;
      EXPECT_EQ(result.err, allocation_error) << "limit " << limit;
      EXPECT_EQ(result.out, report("1", "1")) << "limit " << limit;
    }
  }
  EXPECT_GT(allocation_errors, 0) << "no limit made the divisor table's allocation fail";
}

}  // namespace
