# shellcheck shell=bash
# shellcheck disable=SC2154 # $work is the caller's
# Sourced by the scripts that show the Windows dialogs under Wine. The dialogs
# name the system's Japanese fonts, which Wine does not carry: an installed
# Japanese Gothic (fonts-ipafont-gothic) stands in for them in the prefix.
# The caller provides $work (a folder for the logs) and fail.
substitute_japanese_fonts() {
  local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
  local font
  for font in "MS UI Gothic" "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma"; do
    wine reg add "$key" /v "$font" /d "IPAPGothic" /f >>"$work/fonts.log" 2>&1 || fail "reg add failed"
  done
}
