# Sourced by the checks that start programs of their own: free_port prints a loopback port
# that nothing listens on at this moment (never 3171, the port a shop's own server may
# hold), or fails after 50 tries.
free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 40000))
    if [ "$port" != 3171 ] && ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return 0; fi
  done
  return 1
}
