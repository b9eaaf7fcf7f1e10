#!/usr/bin/env bash
# The coroutine check refuses a coroutine lambda started bare (one line, several
# lines, after an if) and accepts one started by detach, returned, awaited, passed
# on or kept; it accepts the tree.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/check_coroutines.sh" >/dev/null || { echo "check_coroutines_test: the tree was refused"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/src/rooms/ui"
cat >"$tmp/src/rooms/ui/right.cpp" <<'CPP'
void Screen::start()
{
    detach([](QPointer<Screen> self) -> QCoro::Task<> { co_await self->run(); }(this));
    detach([](QPointer<Screen> self, QString id) -> QCoro::Task<> {
        co_await self->open(id);
    }(this, QStringLiteral("a)}")));
    auto later = [](int n) -> QCoro::Task<int> { co_return n; };
    // [](Screen *s) -> QCoro::Task<> { co_await s->run(); }(this);
    const char *text = "[](Screen *s) -> QCoro::Task<> { co_await s->run(); }(this);";
    m_pending = [](Screen *s) -> QCoro::Task<> { co_await s->run(); }(this);
    keep([](Screen *s) -> QCoro::Task<> { co_await s->run(); }(this));
}
QCoro::Task<> Screen::none() { return []() -> QCoro::Task<> { co_return; }(); }
QCoro::Task<> Screen::twice() { co_await [](Screen *s) -> QCoro::Task<> { co_await s->run(); }(this); }
auto Screen::trailing() -> QCoro::Task<> { co_return; }
CPP
bash "$here/check_coroutines.sh" "$tmp" >/dev/null || { echo "check_coroutines_test: a held coroutine was refused"; exit 1; }

# refused <its text> <what it plants> <the line expected>: the check refuses the
# planted file alone and names the line; the file goes again afterwards.
refused() {
  printf '%b' "$1" >"$tmp/src/rooms/ui/planted.cpp"
  local out
  if out=$(bash "$here/check_coroutines.sh" "$tmp"); then
    echo "check_coroutines_test: $2 passed"
    exit 1
  fi
  grep -qF "src/rooms/ui/planted.cpp:$3: a coroutine lambda started bare" <<<"$out" ||
    { echo "check_coroutines_test: unexpected report: $out"; exit 1; }
  rm "$tmp/src/rooms/ui/planted.cpp"
}
refused 'void S::f()\n{\n    [](S *s) -> QCoro::Task<> { co_await s->run(); }(this);\n}\n' "a bare one-line coroutine" 3
refused 'void S::f()\n{\n    m_x = 1;\n    [](QPointer<S> self,\n       QString id) -> QCoro::Task<> {\n        try {\n            co_await self->open(id);\n        } catch (...) {\n        }\n        self->done();\n    }(this, m_id);\n}\n' \
  "a bare coroutine over several lines" 4
refused 'void S::f()\n{\n    if (ok)\n        [](S *s) -> QCoro::Task<> { co_await s->run(); }(this);\n}\n' "a bare coroutine after an if" 4
refused 'void S::f()\n{\n    connect(b, &B::clicked, this, [this] { [self = this]() mutable -> QCoro::Task<> { co_await self->run(); }(); });\n}\n' \
  "a bare coroutine inside a slot" 3
echo "check_coroutines_test: ok"
