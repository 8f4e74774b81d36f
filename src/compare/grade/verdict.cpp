#include "grade/verdict.h"

const char* kind_identifier(Kind kind) {
  switch (kind) {
    case Kind::passed:
      return "passed";
    case Kind::wrong_output:
      return "wrong_output";
    case Kind::should_have_rejected:
      return "should_have_rejected";
    case Kind::rejected_valid_input:
      return "rejected_valid_input";
    case Kind::wrong_exit_status:
      return "wrong_exit_status";
    case Kind::crashed:
      return "crashed";
    case Kind::address_sanitizer:
      return "address_sanitizer";
    case Kind::timed_out:
      return "timed_out";
    case Kind::printed_too_much:
      return "printed_too_much";
    case Kind::memory_limit:
      return "memory_limit";
    case Kind::crlf_output:
      return "crlf_output";
    case Kind::wrong_error_message:
      return "wrong_error_message";
    case Kind::task_limit:
      return "task_limit";
  }
  return "unknown";
}
