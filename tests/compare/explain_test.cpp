// The explanation of one case: which kind of failure a run is, in which
// words, and the lines that show a student where.
#include "grade/explain.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "status.h"

namespace {

namespace status = primesplit::status;

// 20 characters and a newline, 21 bytes in all. The rows that drop the newline or the exclamation
// mark differ from it at columns 21 and 20.
const std::string input_error = "Error: Chybny vstup!\n";

// Two output lines for each number, which is how an output line leads back to an input line.
// Nothing is checked, so rows can also build wrong reports: the number "10 je:" gives a header
// that ends in "je: je:", with 4 characters too many.
std::string report(const std::string& number, const std::string& factors) {
  return "Prvociselny rozklad cisla " + number + " je:\n" + factors + "\n";
}

// A run that ended by itself. Its signal stays at the default, and standard error is empty unless
// a row gives one.
RunResult exited(int exit_status, std::string out, std::string err = "") {
  RunResult run;
  run.ending = Ending::exited;
  run.status = exit_status;
  run.out = std::move(out);
  run.err = std::move(err);
  return run;
}

// A run that did not end by itself, so status is left alone: the explanations of such runs must
// not have an exit status line. Both outputs are empty until a caller fills them.
RunResult ended(Ending ending, int signal_number) {
  RunResult run;
  run.ending = ending;
  run.signal = signal_number;
  return run;
}

// Stopped at the time limit after writing out.
RunResult timed_out_with(std::string out) {
  // What arrived decides the second line of the explanation. Nothing, where reports were due,
  // gives the advice on fflush; a part gives the input line it was working on; all that was due
  // gives the question why it did not stop. For a rejected input nothing was due, so an empty
  // output already counts as all of it.
  RunResult run = ended(Ending::timed_out, SIGKILL);
  run.out = std::move(out);
  return run;
}

// Stopped with one byte past a cap on stream.
RunResult capped(Stream stream, std::size_t bytes) {
  // The message states one byte less than what was captured: 1048611 bytes give "more than
  // 1048610". That figure must come from the run, since the caps in half_second are 1048576.
  RunResult run = ended(Ending::output_cap, SIGKILL);
  // The conditional below yields the chosen member itself, so the assignment fills that stream and
  // leaves the other one empty.
  run.capped = stream;
  (stream == Stream::out ? run.out : run.err) = std::string(bytes, 'x');
  return run;
}

// Drops the tone of each detail, so these tests pin the words and their order but would not notice
// a changed tone.
std::vector<std::string> texts(const Verdict& verdict) {
  std::vector<std::string> lines;
  for (const Detail& detail : verdict.details) lines.push_back(detail.text);
  return lines;
}

const RunLimits half_second{0.5, 1 << 20, 1 << 20};
// At -t 0.5 the wall-clock limit is 1 s; these runs used no CPU time.
const std::string waiting_words =
    "timed out after 1 s, having used 0.00 s of CPU: is it waiting for input?";

RunResult with_cpu(RunResult run, double seconds) {
  run.cpu_seconds = seconds;
  return run;
}

RunLimits with_wall_and_tasks(double wall_seconds, long max_tasks) {
  RunLimits limits = half_second;
  limits.wall_seconds = wall_seconds;
  limits.max_tasks = max_tasks;
  return limits;
}

// One row of the table: named, expected, yours and limits go into explain, while kind, words and
// details are what must come out. Rows are filled by position, so a new field belongs at the end
// and needs a default, or the rows must all change.
struct ExplainCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  // The check's name is part of the result too: the messages on the time and memory limits quote
  // it, as in "on check terminator-0".
  Case named;
  // Filled in the order standard output, standard error, exit status, seconds. The seconds appear
  // in timeout messages with three decimals, so 0.0012 is shown as 0.001 s.
  Expected expected;
  // Built by the helpers above; no program is run in these tests.
  RunResult yours;
  // For a run that exited, the status comes first: 0 where 100 was due is should_have_rejected,
  // 100 where 0 was due is rejected_valid_input, and another wrong one, such as 1 or 42, is
  // wrong_exit_status. Only with the right status does a difference in standard output name the
  // kind, and then one in standard error. The sanitizer's report goes before all this: that row
  // also has a wrong status, and is still address_sanitizer.
  Kind kind;
  // Empty for a pass, which has no details either.
  std::string words;
  // The usual order is advice or the reason for a stop, the input line, the broken rule, the exit
  // status, then standard output and standard error. Each stream that differs adds four lines:
  // where, the two sides, and the marker.
  std::vector<std::string> details;  // all of them, in order
  // Last and with a default, so that only rows that need another limit name one: 12.5 s to see
  // tenths, and 64 * 1024 KiB to see "64 MiB".
  RunLimits limits = half_second;
};

