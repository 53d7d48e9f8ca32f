# shellcheck shell=bash
# What bench/run and its phases share: the run's context (its build, its private folders,
# the demo service's ports), the phases' options and result files, one start of one
# program, medians and ratios, and the table's cells. Sourced by bench/run and by each
# script of bench/phases/, never run:
#
#   source "$(dirname "$0")/../lib.sh"
#
# A phase is a script of bench/phases/ that names its options in phase_options (and
# declares each as a variable, unset), defines phase_measure, phase_header and phase_table
# (and phase_check when its options want more than a value each), and ends with
# `bench_phase "$@"`, which gives it four modes:
#
#   bench/phases/NAME check --OPTION VALUE...     checks its options (before anything runs)
#   bench/phases/NAME measure --OPTION VALUE...   measures into the run's work folder
#   bench/phases/NAME header                      its words in the table's header line
#   bench/phases/NAME table                       its part of the table; exit status 1 when
#                                                 it missed a target, 2 when it lacks one
#
# What a phase measured stays in the work folder: WORK/NAME.vars holds NAME=VALUE lines (its
# options as given, its load averages, the single values it found), and each of its result
# files WORK/NAME[-PART].tsv holds a line of column names and then a row a line (values
# without spaces, "-" for none). The header and table modes read them back by name only.

bench_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$bench_dir/.." && pwd)"
# shellcheck source-path=SCRIPTDIR source=../scripts/lib.sh
source "$root/scripts/lib.sh"

# ---- The run's context -------------------------------------------------------------------
# bench/run sets these up once (bench_prepare) and its phases find them in the environment.
build="" bin="" work="" devtools_port="" site_origin=""
ports=()
# The address the client opened, learnt from its first warm-up start in the run (warm_up):
# the minimal program is given the same one.
home_target="" home_url=""

bench_context() {
    if [ -z "${PELORIN_BENCH_WORK:-}" ] || [ ! -d "$PELORIN_BENCH_WORK" ]; then
        echo "$(basename "$0"): a part of bench/run, run by it" >&2
        exit 2
    fi
    build="$PELORIN_BENCH_BUILD"
    bin="$build/bin"
    work="$PELORIN_BENCH_WORK"
    read -r -a ports <<<"$PELORIN_BENCH_PORTS"
    devtools_port="$PELORIN_BENCH_DEVTOOLS_PORT"
    site_origin="$(sed -n 's|^PELORIN_SITE_ORIGIN:STRING=||p' "$build/CMakeCache.txt")"
    if [ -s "$work/home" ]; then
        home_target="$(<"$work/home")"
        home_url="$site_origin$home_target"
    fi
}

# bench_build TARGET...: configures $build as scripts/build does when it is new, turns on
# the benchmark programs and the web engine's DevTools on loopback when it lacks them (the
# page's paint timing is read there; a member's build refuses it), and builds the targets.
bench_build() {
    local bench_options=(-DPELORIN_BUILD_BENCH=ON -DPELORIN_REMOTE_DEBUGGING=ON)
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${bench_options[@]}" >/dev/null
    elif ! grep -qx 'PELORIN_BUILD_BENCH:BOOL=ON' "$build/CMakeCache.txt" ||
        ! grep -qx 'PELORIN_REMOTE_DEBUGGING:BOOL=ON' "$build/CMakeCache.txt"; then
        echo "Configuring $build with ${bench_options[*]}" >&2
        cmake "$build" "${bench_options[@]}" >/dev/null
    fi
    cmake --build "$build" -j"$(nproc)" --target "$@" >/dev/null
}

port_free() { ! pelorin_port_taken "$1"; }
# The first free port from $1 up.
free_port_from() {
    local port="$1"
    while ! port_free "$port"; do port=$((port + 1)); done
    echo "$port"
}

