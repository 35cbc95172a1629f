# Sourced by the other scripts: makes sure the Debian packages named in REQUIRED_PACKAGES are
# installed, installing them as root or printing the command to run otherwise.
require_packages() {
  local missing=()
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "Missing packages: ${missing[*]}. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

BUILD_PACKAGES=(cmake ninja-build g++ libxxhash-dev libsimdjson-dev libcli11-dev)
# The Python module (built when they are there) and its pytest suite.
PYTHON_PACKAGES=(python3-dev pybind11-dev python3-pytest)

# Tests run as many at a time as the machine has cores (the test presets leave the number to
# CTEST_PARALLEL_LEVEL), unless the caller has chosen a number.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
