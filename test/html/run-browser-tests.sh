#!/usr/bin/env bash
# The explorer page in headless Chromium, as ctest's tesk_ast_html_browser.
#
#   run-browser-tests.sh WRITER EXAMPLE COMMAND PAGE_DIR TOOL_DIR SOURCE_DIR
#
# WRITER writes the pages and what must be found on them into PAGE_DIR, and COMMAND (tesk-ast)
# writes the page of EXAMPLE's module from its JSON form and source; explorer.test.mjs opens
# them through playwright-core (a pinned version from the npm registry, installed into TOOL_DIR
# without install scripts, so it brings no browser of its own) driving the Debian chromium on the
# PATH. Without chromium, node, npm or the registry the test says so and exits 77, which ctest
# reports as skipped. The screenshot is left in PAGE_DIR/explorer.png; with
# TESK_AST_UPDATE_SCREENSHOT set it is also copied to docs/explorer.png.
set -euo pipefail

PLAYWRIGHT_PACKAGE=playwright-core@1.66.1

if [ $# -ne 6 ]; then
  echo "usage: $0 WRITER EXAMPLE COMMAND PAGE_DIR TOOL_DIR SOURCE_DIR" >&2
  exit 2
fi
writer=$1
example=$2
command=$3
page_dir=$4
tool_dir=$5
source_dir=$6

source "$source_dir/scripts/npm-tool.sh"
chromium=$(command -v chromium || true)
if [ -z "$chromium" ]; then
  echo "SKIPPED: chromium is not installed (Debian package chromium)"
  exit $NPM_TOOL_SKIP
fi
if ! command -v node >/dev/null 2>&1; then
  echo "SKIPPED: node is not installed"
  exit $NPM_TOOL_SKIP
fi
require_npm_tool "$PLAYWRIGHT_PACKAGE" "$tool_dir" playwright-core

rm -rf "$page_dir"
mkdir -p "$page_dir"
"$writer" "$page_dir"
"$example" --json "$page_dir/module.json" --tesk "$page_dir/module.tesk" >/dev/null
(cd "$page_dir" && "$command" html module.json --source module.tesk -o command.html)
node "$source_dir/test/html/explorer.test.mjs" "$page_dir" "$tool_dir" "$chromium"
if [ -n "${TESK_AST_UPDATE_SCREENSHOT:-}" ]; then
  cp "$page_dir/explorer.png" "$source_dir/docs/explorer.png"
  echo "updated docs/explorer.png"
fi
