# shellcheck shell=bash
# shellcheck disable=SC2154 # $work is the caller's
# Sourced by the scripts that show the Windows dialogs under Wine. The dialogs
# name the system's Japanese fonts, which Wine does not carry: an installed
# Japanese Gothic (fonts-ipafont-gothic) stands in for them in the prefix.
# Wine's own replacements, as the system's substitutes are rewritten by Wine
# for a program that runs with another code page (the tools' manifest asks
# for UTF-8). The caller provides $work (a folder for the logs) and fail.
substitute_japanese_fonts() {
  local font key
  for key in 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
    'HKCU\Software\Wine\Fonts\Replacements'; do
    for font in "MS UI Gothic" "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma"; do
      wine reg add "$key" /v "$font" /d "IPAPGothic" /f >>"$work/fonts.log" 2>&1 || fail "reg add failed"
    done
  done
}
