# Test service: a throwaway MariaDB server on 127.0.0.1 for the database
# builtins. Sourced by test.sh: it creates a data directory in a temporary
# folder, starts the server on a free port with its own socket, creates a test
# database and a test user with a fresh random password, exports
# QV_TEST_MYSQL_{HOST,PORT,USER,PASSWORD,DB} and registers its stop step.

qv_mysql_start() {
  local mariadbd install_db os_user tmp port pid i
  mariadbd="$(command -v mariadbd || echo /usr/sbin/mariadbd)"
  install_db="$(command -v mariadb-install-db || echo /usr/bin/mariadb-install-db)"
  os_user="$(id -un)"
  tmp="$(mktemp -d /tmp/qv-mysql.XXXXXX)"
  # The server refuses to run as root unless told to; as any other user it
  # runs as that user. The install step gives this OS user a socket login.
  "$install_db" --no-defaults --user="$os_user" --datadir="$tmp/data" \
    --auth-root-authentication-method=socket --skip-test-db >"$tmp/install.log" 2>&1 || {
    echo "mysql service: mariadb-install-db failed:" >&2
    cat "$tmp/install.log" >&2
    return 1
  }
  port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  "$mariadbd" --no-defaults --user="$os_user" --datadir="$tmp/data" \
    --socket="$tmp/mysqld.sock" --pid-file="$tmp/mysqld.pid" --log-error="$tmp/error.log" \
    --bind-address=127.0.0.1 --port="$port" --skip-name-resolve --skip-log-bin \
    --innodb-buffer-pool-size=32M --max-connections=200 >"$tmp/server.out" 2>&1 &
  pid=$!
  cleanup_steps+=("qv_mysql_stop $pid $tmp")

  for i in $(seq 1 120); do
    mariadb-admin --no-defaults --socket="$tmp/mysqld.sock" -u "$os_user" ping >/dev/null 2>&1 && break
    if ! kill -0 "$pid" 2>/dev/null || [ "$i" -eq 120 ]; then
      echo "mysql service: the server did not start:" >&2
      tail -n 30 "$tmp/error.log" >&2
      return 1
    fi
    sleep 0.5
  done

  local password
  password="$(openssl rand -hex 16)"
  mariadb --no-defaults --socket="$tmp/mysqld.sock" -u "$os_user" <<SQL
CREATE DATABASE qv_test;
CREATE USER 'qv_test'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON qv_test.* TO 'qv_test'@'127.0.0.1';
SQL
  export QV_TEST_MYSQL_HOST=127.0.0.1 QV_TEST_MYSQL_PORT="$port" QV_TEST_MYSQL_USER=qv_test
  export QV_TEST_MYSQL_PASSWORD="$password" QV_TEST_MYSQL_DB=qv_test
}

# Stops the server (a normal shutdown on TERM, KILL after 30 s) and removes
# its data.
qv_mysql_stop() {
  local pid="$1" tmp="$2" i
  kill "$pid" 2>/dev/null || true
  for i in $(seq 1 60); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$tmp"
}

qv_mysql_start
