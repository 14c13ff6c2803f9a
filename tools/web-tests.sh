#!/usr/bin/env bash
# Builds the browser build into build-web/ and runs its tests in headless Chromium against the
# native program in build/ (built first by tools/run-tests.sh), with the build command the
# README gives. puppeteer-core drives Debian's chromium and downloads no browser.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build-web.sh build-web

cd tests/web
npm ci --no-audit --no-fund
LUMO_WEB_DIR="$PWD/../../build-web/web" LUMO_BIN="$PWD/../../build/lumo" node --test page_test.mjs