// GoogleTest finds this by argument type and prints the row's name; without it a failure would
// show the struct as raw bytes.
void PrintTo(const ExplainCase& c, std::ostream* os) { *os << c.name; }

class Explain : public testing::TestWithParam<ExplainCase> {};

// The whole list of details must be equal, so a line too many fails just as a missing one does.
TEST_P(Explain, KindWordsAndDetails) {
  const ExplainCase& c = GetParam();
  const Verdict verdict = explain(c.named, c.expected, c.yours, c.limits);
  EXPECT_EQ(verdict.kind, c.kind);
  EXPECT_EQ(verdict.words, c.words);
  EXPECT_EQ(texts(verdict), c.details);
}

// The smallest ordinary input: one number, then the line of zeros. Its answer has two lines, and
// as the header has 32 characters, an extra carriage return there is found at column 33.
const Case twelve{"terminator-0", "12\n0\n"};
const Expected twelve_answer{report("12", "2^2 x 3"), "", status::success, 0.001};
const Case two_numbers{"two-numbers", "12\n10\n0\n"};
// Its 0.002 s differs from the 0.001 s of the other answers, so a message that took the time from
// elsewhere would show.
const Expected two_answers{report("12", "2^2 x 3") + report("10", "2 x 5"), "", status::success,
                           0.002};
// The space is at column 3, which the rule line must name, and "ends with a space" makes it
// visible in the input line.
const Case trailing_space{"trailing-space", "12 \n0\n"};
// What primesplit gives for any invalid input: no report, the message, and status 100. It does not
// depend on the input, so the rows with empty input and the whole BrokenRule table use it as well.
const Expected rejected{"", input_error, status::invalid_input, 0.001};
// Takes the place of a side's line when that side's output is already over, for example when one
// side printed nothing. It has no quotes around it, unlike a line that was really printed.
const std::string no_more = "(nothing: the output ends before this line)";
// The marker under a side's line, after the characters shown before the
// difference (the quote counts as one).
std::string marker_after(std::size_t shown) { return std::string(25 + shown, ' ') + "^"; }
// At column 1 only the opening quote comes before the difference: 25 characters of label and that
// quote make 26 spaces before the marker. In general column N needs marker_after(N), as long as no
// escaped byte or "..." comes before it.
const std::string first_column = marker_after(1);
// Opens the details of a program killed by a signal. The AddressSanitizer row must not have it,
// since that program was already built that way and its own summary is quoted instead.
const std::string rebuild_advice =
    "build it with -fsanitize=address -g (gcc or clang) and run it on this input: it then shows "
    "the line where it goes wrong";

// 101 numbers, one more than the advice on a rejected input takes as many.
std::string repeated_lines(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}
const std::string many_sevens = repeated_lines("7\n", 101) + "0\n";
const std::string many_seven_reports = repeated_lines(report("7", "7"), 101);

