#!/bin/bash
# Runs the window-manager tests of the remote browser under the X server xvfb-run gives us, with
# openbox as the window manager (EWMH: _NET_ACTIVE_WINDOW, _NET_WM_NAME).
# $1: the test program.
set -u
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; wait $wm 2>/dev/null' EXIT
# The window manager is up once it has set its check window on the root.
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
QT_QPA_PLATFORM=xcb "$1" --gtest_filter='*X11*Selection.*:*X11Capture.*'
