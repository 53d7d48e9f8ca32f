# shellcheck shell=bash
# What the project's shell scripts share: installing Debian packages, finding the machine's
# package mirror, and starting the demo service (also with its lines stamped as they come,
# for timing against it). Sourced, never run:
#
#   source "$root/scripts/lib.sh"

# pelorin_install_packages PACKAGE...
# Installs those of the given Debian packages that are not installed yet (apt-get, as root
# or through sudo), without recommended packages. Does nothing when all are there.
pelorin_install_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    # env: sudo would drop the variable otherwise.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# pelorin_apt_mirror SUITE
# Prints the address of the archive this machine's apt sources take SUITE from (for example
# "bookworm" or "bookworm-security"), as apt itself reads them: /etc/apt/sources.list and
# the .list and .sources files in /etc/apt/sources.list.d. Fails, saying so, when no source
# names that suite.
pelorin_apt_mirror() {
    local suite=$1 uri
    # The $(...) are apt's own field names, not the shell's.
    # shellcheck disable=SC2016
    uri="$(apt-get indextargets --no-release-info --format '$(RELEASE) $(REPO_URI)' 2>/dev/null |
        awk -v suite="$suite" '$1 == suite { print $2; exit }')"
    if [ -z "$uri" ]; then
        echo "no apt source of this machine serves the suite $suite" >&2
        return 1
    fi
    echo "${uri%/}"
}

# pelorin_port_taken PORT
# True when something on 127.0.0.1 accepts connections on PORT.
pelorin_port_taken() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# pelorin_start_demo LOG DEMO [ARGUMENT...]
# Starts the demo service DEMO with its arguments in the background and waits until it says
# it is ready (it says so once all four origins accept connections). Its output goes to
# this function's standard output and is also kept in LOG. Sets PELORIN_DEMO_PID. When the
# service ends before it is ready, or is not ready within 20 seconds, prints why on
# standard error, stops it and fails.
pelorin_start_demo() {
    local log=$1
    shift
    : >"$log"
    "$@" > >(tee -a "$log") 2>&1 &
    PELORIN_DEMO_PID=$!
    local tries
    for tries in $(seq 200); do
        grep -q '^ready;' "$log" && return 0
        if ! kill -0 "$PELORIN_DEMO_PID" 2>/dev/null; then
            wait "$PELORIN_DEMO_PID" 2>/dev/null || true
            echo "the demo service ($1) did not start:" >&2
            tail -n 5 "$log" >&2
            PELORIN_DEMO_PID=""
            return 1
        fi
        [ "$tries" -eq 200 ] || sleep 0.1
    done
    echo "the demo service ($1) did not say it was ready within 20 s; stopping it" >&2
    pelorin_stop_demo
    return 1
}

# pelorin_stamp_lines
# Copies its standard input to its standard output a line at a time, each line stamped with
# the moment it was read: microseconds since the epoch (the shell's $EPOCHREALTIME), a
# space, the line.
pelorin_stamp_lines() {
    local line
    while IFS= read -r line; do printf '%s %s\n' "${EPOCHREALTIME/[.,]/}" "$line"; done
}

# pelorin_start_demo_stamped LOG PIPE DEMO [ARGUMENT...]
# Starts the demo service as pelorin_start_demo does (LOG, PELORIN_DEMO_PID, the same wait
# until it is ready), and passes every line it prints, stamped by pelorin_stamp_lines as it
# comes out, through the named pipe PIPE, which this makes (it must not exist yet) and opens
# for reading on the descriptor it puts in PELORIN_DEMO_FD. The stamps are taken as the
# lines come, however late they are read: the service prints a line per request once its
# reply is sent, so they time its replies on the reader's clock. Returns once the service is
# ready, its lines up to and with the ready line read off the descriptor already; the
# descriptor ends with the service, and pelorin_stop_demo closes it.
pelorin_start_demo_stamped() {
    local log=$1 pipe=$2 line="" both
    shift 2
    mkfifo "$pipe" || return 1
    # Open for writing too, so that opening it waits for nobody and the stamps run from
    # the service's first line.
    exec {both}<>"$pipe"
    PELORIN_DEMO_FD=$both
    pelorin_start_demo "$log" "$@" > >(pelorin_stamp_lines >"$pipe") || {
        pelorin_stop_demo
        return 1
    }
    until [[ "${line#* }" == "ready;"* ]]; do
        IFS= read -r -t 10 line <&"$both" || {
            echo "the demo service's lines did not come through $pipe" >&2
            pelorin_stop_demo
            return 1
        }
    done
    # The stamping end holds the pipe now (it passed the ready line): read only from here
    # on, so that the end of the service is the end of its lines.
    exec {PELORIN_DEMO_FD}<"$pipe" {both}<&-
}

# pelorin_stop_demo
# Stops the demo service pelorin_start_demo or pelorin_start_demo_stamped started, if it
# still runs, and waits for it; closes the descriptor of its stamped lines, if any.
pelorin_stop_demo() {
    if [ -n "${PELORIN_DEMO_PID:-}" ]; then
        kill "$PELORIN_DEMO_PID" 2>/dev/null || true
        wait "$PELORIN_DEMO_PID" 2>/dev/null || true
        PELORIN_DEMO_PID=""
    fi
    if [ -n "${PELORIN_DEMO_FD:-}" ]; then
        exec {PELORIN_DEMO_FD}<&-
        PELORIN_DEMO_FD=""
    fi
}