INSTANTIATE_TEST_SUITE_P(
    Runs, Explain,
    testing::Values(
        ExplainCase{"SameBytesPass",
                    twelve,
                    twelve_answer,
                    exited(status::success, report("12", "2^2 x 3")),
                    Kind::passed,
                    "",
                    {}},
        ExplainCase{
            "AcceptedWhatPrimesplitRejects",
            trailing_space,
            rejected,
            exited(status::success, report("12", "2^2 x 3")),
            Kind::should_have_rejected,
            "should have rejected this input",
            {"input line 1: \"12 \" (2 digits and 1 other character, ends with a space)",
             "rule: a line may hold only the digits 0 to 9; column 3 is a space",
             "exit status: expected (primesplit) 100 (invalid input), yours 0",
             "standard output differs at line 1, column 1:", "  expected (primesplit): " + no_more,
             "  yours:                 \"Prvociselny rozklad cisla 12 je:\"", first_column,
             "standard error differs at line 1, column 1:",
             "  expected (primesplit): \"Error: Chybny vstup!\"",
             "  yours:                 " + no_more, first_column}},
        ExplainCase{
            "RejectedWhatPrimesplitAccepts",
            twelve,
            twelve_answer,
            exited(status::invalid_input, "", input_error),
            Kind::rejected_valid_input,
            "rejected a valid input",
            {"input line 1: \"12\" (2 digits)",
             "exit status: expected (primesplit) 0 (success), yours 100",
             "standard output differs at line 1, column 1:",
             "  expected (primesplit): \"Prvociselny rozklad cisla 12 je:\"",
             "  yours:                 " + no_more, first_column,
             "standard error differs at line 1, column 1:", "  expected (primesplit): " + no_more,
             "  yours:                 \"Error: Chybny vstup!\"", first_column}},
        // Rejected only when a number is long: a buffer too small, which the
        // sanitizer shows; the short one above gets no such advice.
        ExplainCase{
            "RejectedLongValidInputGetsSanitizerAdvice",
            {"long", "123456789012345678901\n0\n"},
            {report("123456789012345678901", "11 x 5471 x 1 x 2051424685737121"), "",
             status::success, 0.001},
            exited(status::invalid_input, "", input_error),
            Kind::rejected_valid_input,
            "rejected a valid input",
            {"input line 1: \"123456789012345678901\" (21 digits)",
             "exit status: expected (primesplit) 0 (success), yours 100",
             "standard output differs at line 1, column 1:",
             "  expected (primesplit): \"Prvociselny rozklad cisla 123456789012345678901 je:\"",
             "  yours:                 " + no_more, first_column,
             "standard error differs at line 1, column 1:", "  expected (primesplit): " + no_more,
             "  yours:                 \"Error: Chybny vstup!\"", first_column,
             "a valid input rejected only when it is long often means an array too small for it: " +
                 rebuild_advice}},
        ExplainCase{
            "RejectedManyNumbersGetsSanitizerAdvice",
            {"many", many_sevens},
            {many_seven_reports, "", status::success, 0.001},
            exited(status::invalid_input, "", input_error),
            Kind::rejected_valid_input,
            "rejected a valid input",
            {"input line 1: \"7\" (1 digit)",
             "exit status: expected (primesplit) 0 (success), yours 100",
             "standard output differs at line 1, column 1:",
             "  expected (primesplit): \"Prvociselny rozklad cisla 7 je:\"",
             "  yours:                 " + no_more, first_column,
             "standard error differs at line 1, column 1:", "  expected (primesplit): " + no_more,
             "  yours:                 \"Error: Chybny vstup!\"", first_column,
             "a valid input rejected only when it is long often means an array too small for it: " +
                 rebuild_advice}},
        ExplainCase{
            "GarbageInTheOutputGetsSanitizerAdvice",
            twelve,
            twelve_answer,
            exited(status::success, report("12", std::string("2^2 x \x01\x9c", 8))),
            Kind::wrong_output,
            "wrong output",
            {"input line 1: \"12\" (2 digits)",
             "standard output differs at line 2, column 7:", "  expected (primesplit): \"2^2 x 3\"",
             "  yours:                 \"2^2 x \\x01\\x9c\"", marker_after(7),
             "bytes that no report holds often mean memory read past an array or never "
             "written: " +
                 rebuild_advice}},
        // The same lines in another order: two buffers for one stream.
        ExplainCase{
            "LineComesLaterInYours",
            two_numbers,
            two_answers,
            exited(status::success,
                   "Prvociselny rozklad cisla 12 je:\nPrvociselny rozklad cisla 10 "
                   "je:\n2^2 x 3\n2 x 5\n"),
            Kind::wrong_output,
            "wrong output",
            {"input line 1: \"12\" (2 digits)",
             "standard output differs at line 2, column 1:", "  expected (primesplit): \"2^2 x 3\"",
             "  yours:                 \"Prvociselny rozklad cisla 10 je:\"", first_column,
             "this line comes later in yours, at line 3: are printf and cout mixed?"}},
        // A line added before it: where it is, without a guess at the cause.
        ExplainCase{
            "LineComesLaterAfterAnExtraLine",
            twelve,
            twelve_answer,
            exited(status::success, "debug\n" + report("12", "2^2 x 3")),
            Kind::wrong_output,
            "wrong output",
            {"input line 1: \"12\" (2 digits)", "standard output differs at line 1, column 1:",
             "  expected (primesplit): \"Prvociselny rozklad cisla 12 je:\"",
             "  yours:                 \"debug\"", first_column,
             "this line comes later in yours, at line 2"}},
        // Only primesplit's statuses have a meaning here: a student's 1 is
        // not "standard output could not be written".
        ExplainCase{"StudentStatusByNumberAlone",
                    trailing_space,
                    rejected,
                    exited(status::write_failed, "", input_error),
                    Kind::wrong_exit_status,
                    "wrong exit status",
                    {"input line 1: \"12 \" (2 digits and 1 other character, ends with a space)",
                     "rule: a line may hold only the digits 0 to 9; column 3 is a space",
                     "exit status: expected (primesplit) 100 (invalid input), yours 1"}},
        ExplainCase{"StatusPrimesplitNeverUses",
                    twelve,
                    twelve_answer,
                    exited(42, report("12", "2^2 x 3")),
                    Kind::wrong_exit_status,
                    "wrong exit status",
                    {"exit status: expected (primesplit) 0 (success), yours 42"}},
        ExplainCase{
            "WrongFactorsPointAtTheirInputLine",
            two_numbers,
            two_answers,
            exited(status::success, report("12", "2^2 x 3") + report("10", "2 x 6")),
            Kind::wrong_output,
            "wrong output",
            {"input line 2: \"10\" (2 digits)",
             "standard output differs at line 4, column 5:", "  expected (primesplit): \"2 x 5\"",
             "  yours:                 \"2 x 6\"", marker_after(5)}},
        // The marker counts an escaped byte as the characters shown.
        ExplainCase{
            "MarkerAfterEscapedByte",
            {"tab", "1\n0\n"},
            {"a\tb\n", "", status::success, 0},
            exited(status::success, "a\tc\n"),
            Kind::wrong_output,
            "wrong output",
            {"input line 1: \"1\" (1 digit)",
             "standard output differs at line 1, column 3:", "  expected (primesplit): \"a\\tb\"",
             "  yours:                 \"a\\tc\"", marker_after(4)}},
        ExplainCase{
            "MissingNewlineShown",
            twelve,
            twelve_answer,
            exited(status::success, "Prvociselny rozklad cisla 12 je:\n2^2 x 3"),
            Kind::wrong_output,
            "wrong output",
            {"input line 1: \"12\" (2 digits)", "your output does not end with a newline",
             "standard output differs at line 2, column 8:", "  expected (primesplit): \"2^2 x 3\"",
             "  yours:                 \"2^2 x 3\" (no newline at the end)", marker_after(8)}},
        ExplainCase{
            "ExtraCharacterAtALineEnd",
            twelve,
            twelve_answer,
            exited(status::success, report("12", "2^2 x 3 ")),
            Kind::wrong_output,
            "wrong output",
            {"input line 1: \"12\" (2 digits)",
             "your line 2 has 1 extra character at the end: a space",
             "standard output differs at line 2, column 8:", "  expected (primesplit): \"2^2 x 3\"",
             "  yours:                 \"2^2 x 3 \"", marker_after(8)}},
        ExplainCase{
            "ExtraCharactersAtSeveralLineEnds",
            two_numbers,
            two_answers,
            exited(status::success, report("12", "2^2 x 3") + report("10 je:", "2 x 5\t\t")),
            Kind::wrong_output,
            "wrong output",
            {"input line 2: \"10\" (2 digits)",
             "your line 3 has 4 extra characters at the end: \" je:\", and 1 more line also "
             "ends with extra characters",
             "standard output differs at line 3, column 33:",
             "  expected (primesplit): \"Prvociselny rozklad cisla 10 je:\"",
             "  yours:                 \"Prvociselny rozklad cisla 10 je: je:\"",
             marker_after(33)}},
        // Other differences at the ends of lines are not put in words.
        ExplainCase{
            "ShorterLineNotNamed",
            twelve,
            twelve_answer,
            exited(status::success, report("12", "2^2 x")),
            Kind::wrong_output,
            "wrong output",
            {"input line 1: \"12\" (2 digits)",
             "standard output differs at line 2, column 6:", "  expected (primesplit): \"2^2 x 3\"",
             "  yours:                 \"2^2 x\"", marker_after(6)}},
        ExplainCase{"ErrorMessageWithoutNewline",
                    trailing_space,
                    rejected,
                    exited(status::invalid_input, "", "Error: Chybny vstup!"),
                    Kind::wrong_error_message,
                    "wrong error message",
                    {"input line 1: \"12 \" (2 digits and 1 other character, ends with a space)",
                     "rule: a line may hold only the digits 0 to 9; column 3 is a space",
                     "your standard error does not end with a newline",
                     "standard error differs at line 1, column 21:",
                     "  expected (primesplit): \"Error: Chybny vstup!\"",
                     "  yours:                 \"Error: Chybny vstup!\" (no newline at the end)",
                     marker_after(21)}},
        // A program that reads on after the line of zeros is shown the line
        // it read, not the first one.
        ExplainCase{
            "TextAfterZeroShown",
            {"text-after-zero", "12\n0\nnot a number\n"},
            twelve_answer,
            exited(status::invalid_input, report("12", "2^2 x 3"), input_error),
            Kind::rejected_valid_input,
            "rejected a valid input",
            {"input line 3: \"not a number\" (0 digits and 12 other characters)",
             "primesplit stops reading at the line of zeros, input line 2: what follows it "
             "is not part of the input",
             "exit status: expected (primesplit) 0 (success), yours 100",
             "standard error differs at line 1, column 1:", "  expected (primesplit): " + no_more,
             "  yours:                 \"Error: Chybny vstup!\"", first_column}},
        ExplainCase{
            "CrlfLineEndings",
            twelve,
            twelve_answer,
            exited(status::success, "Prvociselny rozklad cisla 12 je:\r\n2^2 x 3\r\n"),
            Kind::crlf_output,
            "Windows line endings in the output",
            {"your lines end with \\r\\n (carriage return and newline), primesplit's with "
             "\\n alone",
             "input line 1: \"12\" (2 digits)", "standard output differs at line 1, column 33:",
             "  expected (primesplit): \"Prvociselny rozklad cisla 12 je:\"",
             "  yours:                 \"Prvociselny rozklad cisla 12 je:\\r\"", marker_after(33)}},
        ExplainCase{"ErrorMessageOnly",
                    trailing_space,
                    rejected,
                    exited(status::invalid_input, "", "Error: Chybny vstup\n"),
                    Kind::wrong_error_message,
                    "wrong error message",
                    {"input line 1: \"12 \" (2 digits and 1 other character, ends with a space)",
                     "rule: a line may hold only the digits 0 to 9; column 3 is a space",
                     "standard error differs at line 1, column 20:",
                     "  expected (primesplit): \"Error: Chybny vstup!\"",
                     "  yours:                 \"Error: Chybny vstup\"", marker_after(20)}},
        ExplainCase{
            "AddressSanitizerSummaryQuoted",
            twelve,
            {report("12", "2^2 x 3"), "", status::success, 0},
            exited(status::write_failed, "",
                   "==1==ERROR: AddressSanitizer: heap-buffer-overflow\n"
                   "SUMMARY: AddressSanitizer: heap-buffer-overflow main.c:7 in main\n"),
            Kind::address_sanitizer,
            "crashed: AddressSanitizer found a memory error",
            {"AddressSanitizer stopped it: \"SUMMARY: AddressSanitizer: "
             "heap-buffer-overflow main.c:7 in main\"",
             "its whole report, with the lines of your source, is on its standard error",
             "input line 1: \"12\" (2 digits)",
             "exit status: expected (primesplit) 0 (success), yours 1",
             "standard output differs at line 1, column 1:",
             "  expected (primesplit): \"Prvociselny rozklad cisla 12 je:\"",
             "  yours:                 " + no_more, first_column,
             "standard error differs at line 1, column 1:", "  expected (primesplit): " + no_more,
             "  yours:                 \"==1==ERROR: AddressSanitizer: "
             "heap-buffer-overflow\"",
             first_column}},
        // A crash shows no exit status: the program had none.
        ExplainCase{"KilledBySignalNamed",
                    {"power-of-two", "8\n0\n"},
                    {report("8", "2^3"), "", status::success, 0},
                    ended(Ending::signalled, SIGSEGV),
                    Kind::crashed,
                    "crashed with segmentation fault (SIGSEGV)",
                    {rebuild_advice, "input line 1: \"8\" (1 digit)",
                     "standard output differs at line 1, column 1:",
                     "  expected (primesplit): \"Prvociselny rozklad cisla 8 je:\"",
                     "  yours:                 " + no_more, first_column}},
        ExplainCase{"UnnamedSignalByNumber",
                    {"empty-input", ""},
                    rejected,
                    ended(Ending::signalled, SIGUSR1),
                    Kind::crashed,
                    "crashed with signal " + std::to_string(SIGUSR1),
                    {rebuild_advice, "input line 1: \"\" (an empty line)",
                     "rule: the input is empty: it must end with a line of zeros (0)",
                     "standard error differs at line 1, column 1:",
                     "  expected (primesplit): \"Error: Chybny vstup!\"",
                     "  yours:                 " + no_more, first_column}},
        // Asked whether it stops only when every report had arrived.
        ExplainCase{"TimedOutAfterEveryReport",
                    {"one", "1\n0\n"},
                    {report("1", "1"), "", status::success, 0.0012},
                    timed_out_with(report("1", "1")),
                    Kind::timed_out,
                    waiting_words,
                    {"it was still running after 1.000 s (the wall-clock limit, --wall-time) on "
                     "check one, so it "
                     "was stopped; primesplit took 0.001 s",
                     "every report had arrived, and then it did not stop: does it stop at the line "
                     "of zeros, and at the end of the input?"}},
        ExplainCase{
            "TimedOutAtTheLineThatBreaksARule",
            trailing_space,
            rejected,
            timed_out_with(""),
            Kind::timed_out,
            waiting_words,
            {"it was still running after 1.000 s (the wall-clock limit, --wall-time) on check "
             "trailing-space, so it was stopped; primesplit took 0.001 s",
             "every report had arrived, and then it did not stop at the line that breaks "
             "a rule: does it stop on invalid input?",
             "input line 1: \"12 \" (2 digits and 1 other character, ends with a space)",
             "rule: a line may hold only the digits 0 to 9; column 3 is a space"}},
        // Slow on a long last number: shown where it was, not line 1.
        ExplainCase{"TimedOutAfterSomeReports",
                    {"input", "12\n10\n" + std::string(100, '7') + "\n0\n"},
                    {report("12", "2^2 x 3") + report("10", "2 x 5") +
                         report(std::string(100, '7'), "7 x 1 x " + std::string(99, '1')),
                     "", status::success, 0.002},
                    timed_out_with(report("12", "2^2 x 3") + report("10", "2 x 5")),
                    Kind::timed_out,
                    waiting_words,
                    {"it was still running after 1.000 s (the wall-clock limit, --wall-time) on "
                     "check input, so "
                     "it was stopped; primesplit took 0.002 s",
                     "the reports of the first 2 numbers arrived; it was still working on input "
                     "line 3: \"" +
                         std::string(100, '7') + "\" (100 digits)"}},
        ExplainCase{"TimedOutAfterOneReportAndAHeader",
                    two_numbers,
                    two_answers,
                    timed_out_with(report("12", "2^2 x 3") + "Prvociselny rozklad cisla 10 je:\n"),
                    Kind::timed_out,
                    waiting_words,
                    {"it was still running after 1.000 s (the wall-clock limit, --wall-time) on "
                     "check two-numbers, "
                     "so it was stopped; primesplit took 0.002 s",
                     "the report of the first number arrived; it was still working on input line "
                     "2: \"10\" (2 digits)"}},
        // What arrived is shown when it is wrong, not only cut short.
        ExplainCase{
            "TimedOutAfterAWrongReport",
            two_numbers,
            two_answers,
            timed_out_with(report("12", "2 x 6")),
            Kind::timed_out,
            waiting_words,
            {"it was still running after 1.000 s (the wall-clock limit, --wall-time) on check "
             "two-numbers, so "
             "it was stopped; primesplit took 0.002 s",
             "no whole report arrived; it was still working on input line 1: \"12\" (2 "
             "digits)",
             "standard output differs at line 2, column 2:", "  expected (primesplit): \"2^2 x 3\"",
             "  yours:                 \"2 x 6\"", marker_after(2)}},
        ExplainCase{
            "TimedOutWithNothingArrived",
            two_numbers,
            two_answers,
            timed_out_with(""),
            Kind::timed_out,
            waiting_words,
            {"it was still running after 1.000 s (the wall-clock limit, --wall-time) on check "
             "two-numbers, so it was stopped; primesplit took 0.002 s",
             "none of its output arrived: what a program still holds in its output buffer "
             "is lost when it is stopped, so nothing can be shown (fflush(stdout) after "
             "each report shows how far it gets)"}},
        // From 10 s on, a tenth is enough.
        ExplainCase{"LongTimeLimitInTenths",
                    {"one", "1\n0\n"},
                    {"", "", status::success, 0.25},
                    ended(Ending::timed_out, SIGTERM),
                    Kind::timed_out,
                    "timed out after 25 s, having used 0.00 s of CPU: is it waiting for input?",
                    {"it was still running after 25.0 s (the wall-clock limit, --wall-time) on "
                     "check one, so "
                     "it "
                     "was stopped; primesplit took 0.250 s",
                     "every report had arrived, and then it did not stop: does it stop at the line "
                     "of zeros, and at the end of the input?"},
                    RunLimits{12.5, 1 << 20, 1 << 20}},
        // Stopped at the CPU-time limit: its output was cut short too.
        ExplainCase{"OverTheCpuTimeLimit",
                    {"input", "12\n10\n" + std::string(100, '7') + "\n0\n"},
                    {report("12", "2^2 x 3") + report("10", "2 x 5") +
                         report(std::string(100, '7'), "7 x 1 x " + std::string(99, '1')),
                     "", status::success, 0.002},
                    with_cpu(ended(Ending::cpu_limit, SIGKILL), 0.52),
                    Kind::timed_out,
                    "used more than 0.5 s of CPU time",
                    {"its processes together used more than 0.500 s of CPU time (the time "
                     "limit, -t) on check input, so it was stopped; primesplit took 0.002 s",
                     "none of its output arrived: what a program still holds in its output buffer "
                     "is lost when it is stopped, so nothing can be shown (fflush(stdout) after "
                     "each report shows how far it gets)"}},
        // A run that worked for half of its CPU time or more is not asked
        // whether it waits; --wall-time as given.
        ExplainCase{"TimedOutWhileWorking",
                    {"one", "1\n0\n"},
                    {report("1", "1"), "", status::success, 0.0012},
                    with_cpu(timed_out_with(""), 0.4),
                    Kind::timed_out,
                    "timed out after 0.75 s, having used 0.40 s of CPU",
                    {"it was still running after 0.750 s (the wall-clock limit, --wall-time) on "
                     "check one, so it was stopped; primesplit took 0.001 s",
                     "none of its output arrived: what a program still holds in its output buffer "
                     "is lost when it is stopped, so nothing can be shown (fflush(stdout) after "
                     "each report shows how far it gets)"},
                    with_wall_and_tasks(0.75, 0)},
        ExplainCase{
            "OverTheTaskLimit",
            twelve,
            twelve_answer,
            ended(Ending::task_limit, SIGKILL),
            Kind::task_limit,
            "started more than 64 processes or threads",
            {"it had more than 64 processes and threads at once (the limit, --max-processes) on "
             "check terminator-0, so it was stopped",
             "input line 1: \"12\" (2 digits)", "standard output differs at line 1, column 1:",
             "  expected (primesplit): \"Prvociselny rozklad cisla 12 je:\"",
             "  yours:                 " + no_more, first_column},
            with_wall_and_tasks(0, 64)},
        // A long line is shown in a window of 160 characters.
        ExplainCase{
            "TooMuchOnStandardOutput",
            {"one", "1\n0\n"},
            {"", "", status::success, 0},
            capped(Stream::out, 1048611),
            Kind::printed_too_much,
            "printed too much",
            {"it printed more than 1048610 bytes on standard output, 1 MiB more than "
             "primesplit's 0, so it was stopped",
             "input line 1: \"1\" (1 digit)",
             "standard output differs at line 1, column 1:", "  expected (primesplit): " + no_more,
             "  yours:                 \"" + std::string(160, 'x') +
                 "\"... (no newline at the end)",
             first_column}},
        ExplainCase{"TooMuchOnStandardError",
                    {"empty-input", ""},
                    rejected,
                    capped(Stream::err, 1048597),
                    Kind::printed_too_much,
                    "printed too much",
                    {"it printed more than 1048596 bytes on standard error, 1 MiB more than "
                     "primesplit's 21, so it was stopped",
                     "input line 1: \"\" (an empty line)",
                     "rule: the input is empty: it must end with a line of zeros (0)",
                     "standard error differs at line 1, column 1:",
                     "  expected (primesplit): \"Error: Chybny vstup!\"",
                     "  yours:                 \"" + std::string(160, 'x') +
                         "\"... (no newline at the end)",
                     first_column}},
        ExplainCase{
            "OverTheMemoryLimit",
            twelve,
            twelve_answer,
            ended(Ending::memory_limit, SIGKILL),
            Kind::memory_limit,
            "used more than 64 MiB of memory",
            {"its processes together used more than 64 MiB (the memory limit, -m) on check "
             "terminator-0, so it was stopped",
             "input line 1: \"12\" (2 digits)", "standard output differs at line 1, column 1:",
             "  expected (primesplit): \"Prvociselny rozklad cisla 12 je:\"",
             "  yours:                 " + no_more, first_column},
            RunLimits{0.5, 1 << 20, 1 << 20, 64 * 1024}}),
    [](const testing::TestParamInfo<ExplainCase>& row) { return std::string(row.param.name); });

