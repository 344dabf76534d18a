# shellcheck shell=bash
# Sourced by the action's scripts: the one way their messages reach the
# step's log. The runner reads every line a step prints (lines end at CR, LF
# and CRLF) and takes one that starts with "::" (after blanks) for a workflow
# command, and one that holds "##[" anywhere for a command in the legacy
# form. Text from outside the scripts (an input, a URL, a file name, curl's
# message) is placed into a line only through these functions, so that it
# stays inside its one line and only the annotations meant are commands;
# they write it the way the programs do.
# Written for any bash from 3 on: setup.sh runs it before it knows the system.

# U+200D ZERO WIDTH JOINER: invisible where the log is shown, so the text
# still reads as written, but "::" and "##[" are no longer found in it.
command_joiner=$'\xe2\x80\x8d'

# TEXT as the data of a workflow command: "%" as %25, CR as %0D and LF as
# %0A, which the runner turns back into the characters, so that an
# annotation reads exactly as the text.
command_data() {
  local s=$1 percent='%25' cr='%0D' lf='%0A'
  s=${s//'%'/$percent}
  s=${s//$'\r'/$cr}
  s=${s//$'\n'/$lf}
  printf '%s' "$s"
}

# TEXT as one plain line of the log: CR and LF shown as \r and \n, and a
# joiner put into "::" at its start (after blanks) and into every "##[".
plain_line() {
  local s=$1 cr='\r' lf='\n' legacy="#$command_joiner#[" lead rest
  s=${s//$'\r'/$cr}
  s=${s//$'\n'/$lf}
  s=${s//'##['/$legacy}
  lead=${s%%[![:space:]]*}
  rest=${s#"$lead"}
  case "$rest" in
    ::*) s="$lead:$command_joiner${rest#:}" ;;
  esac
  printf '%s' "$s"
}

# A line of the step's log holding the words given (joined as echo joins
# them).
say() { printf '%s\n' "$(plain_line "$*")"; }
# An annotation at LEVEL (error, warning or notice) of the words that follow.
annotate() {
  local level=$1
  shift
  printf '::%s title=notewright::%s\n' "$level" "$(command_data "$*")"
}
# An error annotation of the words given; the script stops with 1.
error() {
  annotate error "$@"
  exit 1
}
