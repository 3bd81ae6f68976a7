# Shared by scripts/run and scripts/test: sourced, not run.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages of the given list files that are not installed yet.
install_packages() {
  local wanted=() missing=() p
  for f in "$@"; do
    while read -r p; do
      p=${p%%#*}; p=$(echo "$p" | xargs)
      [ -n "$p" ] && wanted+=("$p")
    done < "$f"
  done
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# Configures the given folder with the given build type and extra CMake options.
configure() {
  local dir=$1 type=$2; shift 2
  local launcher=()
  # ccache, when the machine has it, shares objects between build folders and checkouts.
  if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$ROOT"
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "$@"
}

# Configures and builds everything (program, tests, benchmarks) into the given folder.
build() {
  configure "$@"
  cmake --build "$1" -j "$(nproc)"
}
