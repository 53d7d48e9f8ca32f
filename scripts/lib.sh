# shellcheck shell=bash
# What the project's shell scripts share: installing Debian packages and finding the
# machine's package mirror. Sourced, never run:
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
