#!/usr/bin/env bash
# The browser tests' npm packages, which download no browser: playwright-core
# drives the system's Chromium over its DevTools protocol, puppeteer-core
# Debian's Firefox ESR over WebDriver BiDi (WebKit needs none: its
# WebDriver is spoken by the tests themselves). Installed into
# tests/web/node_modules at the versions package.json pins.
set -euo pipefail
cd "$(dirname "$0")/../tests/web"
current=true
for pkg in playwright-core puppeteer-core; do
  want=$(sed -n "s/.*\"$pkg\": *\"\([^\"]*\)\".*/\1/p" package.json)
  have=$(sed -n 's/.*"version": *"\([^"]*\)".*/\1/p' "node_modules/$pkg/package.json" 2>/dev/null | head -n 1 || true)
  [ "$have" = "$want" ] || current=false
done
$current && exit 0
if ! command -v npm >/dev/null; then
  # Debian's npm, unless a node of another origin brought its own.
  "$(dirname "$0")/install-deps.sh" --npm
fi
PUPPETEER_SKIP_DOWNLOAD=1 npm install --no-audit --no-fund --no-package-lock --loglevel=error
