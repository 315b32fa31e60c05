#!/usr/bin/env bash
# Fuzzes the positioning service's HTTP request parser (heads, lengths, bodies, pipelined requests).
#   fuzz/http_request/run.sh [SECONDS]      default 6; FUZZ_OUT=DIR for the binary, corpus and findings
source "$(dirname "$0")/../common.sh"
fuzz_build http_request_fuzzer "$here/http_request_fuzzer.cpp" \
  "$root/arplatform/localization/http_request_parser.cpp" "$root/arplatform/net/text_util.cpp"
fuzz_run http_request_fuzzer -dict="$here/http_request.dict" -max_len=4096