# bench_prepare: after the build, everything the phases run in: the demo service's ports
# (where the build's origins point: the client has them compiled in), which must be free; a
# free port for the web engine's DevTools; a private work folder, removed at the end with
# what runs in it; a session bus of the run's own, as a desktop has, so that no program
# starts one; and each program's private user folders, the client's holding the demo
# account as its first-run wizard would have left it.
bench_prepare() {
    local name origin port
    ports=()
    for name in PELORIN_SITE_ORIGIN PELORIN_ACCOUNT_ORIGIN PELORIN_GUEST_ORIGIN PELORIN_BET_ORIGIN; do
        origin="$(sed -n "s|^$name:STRING=||p" "$build/CMakeCache.txt")"
        [[ "$origin" =~ ^http://127\.0\.0\.1:([0-9]+)$ ]] || {
            echo "$name is $origin: the benchmark needs the demo service's loopback origins" >&2
            exit 2
        }
        ports+=("${BASH_REMATCH[1]}")
    done
    for port in "${ports[@]}"; do
        if ! port_free "$port"; then
            echo "port $port is taken: stop whatever listens there (another demo service?) and run again" >&2
            exit 2
        fi
    done
    devtools_port="$(free_port_from $((ports[0] + 100)))"
    for name in curl python3 trayer xdotool; do
        command -v "$name" >/dev/null || { echo "$name is missing (scripts/setup installs it)" >&2; exit 2; }
    done

    work="$(mktemp -d)"
    trap bench_run_cleanup EXIT
    bus_pid=""
    if command -v dbus-daemon >/dev/null; then
        dbus-daemon --session --fork --nopidfile --print-address=5 --print-pid=6 \
            5>"$work/bus.address" 6>"$work/bus.pid" 2>/dev/null
        bus_pid="$(head -n 1 "$work/bus.pid")"
        DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus.address")"
        export DBUS_SESSION_BUS_ADDRESS
    fi
    private_folders client
    private_folders minimal
    printf '[frmPelorin]\ngUserName=demo@pelorin.example\ngPass=123456\n' \
        >"$work/client/config/Pelorin Quenvel Kit.conf"
    export PELORIN_BENCH_BUILD="$build" PELORIN_BENCH_WORK="$work" PELORIN_BENCH_PORTS="${ports[*]}" \
        PELORIN_BENCH_DEVTOOLS_PORT="$devtools_port"
}
# shellcheck disable=SC2317 # run by the EXIT trap
bench_run_cleanup() {
    [ -z "${bus_pid:-}" ] || kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}

# private_folders NAME: WORK/NAME/{config,data,cache,runtime}, a program's user folders.
private_folders() {
    mkdir -p "$work/$1/config" "$work/$1/data" "$work/$1/cache" "$work/$1/runtime"
    chmod 700 "$work/$1/runtime"
}
# user_folders NAME: `folders`, the environment that gives a program (run through env, so
# that $! is the program's own) the user folders of WORK/NAME.
folders=()
user_folders() {
    # shellcheck disable=SC2034 # the phases pass it to env
    folders=(XDG_CONFIG_HOME="$work/$1/config" XDG_DATA_HOME="$work/$1/data" XDG_CACHE_HOME="$work/$1/cache"
        XDG_RUNTIME_DIR="$work/$1/runtime")
}

# ---- A phase -----------------------------------------------------------------------------
phase="" # the phase's name, its script's
phase_options=()
load_before="" load_after="" # the load average as the phase began and ended (bench_load)

# bench_phase MODE [--OPTION VALUE...]: the phase's modes (see the top of this file).
bench_phase() {
    phase="$(basename "$0")"
    local mode="${1:-}" name
    [ $# -eq 0 ] || shift
    case "$mode" in
    check | measure)
        phase_arguments "$@"
        ! declare -F phase_check >/dev/null || phase_check
        [ "$mode" = measure ] || return 0
        bench_context
        : >"$work/$phase.vars"
        for name in "${phase_options[@]}"; do bench_put "$name" "${!name}"; done
        trap bench_cleanup EXIT
        phase_measure
        ;;
    header | table)
        [ $# -eq 0 ] || { echo "$phase: $mode takes no options" >&2; exit 2; }
        bench_context
        bench_vars
        "phase_$mode"
        [ "$mode" = header ] || exit "$verdict"
        ;;
    *)
        echo "usage: $0 check|measure --OPTION VALUE... | header | table (a part of bench/run)" >&2
        exit 2
        ;;
    esac
}
# phase_arguments --OPTION VALUE...: each of the phase's options (phase_options, its dashes
# there as underscores) into the variable of its name; every one must be given.
phase_arguments() {
    local name
    while [ $# -gt 0 ]; do
        name="${1#--}"
        name="${name//-/_}"
        if [[ "$1" != --* ]] || [[ " ${phase_options[*]} " != *" $name "* ]] || [ $# -lt 2 ]; then
            echo "$phase: unknown option $1 (it takes ${phase_options[*]/#/--})" >&2
            exit 2
        fi
        printf -v "$name" '%s' "$2"
        shift 2
    done
    for name in "${phase_options[@]}"; do
        [ -n "${!name+set}" ] || { echo "$phase wants --${name//_/-}" >&2; exit 2; }
    done
}
# bench_put NAME VALUE: a single value of the phase into WORK/PHASE.vars.
bench_put() { printf '%s=%s\n' "$1" "$2" >>"$work/$phase.vars"; }
# bench_vars: WORK/PHASE.vars back into variables of their names.
bench_vars() {
    local key value
    while IFS='=' read -r key value; do
        [[ "$key" =~ ^[a-z_][a-z0-9_]*$ ]] || { echo "$work/$phase.vars: no name in \"$key=$value\"" >&2; exit 2; }
        printf -v "$key" '%s' "$value"
    done <"$work/$phase.vars"
}
load() { cut -d' ' -f1-3 /proc/loadavg; }
# bench_load WHEN: the load average at this moment, as the phase's load_WHEN.
bench_load() { bench_put "load_$1" "$(load)"; }
# load_span WHAT: the header's words for the load over the phase, "load=BEFORE → AFTER
# over WHAT", when it measured.
load_span() {
    [ -z "${load_before:-}" ] || echo "load=$load_before → $load_after over $1"
}

# Processes of the phase that run beside the one under measurement (a tray host, a relay, a
# program it feeds): stopped with it, at the end or when the phase fails.
helpers=()
# helper_done PID: the helper has ended (or been stopped and waited for).
helper_done() {
    local pid left=()
    for pid in "${helpers[@]}"; do [ "$pid" = "$1" ] || left+=("$pid"); done
    helpers=("${left[@]}")
}
stop_helper() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    helper_done "$1"
}
# shellcheck disable=SC2317 # run by the EXIT trap
bench_cleanup() {
    stop_tree
    local pid
    for pid in "${helpers[@]}"; do stop_helper "$pid"; done
    pelorin_stop_demo
}

# ---- Result files ------------------------------------------------------------------------
# table_start FILE COLUMN...: a new result file with those columns.
table_start() {
    local file="$1"
    shift
    echo "$*" >"$file"
}
# table_add FILE: a row of the values in `result` under the file's column names.
declare -A result=()
table_add() {
    local names name value row=()
    read -r -a names <"$1"
    for name in "${names[@]}"; do
        [ -n "${result[$name]+set}" ] || { echo "$1: no value for its column $name" >&2; exit 2; }
        value="${result[$name]:--}"
        [[ "$value" != *[[:space:]]* ]] || { echo "$1: a space in the $name \"$value\"" >&2; exit 2; }
        row+=("$value")
    done
    echo "${row[*]}" >>"$1"
}
# rows FILE [AWK OPTION...] PROGRAM: runs the awk PROGRAM over the rows of the result file,
# in which v(NAME) is the row's value in the column NAME (a name the file lacks is an error).
rows() {
    local file="$1"
    shift
    awk "${@:1:$#-1}" '
        function v(name) {
            if (!(name in at)) { printf "%s has no column %s\n", FILENAME, name > "/dev/stderr"; exit 2 }
            return $at[name]
        }
        FNR == 1 { for (i = 1; i <= NF; i++) at[$i] = i; next }
        '"${*: -1}" "$file"
}
# values FILE NAME [COLUMN=VALUE...]: the column NAME of the result file, one value a line,
# of the rows that hold each VALUE in its COLUMN.
values() {
    local file="$1" name="$2"
    shift 2
    rows "$file" -v name="$name" -v where="$*" '
        BEGIN { n = split(where, wants, " ") }
        {
            for (i = 1; i <= n; i++) {
                equals = index(wants[i], "=")
                if (v(substr(wants[i], 1, equals - 1)) != substr(wants[i], equals + 1)) next
            }
            print v(name)
        }'
}

# ---- Figures -----------------------------------------------------------------------------
# Median of the numbers on standard input ("-" lines are left out; "–" when none remain).
median() {
    { grep -E '^[0-9.]+$' || true; } | sort -n | awk '{ v[NR] = $1 }
        END { if (NR == 0) print "–"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# Nearest-rank percentile ($1) of the numbers on standard input ("–" when none).
percentile() {
    { grep -E '^[0-9.]+$' || true; } | sort -n | awk -v p="$1" '{ v[NR] = $1 }
        END { if (NR == 0) { print "–"; exit } r = int(p * NR / 100); if (r < p * NR / 100) r++; if (r < 1) r = 1; print v[r] }'
}
# med, p90 and every FILE NAME [COLUMN=VALUE...]: the median, the 90th percentile and the
# list of the values that `values` gives.
med() { values "$@" | median; }
p90() { values "$@" | percentile 90; }
every() { values "$@" | paste -sd ' ' -; }
# Three decimals, so that a target is never met by rounding.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a ~ /^[0-9.]+$/ && b ~ /^[0-9.]+$/ && b > 0) printf "%.3f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { if (k ~ /^[0-9.]+$/) printf "%.1f", k / 1024; else print k }'; }
now() { echo "${EPOCHREALTIME/[.,]/}"; } # microseconds
ms_between() { echo $((($2 - $1 + 500) / 1000)); }
ticks_per_second="$(getconf CLK_TCK)"

# ---- The table's cells -------------------------------------------------------------------
verdict=0 # the phase's part of the run's exit status
target="" # the target cell within wrote last
within() { # ratio limit: the target cell; a missed target sets the exit status
    if awk -v r="$1" -v l="$2" 'BEGIN { exit !(r != "" && r <= l) }'; then
        target="≤ $2: met"
    else
        target="≤ $2: **missed**"
        verdict=1
    fi
}
# start_row FILE LABEL NAME [LIMIT [P90_LIMIT]]: one row of a start table, the client beside
# the minimal program in the column NAME of the starts in FILE, with (optionally) the limits
# of the ratio of the medians and of the ratio of the 90th percentiles.
start_row() {
    local c m cp mp median_target="" p90_target=""
    start_figures "$1" "$3"
    [ -z "${4:-}" ] || { within "$(ratio "$c" "$m")" "$4"; median_target="$target"; }
    [ -z "${5:-}" ] || { within "$(ratio "$cp" "$mp")" "$5"; p90_target="$target"; }
    echo "| $2 | $c | $cp | $m | $mp | $(ratio "$c" "$m") | $median_target | $(ratio "$cp" "$mp") | $p90_target |"
}
# start_row_mib FILE LABEL NAME [LIMIT]: the same for KiB shown as MiB, a limit on the
# ratio of the medians only.
start_row_mib() {
    local c m cp mp median_target=""
    start_figures "$1" "$3"
    [ -z "${4:-}" ] || { within "$(ratio "$c" "$m")" "$4"; median_target="$target"; }
    echo "| $2 | $(mib "$c") | $(mib "$cp") | $(mib "$m") | $(mib "$mp") | $(ratio "$c" "$m") | $median_target |" \
        "$(ratio "$cp" "$mp") | |"
}
# start_figures FILE NAME: c, cp, m and mp, the medians and 90th percentiles of the client's
# and of the minimal program's starts in the column NAME (the caller's locals).
start_figures() {
    c="$(med "$1" "$2" program=client)"
    m="$(med "$1" "$2" program=minimal)"
    cp="$(p90 "$1" "$2" program=client)"
    mp="$(p90 "$1" "$2" program=minimal)"
}

# ---- The demo service ----------------------------------------------------------------------
# start_stamped_demo LATENCY: the demo service on the build's ports, every reply held back
# LATENCY ms, each line it prints (one per request, as soon as its reply is sent) stamped as
# it arrives, with the clock the programs' start times are read from (next_line reads them).
# A pipe of its own each time, so that no line of the one before can come through it.
latency_ms=0
demo_starts=0
start_stamped_demo() {
    latency_ms="$1"
    demo_starts=$((demo_starts + 1))
    pelorin_start_demo_stamped "$work/$phase-demo-$demo_starts.log" "$work/$phase-demo-$demo_starts.pipe" \
        "$bin/pelorin-demo" --site-port "${ports[0]}" --account-port "${ports[1]}" --guest-port "${ports[2]}" \
        --bet-port "${ports[3]}" --latency "$latency_ms" || exit 2
}
line="" # the demo service's line next_line read last, "STAMP LINE"
next_line() { # next line of the demo service into $line, waiting at most $1 seconds
    IFS= read -r -t "$1" line <&"$PELORIN_DEMO_FD"
}
# start_quiet_demo SITE_PORT LOG: the demo service without its line per request (nobody
# times them), its site on SITE_PORT, its other origins on the build's ports.
start_quiet_demo() {
    pelorin_start_demo "$2" "$bin/pelorin-demo" --site-port "$1" --account-port "${ports[1]}" \
        --guest-port "${ports[2]}" --bet-port "${ports[3]}" --quiet >/dev/null || exit 2
}
# The notifier's form needs a notification area: a tray host on the run's X server.
start_tray() {
    trayer --edge bottom --align right --widthtype request --height 24 >/dev/null 2>&1 &
    helpers+=($!)
    sleep 1
}
# publish_news SITE_PORT: one line of news on the demo service's update log, with a stamp no
# earlier line had, so that the notifier takes it for news.
news_count=0
publish_news() {
    local stamp
    news_count=$((news_count + 1))
    stamp="$(printf '2031/01/%02d %02d:%02d:%02d' $((news_count / 86400 % 28 + 1)) $((news_count / 3600 % 24)) \
        $((news_count / 60 % 60)) $((news_count % 60)))"
    curl -s -f -o /dev/null --data-urlencode "stamp=$stamp" --data "note=bench" \
        "http://127.0.0.1:$1/pelorin/publish" || { echo "the demo service took no news" >&2; exit 2; }
}

# ---- One start of one program --------------------------------------------------------------
running=() # every process of the program under measurement
# shellcheck disable=SC2317 # also run by the EXIT trap, through bench_cleanup
stop_tree() {
    local pid
    [ ${#running[@]} -gt 0 ] || return 0
    kill -TERM "${running[0]}" 2>/dev/null || true
    wait "${running[0]}" 2>/dev/null || true
    # The web engine's helpers end with their browser process; give them a moment.
    local alive=("${running[@]}")
    for _ in $(seq 100); do
        local left=()
        for pid in "${alive[@]}"; do kill -0 "$pid" 2>/dev/null && left+=("$pid"); done
        alive=("${left[@]}")
        [ ${#alive[@]} -eq 0 ] && break
        sleep 0.1
    done
    for pid in "${alive[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    running=()
}
# The process and its descendants (the web engine's helpers), one per line.
tree_pids() {
    ps -e -o pid=,ppid= | awk -v root="$1" '
        { parent[$1] = $2 }
        END {
            keep[root] = 1; print root
            do {
                added = 0
                for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; print p; added = 1 }
            } while (added)
        }'
}
# "PSS anonymous file-backed" in KiB, each summed over the given processes. Anonymous
# counts shared memory too (the buffers the web engine's processes pass each other).
memory_kib() {
    local pid pss=0 anon=0 file=0 key value _
    for pid in "$@"; do
        [ -r "/proc/$pid/smaps_rollup" ] || continue
        while read -r key value _; do
            case "$key" in
            Pss:) pss=$((pss + value)) ;;
            Pss_Anon: | Pss_Shmem:) anon=$((anon + value)) ;;
            Pss_File:) file=$((file + value)) ;;
            esac
        done <"/proc/$pid/smaps_rollup" 2>/dev/null || true
    done
    echo "$pss $anon $file"
}
started_at() { # the process's start, in clock ticks since boot
    local stat fields
    stat="$(<"/proc/$1/stat")"
    read -r -a fields <<<"${stat##*) }" # the fields after the command's name: start time is the 20th
    echo "${fields[19]}"
}
# Milliseconds from the program's start to the start of the page's renderer process.
renderer_ms() {
    local pid args
    for pid in "${running[@]}"; do
        mapfile -d '' args <"/proc/$pid/cmdline" 2>/dev/null || continue
        if [[ " ${args[*]} " == *" --type=renderer "* ]]; then
            echo $((($(started_at "$pid") - $(started_at "${running[0]}")) * 1000 / ticks_per_second))
            return
        fi
    done
    echo -
}

settle=3 # seconds between the loaded page and the memory reading
page_timing=yes # read the page's paint and load timing over DevTools after the memory
drop_caches=no # drop the system's page cache just before the program starts (a cold start)
keep_running=no # leave the program running after the reading (its processes in running)
# What start_once finds, the columns of a file of starts.
start_columns=(program loaded_ms requested_ms login_ms icon_ms renderer_ms pss_kib anon_kib file_kib processes
    other_engine_processes first_paint_ms load_event_ms target)
# start_once KIND: one start of the client or of the minimal program, `result` set to what
# it found under the names of start_columns (ms from the start; "-" for what did not come).
start_once() {
    local kind="$1" t0 pid t_login="" t_home="" t_css="" t_js="" t_icon="" target="" ts rest
    # Late lines of the previous start (its favicon request) are not this start's.
    while next_line "$(awk -v l="$latency_ms" 'BEGIN { printf "%.3f", 0.2 + l / 1000 }')"; do :; done
    local -a command=("$bin/Pelorin")
    [ "$kind" = client ] || command=("$bin/bench_minimal_view" "$home_url")
    if [ "$drop_caches" = yes ] && ! { sync && echo 3 >/proc/sys/vm/drop_caches; } 2>>"$work/cold.err"; then
        echo "the page cache could not be dropped before a cold start:" >&2
        tail -n 1 "$work/cold.err" >&2
        exit 2
    fi
    t0="$(now)"
    # The engine answers DevTools on loopback, so that the page's own paint timing can be
    # read once it has loaded; both programs alike.
    XDG_CONFIG_HOME="$work/$kind/config" XDG_DATA_HOME="$work/$kind/data" XDG_CACHE_HOME="$work/$kind/cache" \
        XDG_RUNTIME_DIR="$work/$kind/runtime" QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$devtools_port" \
        "${command[@]}" >>"$work/$kind.out" 2>&1 &
    pid=$!
    running=("$pid")
    # Loaded: the page's style sheet and script have both been served after the page.
    while [ -z "$t_css" ] || [ -z "$t_js" ]; do
        if ! next_line 60; then
            echo "$kind: the home page did not load within 60 s; its output:" >&2
            tail -n 20 "$work/$kind.out" >&2
            exit 2
        fi
        ts="${line%% *}"
        rest="${line#* }"
        # The site hears nothing from the client before the log-in has been answered yes:
        # each line is printed as its reply is sent, so a request came in at the latest
        # the latency before its line.
        if [ "$kind" = client ] && [[ "$rest" == "[site] "* ]] &&
            { [ -z "$t_login" ] || [ $((ts - latency_ms * 1000)) -lt "$t_login" ]; }; then
            echo "client: the site was asked for something before the log-in's answer: $rest" >&2
            exit 2
        fi
        case "$rest" in
        "[account] POST /_pelorin/auth.php -> 200") t_login="$ts" ;;
        "[site] GET /quenvel/index.php?"*" -> 200")
            t_home="$ts"
            target="${rest#\[site\] GET }"
            target="${target% -> 200}"
            ;;
        "[site] GET /static/pelorin.css -> 200") [ -n "$t_home" ] && t_css="$ts" ;;
        "[site] GET /static/pelorin.js -> 200") [ -n "$t_home" ] && t_js="$ts" ;;
        esac
    done
    local t_loaded=$((t_css > t_js ? t_css : t_js))
    # The engine asks for the site's icon once it considers the page loaded (the page
    # names none); noted when it comes while the page settles.
    local deadline=$((t_loaded + settle * 1000000)) left
    while left=$((deadline - $(now))) && [ "$left" -gt 0 ]; do
        next_line "$((left / 1000000)).$(printf '%06d' $((left % 1000000)))" || continue
        [[ "${line#* }" == "[site] GET /favicon.ico -> "* ]] && [ -z "$t_icon" ] && t_icon="${line%% *}"
    done
    kill -0 "$pid" 2>/dev/null || { echo "$kind ended by itself; its output:" >&2; tail -n 20 "$work/$kind.out" >&2; exit 2; }
    mapfile -t running < <(tree_pids "$pid")
    local pss anon file
    read -r pss anon file < <(memory_kib "${running[@]}")
    # Web engine processes of other programs share the engine's library pages, which
    # lowers the file-backed part of PSS; noted with every reading.
    local all mine
    all="$(pgrep -c -x QtWebEngineProc || true)"
    mine="$(ps -o comm= -p "$(IFS=,; echo "${running[*]}")" | grep -c -x QtWebEngineProc || true)"
    # The page's first contentful paint and the end of its load event, as its own timing
    # entries give them (after the memory reading: the DevTools connection costs memory).
    local fcp=- load_end=-
    if [ "$page_timing" = yes ]; then
        read -r _ fcp _ load_end < <("$bench_dir/tools/page-timing" "$devtools_port" "$site_origin/quenvel/index.php" \
            2>>"$work/timing.err" || echo "- - - -")
    fi
    since_start() { [[ "$1" =~ ^[0-9]+$ ]] && ms_between "$t0" "$1" || echo -; }
    result=(
        [program]="$kind"
        [loaded_ms]="$(ms_between "$t0" "$t_loaded")"
        [requested_ms]="$(ms_between "$t0" "$t_home")"
        [login_ms]="$(since_start "$t_login")"
        [icon_ms]="$(since_start "$t_icon")"
        [renderer_ms]="$(renderer_ms)"
        [pss_kib]="$pss"
        [anon_kib]="$anon"
        [file_kib]="$file"
        [processes]="${#running[@]}"
        [other_engine_processes]="$((all - mine))"
        [first_paint_ms]="$(since_start "$fcp")"
        [load_event_ms]="$(since_start "$load_end")"
        [target]="$target"
    )
    [ "$keep_running" = yes ] || stop_tree
}

