# Test service: the HTTP and HTTPS test server (http_server.py) on 127.0.0.1
# for the HTTP builtins. Sourced by test.sh: it makes a throwaway self-signed
# certificate, starts the server, exports QV_TEST_HTTP_PORT,
# QV_TEST_HTTPS_PORT and QV_TEST_HTTP_STALLED_PORT (a port that never
# completes a connection) and registers its stop step.

qv_http_start() {
  local dir tmp pid i
  dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
  tmp="$(mktemp -d /tmp/qv-http.XXXXXX)"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
    -keyout "$tmp/key.pem" -out "$tmp/cert.pem" >"$tmp/openssl.log" 2>&1 || {
    echo "http service: openssl failed:" >&2
    cat "$tmp/openssl.log" >&2
    return 1
  }
  python3 "$dir/http_server.py" "$tmp/ports" "$tmp/cert.pem" "$tmp/key.pem" \
    >"$tmp/server.log" 2>&1 &
  pid=$!
  cleanup_steps+=("qv_http_stop $pid $tmp")
  for i in $(seq 1 100); do
    [ -s "$tmp/ports" ] && break
    if ! kill -0 "$pid" 2>/dev/null || [ "$i" -eq 100 ]; then
      echo "http service: the server did not start:" >&2
      cat "$tmp/server.log" >&2
      return 1
    fi
    sleep 0.1
  done
  local ports
  read -r -a ports <"$tmp/ports"
  export QV_TEST_HTTP_PORT="${ports[0]}" QV_TEST_HTTPS_PORT="${ports[1]}"
  export QV_TEST_HTTP_STALLED_PORT="${ports[2]}"
}

qv_http_stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  rm -rf "$2"
}

qv_http_start