// A difference far along a long line: the window starts 60 characters
// before it, and "..." marks what it leaves out on either side.
TEST(LongLine, ShownAroundTheDifference) {
  // The line must be longer than the window of 160 characters, with the difference more than 60
  // characters from its start; otherwise nothing would be cut at the front.
  const std::string digits(300, '7');
  // Index 200 becomes an 8, which is column 201 counted from 1. The length stays 300, so this is
  // the only difference.
  const std::string changed = digits.substr(0, 200) + "8" + digits.substr(201);
  // The input only has to be valid; the digits are not a report of it, and the comparison does not
  // need them to be.
  const Verdict verdict = explain({"long", "1\n0\n"}, {digits + "\n", "", status::success, 0},
                                  exited(status::success, changed + "\n"), half_second);
  const std::vector<std::string> lines = texts(verdict);
  // The input line, the heading, the two sides and the marker. ASSERT, because the lines are
  // indexed below.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "standard output differs at line 1, column 201:");
  // The window starts at index 200 - 60 = 140 and holds 160 characters, up to index 299, the last
  // one of the line. So "..." stands in front only; a line one digit longer would need it behind
  // too.
  EXPECT_EQ(lines[2], "  expected (primesplit): ...\"" + digits.substr(140, 160) + "\"");
  EXPECT_EQ(lines[3], "  yours:                 ...\"" + changed.substr(140, 160) + "\"");
  // Past the "...", the quote and the 60 characters before the difference.
  EXPECT_EQ(lines[4], marker_after(3 + 1 + 60));
}

