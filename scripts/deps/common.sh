# shellcheck shell=bash
# Shared by the scripts in scripts/deps (sourced, run from the repository's root).

export DEBIAN_FRONTEND=noninteractive

# Runs a command as root: directly when we are root, through sudo otherwise.
as_root() {
  if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

# Prints those of the packages given that dpkg does not have installed.
missing_packages() {
  local p status
  for p in "$@"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
    [[ $status == ii* ]] || echo "$p"
  done
}

# Prints "URI KEYRING" of the Debian mirror this machine uses for its own
# release (the first source that carries it, not -security); KEYRING is
# empty where the source names none.
debian_mirror() {
  local codename
  # shellcheck source=/dev/null
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    awk -v suite="$codename" '
      BEGIN { RS = ""; FS = "\n" }
      {
        uri = ""; key = ""; found = 0
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/) { split($i, f, /[ \t]+/); uri = f[2] }
          if ($i ~ /^Signed-By:/) { split($i, f, /[ \t]+/); key = f[2] }
          if ($i ~ /^Suites:/) { n = split($i, f, /[ \t]+/); for (j = 2; j <= n; j++) if (f[j] == suite) found = 1 }
        }
        if (found && uri != "") { print uri, key; exit }
      }' /etc/apt/sources.list.d/debian.sources
  elif [[ -f /etc/apt/sources.list ]]; then
    awk -v suite="$codename" '$1 == "deb" { uri = ($2 ~ /^\[/) ? $3 : $2; s = ($2 ~ /^\[/) ? $4 : $3 }
                              $1 == "deb" && s == suite { print uri; exit }' /etc/apt/sources.list
  fi
}
