#!/usr/bin/python3
"""The end-to-end trial over HTTPS: the programs of the https build (scripts/build-https:
all four origins https://127.0.0.1:18443-18446) against the demo service serving the
certificate of its own authority (scripts/make-demo-ca, in <build>/demo-tls), trusted as a
member's machine trusts one:

- the web engine: the trial user's NSS database, ~/.pki/nssdb under the trial's own home
  (harness.Desktop, certutil);
- Qt Network: the system's store, the only one Qt 6.4 reads. When the authority is not
  trusted there already (scripts/trust-demo-ca), the trial adds it for its own run only,
  as root (update-ca-certificates), and takes it out again at its end, whatever the end;
  one left behind by a trial that was killed is taken out by the next. Not root and not
  trusted: skipped, saying so.

Then it runs existing scenarios against that build, one after another: the notifier (its
poll over https, its alert, the client it starts logging in and opening the home page),
the credential sets (a credential page filled, the settings dialog), and the pages
(scenarios over the three credential pages, a popup and a download, in
https_scenarios.py). Two more show what a member sees when the authority is not trusted:
before the system's store trusts it, the log-in refused with the reason and nothing sent;
with the system's store trusting it but the engine's not, the home page's place telling
why, and the site asked nothing.

    https_trial.py --build DIR --source DIR --work DIR [SCENARIO...]
"""

import argparse
import glob
import os
import re
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

SKIP_CODE = 77
# Before the system's store trusts the authority (when it does not already), then with it.
UNTRUSTED = ["untrusted_account_server"]
TRUSTED = ["notifier", "credential_sets", "pages", "untrusted_pages"]
# Those whose trial user's NSS database is left without the authority.
ENGINE_UNTRUSTED = {"untrusted_account_server", "untrusted_pages"}
SYSTEM_FOLDER = "/usr/local/share/ca-certificates"
CERTS_FOLDER = "/etc/ssl/certs"
PREFIX = "pelorin-e2e-"


class Skipped(Exception):
    pass


def log(message):
    print(f"[{time.strftime('%H:%M:%S')}] https: {message}", flush=True)


def cached_origins(build):
    """The origins the https build was configured with, from its CMake cache."""
    origins = {}
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            m = re.match(r"PELORIN_(SITE|ACCOUNT|GUEST|BET)_ORIGIN:STRING=(.*)$", line.strip())
            if m:
                origins[m.group(1).lower()] = m.group(2)
    return origins


def system_trusts(certificate):
    """Whether OpenSSL with the system's hashed folder, as Qt reads it, verifies the file."""
    result = subprocess.run(["openssl", "verify", "-CApath", CERTS_FOLDER, certificate], capture_output=True,
                            timeout=30)
    return result.returncode == 0


def update_store():
    subprocess.run(["update-ca-certificates"], check=True, stdout=subprocess.DEVNULL, timeout=300)


def remove_from_store(name):
    """Takes the trial's authority `name` out of the system's store: its file, its link and
    the link of its hash, then the store's bundle."""
    try:
        os.remove(os.path.join(SYSTEM_FOLDER, name + ".crt"))
    except FileNotFoundError:
        pass
    for entry in os.listdir(CERTS_FOLDER):
        path = os.path.join(CERTS_FOLDER, entry)
        if entry == name + ".pem" or (os.path.islink(path) and os.readlink(path) == name + ".pem"):
            os.remove(path)
    update_store()
    with open(os.path.join(CERTS_FOLDER, "ca-certificates.crt"), encoding="utf-8", errors="replace") as bundle:
        left = name in bundle.read()
    if left:
        subprocess.run(["update-ca-certificates", "--fresh"], check=True, stdout=subprocess.DEVNULL, timeout=300)


