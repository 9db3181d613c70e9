#!/bin/sh
# Saves the screenshots of the program's windows from one run of the app tests into a folder:
# the login dialog, the main window in each page mode, every small dialog, and the windows the
# end-to-end scenarios visit. Usage: tools/screenshots.sh [BUILD [FOLDER]]
set -e
build=${1:-build}
folder=${2:-$build/screenshots}
mkdir -p "$folder"
cmake --build "$build" -j3 --target app_e2e_tests
TORVA_SCREENSHOTS=$(cd "$folder" && pwd) QT_QPA_PLATFORM=offscreen \
  "$build/tests/app/app_e2e_tests" --gtest_filter='Screenshots.*:*LoginStartup*:Scenario/*:StartupCompletionTest.*'
echo "screenshots in $folder"
