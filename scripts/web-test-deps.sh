#!/usr/bin/env bash
# The browser tests' one npm package: playwright-core, which drives the
# system's Chromium over its DevTools protocol (it downloads no browser).
# Installed into tests/web/node_modules at the version package.json pins.
set -euo pipefail
cd "$(dirname "$0")/../tests/web"
want=$(sed -n 's/.*"playwright-core": *"\([^"]*\)".*/\1/p' package.json)
have=$(sed -n 's/.*"version": *"\([^"]*\)".*/\1/p' node_modules/playwright-core/package.json 2>/dev/null || true)
[ "$have" = "$want" ] && exit 0
if ! command -v npm >/dev/null; then
  # Debian's npm, unless a node of another origin brought its own.
  "$(dirname "$0")/install-deps.sh" --npm
fi
npm install --no-audit --no-fund --no-package-lock --loglevel=error