class SystemTrust:
    """The authority trusted by the system's store for the trial's run (see above)."""

    def __init__(self, tls_dir):
        self.authority = os.path.join(tls_dir, "ca.crt")
        self.server = os.path.join(tls_dir, "server.crt")
        self.name = None

    def __enter__(self):
        if os.geteuid() == 0:
            # What a killed trial left behind: the authorities of trials no longer running.
            for path in glob.glob(os.path.join(SYSTEM_FOLDER, PREFIX + "*.crt")):
                pid = os.path.basename(path)[len(PREFIX):-len(".crt")]
                if not (pid.isdigit() and os.path.exists(f"/proc/{pid}")):
                    log(f"removing {path}, left by an earlier trial")
                    remove_from_store(os.path.basename(path)[:-len(".crt")])
        if system_trusts(self.server):
            log("the system's store trusts the demo's authority already")
            return self
        if os.geteuid() != 0:
            raise Skipped("Qt Network reads only the system's store, which does not trust the demo's authority: "
                          f"run scripts/trust-demo-ca {os.path.dirname(self.authority)}, or the tests as root")
        self.name = f"{PREFIX}{os.getpid()}"
        with open(self.authority, "rb") as source, open(os.path.join(SYSTEM_FOLDER, self.name + ".crt"), "wb") as copy:
            copy.write(source.read())
        update_store()
        if not system_trusts(self.server):
            raise RuntimeError("update-ca-certificates did not make the system's store trust the demo's authority")
        log(f"the system's store trusts the demo's authority for this trial ({self.name})")
        return self

    def __exit__(self, *error):
        if self.name:
            remove_from_store(self.name)
            log(f"the demo's authority is out of the system's store again ({self.name})")
        return False


def _terminate(signum, frame):
    raise SystemExit(f"ended by signal {signum}")


def main():
    parser = argparse.ArgumentParser(description="The end-to-end trial over HTTPS")
    parser.add_argument("--build", required=True, help="the https build (scripts/build-https)")
    parser.add_argument("--source", required=True, help="the source tree (its scripts/make-demo-ca)")
    parser.add_argument("--work", required=True, help="folder for the trials' user folders and logs")
    parser.add_argument("scenarios", nargs="*", default=UNTRUSTED + TRUSTED)
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, _terminate)
    signal.signal(signal.SIGHUP, _terminate)

    bin_dir = os.path.join(args.build, "bin")
    needed = ["Pelorin", "PelorinNews", "pelorin-news-poll", "pelorin-demo", "e2e_pin"]
    missing = [name for name in needed if not os.path.exists(os.path.join(bin_dir, name))]
    try:
        if missing:
            raise Skipped(f"the https build {args.build} lacks {', '.join(missing)}: scripts/build-https builds it "
                          "(scripts/test does so before the tests)")
        origins = cached_origins(args.build)
        if sorted(origins) != ["account", "bet", "guest", "site"] or not all(
                o.startswith("https://") for o in origins.values()):
            raise Skipped(f"the build {args.build} is not for https origins: {origins}")
        tls_dir = os.path.join(args.build, "demo-tls")
        subprocess.run([os.path.join(args.source, "scripts", "make-demo-ca"), tls_dir], check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        outcomes = {}

        def run(scenario):
            log(f"scenario {scenario}")
            argv = [sys.executable, os.path.join(HERE, "https_scenarios.py"), scenario, "--bin-dir", bin_dir,
                    "--pin-tool", os.path.join(bin_dir, "e2e_pin"), "--work", args.work, "--tls-dir", tls_dir]
            if scenario in ENGINE_UNTRUSTED:
                argv.append("--engine-untrusted")
            for key, origin in origins.items():
                argv += [f"--{key}", origin]
            outcomes[scenario] = subprocess.run(argv, timeout=200).returncode

        for scenario in (s for s in args.scenarios if s in UNTRUSTED):
            if system_trusts(os.path.join(tls_dir, "server.crt")):
                log(f"scenario {scenario} left out: the system's store trusts the demo's authority already")
            else:
                run(scenario)
        with SystemTrust(tls_dir):
            for scenario in (s for s in args.scenarios if s not in UNTRUSTED):
                run(scenario)
    except Skipped as reason:
        log(f"SKIPPED: {reason}")
        return SKIP_CODE
    log(f"outcomes: {outcomes}")
    if any(code not in (0, SKIP_CODE) for code in outcomes.values()):
        return 1
    return SKIP_CODE if all(code == SKIP_CODE for code in outcomes.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
