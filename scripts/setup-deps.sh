#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run, and only
# what is missing. Safe to run again: a machine that has everything does nothing.
set -euo pipefail

packages=(
  g++ cmake ninja-build make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libdeflate-dev zlib1g-dev liblz4-dev
  nlohmann-json3-dev
  libcli11-dev
  libcurl4-openssl-dev libzip-dev libpng-dev libjpeg62-turbo-dev
  nginx
  libcpp-httplib-dev
  liblua5.4-dev lua-check
  libssl-dev openssl
  fonts-dejavu-core
  curl
  aria2 time
  libboost-dev libboost-graph-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
echo "setup-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