// The first line that breaks an input rule, and the rule, as primesplit
// reads the input: shown for every input that primesplit rejects.
struct RuleCase {
  // Part of the test's name, with the same limits as in ExplainCase.
  const char* name;
  // A std::string, so that it can hold a NUL byte. That row gives the length, 5, because a plain
  // literal would end at the NUL and leave just "1".
  std::string input;
  std::string line;  // the "input line N: ..." detail
  // Without the "rule: " in front, which the test adds.
  std::string rule;
};

// Again the row's name in place of raw bytes, which matters here as inputs hold control
// characters.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class BrokenRule : public testing::TestWithParam<RuleCase> {};

// The expected answer and the student's run are the same for each row, so the line and the rule
// can only come from the input: explain has to find the broken rule by itself.
TEST_P(BrokenRule, NamesLineAndRule) {
  const RuleCase& c = GetParam();
  // A run that wrongly accepts the input, with status 0 and some report. The report's content does
  // not matter, as the status alone decides the kind.
  const Verdict verdict =
      explain({"case", c.input}, rejected, exited(status::success, report("1", "1")), half_second);
  // Stops here on another kind, since the details could then have a different order and the checks
  // on the first two would mislead.
  ASSERT_EQ(verdict.kind, Kind::should_have_rejected);
  const std::vector<std::string> lines = texts(verdict);
  // At least two: the exit status and the differences follow, and the Explain table checks those.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], c.line);
  EXPECT_EQ(lines[1], "rule: " + c.rule);
}

