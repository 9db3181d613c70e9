#!/bin/sh
# Saves the screenshots of the program's windows from one run of the app tests into a folder:
# the login dialog, the main window in each page mode, every small dialog, the windows the
# end-to-end scenarios visit, for each simulated family every tab with its data and the settings
# sheet's pages, and the report's print preview. Usage: tools/screenshots.sh [BUILD [FOLDER]]
set -e
build=${1:-build}
folder=${2:-$build/screenshots}
mkdir -p "$folder"
cmake --build "$build" -j3 --target app_e2e_tests reports_app_tests
shots=$(cd "$folder" && pwd)
TORVA_SCREENSHOTS=$shots QT_QPA_PLATFORM=offscreen \
  "$build/tests/app/app_e2e_tests" \
  --gtest_filter='Screenshots.*:*ScreenshotsOfAFamily*:*LoginStartup*:Scenario/*:StartupCompletionTest.*'
TORVA_SCREENSHOTS=$shots QT_QPA_PLATFORM=offscreen \
  "$build/tests/reports/reports_app_tests" --gtest_filter='*OnlineReport*'
echo "screenshots in $folder"