# warm_up: one start of each program, not counted; the client's first in the run gives the
# address of its home page, which the minimal program is then given.
warm_up() {
    start_once client
    if [ -z "$home_target" ]; then
        home_target="${result[target]}"
        home_url="$site_origin$home_target"
        echo "$home_target" >"$work/home"
    fi
    start_once minimal
}
# later_starts WHAT: the starts of a phase after the first starts' (WHAT on standard error):
# the demo service without latency, a start read to its loaded page only (a second of
# settling, no paint timing), and the warm-up unless a phase before made one.
later_starts() {
    start_stamped_demo 0
    settle=1
    page_timing=no
    [ -n "$home_target" ] || { echo "$1: warm-up start of each program..." >&2; warm_up; }
}
# start_rounds NAME RUNS LABEL: RUNS starts of each program into WORK/NAME.tsv, LABEL
# before each start's line on standard error.
start_rounds() {
    local file="$work/$1.tsv" runs="$2" i kind order
    table_start "$file" "${start_columns[@]}"
    for i in $(seq "$runs"); do
        # Each program goes first in every other round, so neither is always the warmer one.
        if [ $((i % 2)) -eq 1 ]; then order=(client minimal); else order=(minimal client); fi
        for kind in "${order[@]}"; do
            echo "${3}Start $i of $runs: $kind" >&2
            start_once "$kind"
            table_add "$file"
        done
    done
    # Both asked the service for the same address, every time.
    for kind in client minimal; do
        if [ "$(values "$file" target program="$kind" | sort -u)" != "$home_target" ]; then
            echo "$kind asked for another home page address than $home_url:" >&2
            values "$file" target program="$kind" | sort -u >&2
            exit 2
        fi
    done
}
