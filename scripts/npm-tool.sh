# Sourced by the test scripts that check the library's output with a tool from the npm registry.
#
#   require_npm_tool PACKAGE@VERSION DIR BINARY
#
# installs the pinned package into DIR on first use (npm checks its integrity; no install script
# runs) and reuses it afterwards. Without npm, when the registry cannot be reached, or when
# TESK_AST_NO_NPM is set to a non-empty value, it says so and exits with NPM_TOOL_SKIP (77), which
# ctest reports as skipped, never as passed.
NPM_TOOL_SKIP=77

require_npm_tool() {
  local package=$1 dir=$2 binary=$3
  if [ -n "${TESK_AST_NO_NPM:-}" ]; then
    echo "SKIPPED: TESK_AST_NO_NPM is set, so $package is not used"
    exit $NPM_TOOL_SKIP
  fi
  [ -x "$dir/node_modules/.bin/$binary" ] && return 0
  if ! command -v npm >/dev/null 2>&1; then
    echo "SKIPPED: npm is not installed, so $package cannot be had"
    exit $NPM_TOOL_SKIP
  fi
  mkdir -p "$dir"
  echo "Installing $package into $dir"
  if ! npm install --prefix "$dir" --no-audit --no-fund --ignore-scripts \
      --fetch-retries=1 --fetch-timeout=30000 "$package" >"$dir/npm.log" 2>&1; then
    echo "SKIPPED: npm could not install $package (is the registry reachable?):"
    tail -n 5 "$dir/npm.log"
    exit $NPM_TOOL_SKIP
  fi
}
