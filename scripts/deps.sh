#!/usr/bin/env bash
# Installs the Debian packages the project needs, and the Russian locale that the
# number-format tests run under. Does nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build python3 locales
  qt6-base-dev libgl-dev qt6-translations-l10n
  libxlsxwriter-dev libtinyxml-dev libzip-dev unzip fonts-wine poppler-utils python3-openpyxl
  libgtest-dev libgmock-dev libbenchmark-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The locale tests need ru_RU.UTF-8 (its decimal mark is a comma).
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  if [ -f /etc/locale.gen ]; then
    $sudo_cmd sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | $sudo_cmd tee -a /etc/locale.gen >/dev/null
    $sudo_cmd locale-gen >/dev/null
  else
    $sudo_cmd localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
  fi
fi