// Columns and characters are counted in bytes: the two bytes after the 1 in NonAsciiByte are "2
// other characters", and the rule names the first one, at column 2. A stray byte is described by
// its sort: letter, sign, tab, carriage return and NUL have words of their own, other printable
// ones are quoted, and the rest are given in hexadecimal. In LineOfZerosTooLong a proper line of
// zeros follows, so the 101 zeros must be refused for their length and not taken as the end of the
// input.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BrokenRule,
    testing::Values(
        RuleCase{"EmptyInput", "", "input line 1: \"\" (an empty line)",
                 "the input is empty: it must end with a line of zeros (0)"},
        RuleCase{"NoZeroLine", "12\n7\n", "input line 2: \"7\" (1 digit)",
                 "the input ends after line 2 without a line of zeros (0) to close it"},
        RuleCase{"EmptyLine", "12\n\n0\n", "input line 2: \"\" (an empty line)",
                 "each line must hold a number; this line is empty"},
        RuleCase{"Letter", "12a\n0\n", "input line 1: \"12a\" (2 digits and 1 other character)",
                 "a line may hold only the digits 0 to 9; column 3 is the letter 'a'"},
        RuleCase{"Sign", "-5\n0\n", "input line 1: \"-5\" (1 digit and 1 other character)",
                 "a line may hold only the digits 0 to 9; column 1 is the sign '-'"},
        RuleCase{"CarriageReturn", "12\r\n0\n",
                 "input line 1: \"12\\r\" (2 digits and 1 other character)",
                 "a line may hold only the digits 0 to 9; column 3 is a carriage return (\\r): a "
                 "Windows line ending"},
        RuleCase{"Tab", "\t1\n0\n", "input line 1: \"\\t1\" (1 digit and 1 other character)",
                 "a line may hold only the digits 0 to 9; column 1 is a tab (\\t)"},
        RuleCase{"VerticalTab", "1\v\n0\n",
                 "input line 1: \"1\\x0b\" (1 digit and 1 other character)",
                 "a line may hold only the digits 0 to 9; column 2 is the byte \\x0b"},
        RuleCase{"FormFeed", "\f1\n0\n", "input line 1: \"\\x0c1\" (1 digit and 1 other character)",
                 "a line may hold only the digits 0 to 9; column 1 is the byte \\x0c"},
        RuleCase{"LineOfZerosTooLong", "12\n" + std::string(101, '0') + "\n0\n",
                 "input line 2: \"" + std::string(101, '0') + "\" (101 digits)",
                 "a number has at most 100 digits; this one has 101"},
        RuleCase{"NulByte", std::string("1\0\n0\n", 5),
                 "input line 1: \"1\\0\" (1 digit and 1 other character)",
                 "a line may hold only the digits 0 to 9; column 2 is a NUL byte (\\0)"},
        RuleCase{"OtherPrintable", "1.5\n0\n",
                 "input line 1: \"1.5\" (2 digits and 1 other character)",
                 "a line may hold only the digits 0 to 9; column 2 is the character '.'"},
        RuleCase{"NonAsciiByte", "1\xc3\xa9\n0\n",
                 "input line 1: \"1\\xc3\\xa9\" (1 digit and 2 other characters)",
                 "a line may hold only the digits 0 to 9; column 2 is the byte \\xc3"},
        RuleCase{"HundredOneDigits", std::string(101, '1') + "\n0\n",
                 "input line 1: \"" + std::string(101, '1') + "\" (101 digits)",
                 "a number has at most 100 digits; this one has 101"},
        RuleCase{"ZeroWithoutNewline", "12\n0", "input line 2: \"0\" (1 digit)",
                 "every line must end with a newline, the line of zeros too; this one does not"}),
    [](const testing::TestParamInfo<RuleCase>& row) { return std::string(row.param.name); });

}  // namespace
