#!/usr/bin/env bash
# The awaiter check refuses planted temporaries and accepts named awaiters and
# awaited calls.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/src/area" "$tmp/tests/area"
cat >"$tmp/src/area/fine.cpp" <<'CPP'
QCoro::Task<> fine()
{
    WakeAwaiter waiter{run, {}};
    co_await waiter;
    co_await VeltoBottomSheet::wait(sheet);
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    co_await qCoro(reply).waitForFinished();
    const auto guard = co_await m_gate.turn();
    // co_await Old{x}; was the way once
    co_return co_await E2eSessionService::create(accountId);
}
CPP
bash "$here/check_awaiters.sh" "$tmp" >/dev/null || { echo "check_awaiters_test: a named awaiter or a call was refused"; exit 1; }

cat >"$tmp/src/area/braced.cpp" <<'CPP'
QCoro::Task<> braced()
{
    co_await OverlayAwaiter{overlay, {}, {}};
}
CPP
cat >"$tmp/tests/area/parens.h" <<'CPP'
inline QCoro::Task<> parens()
{
    out = co_await velto::ReplyAwaiter<int> (std::move(pending));
    co_await
        DialogAwaiter{dialog};
}
CPP
if out=$(bash "$here/check_awaiters.sh" "$tmp"); then
  echo "check_awaiters_test: the planted temporaries passed"
  exit 1
fi
for want in "src/area/braced.cpp:3: co_await on a temporary OverlayAwaiter" \
            "tests/area/parens.h:3: co_await on a temporary velto::ReplyAwaiter<int>" \
            "tests/area/parens.h:4: co_await on a temporary DialogAwaiter"; do
  grep -qF "$want" <<<"$out" || { echo "check_awaiters_test: missing \"$want\" in: $out"; exit 1; }
done
[ "$(grep -c ': co_await on a temporary' <<<"$out")" -eq 3 ] || { echo "check_awaiters_test: unexpected report: $out"; exit 1; }
echo "check_awaiters_test: ok"
