#!/usr/bin/env bash
# Times moj-bench-convert against nkf, kcc, iconv and cp on ~100 MB of Japanese text.
#
# Usage: bench/run_bench.sh [--keep] [--micro] [--runs N] [BUILD_DIR]
#        bench/run_bench.sh --clean
#   BUILD_DIR  build directory (default: build-bench beside this folder's parent)
#   --keep     keep the ~100 MB inputs and the outputs in bench/out (removed by default)
#   --micro    also run the Google Benchmark micro-benchmarks (moj_bench), over generated
#              text and over the corpus
#   --runs N   timed runs per tool, the best one counts (default 3)
#   --only TEXT  only the pairs whose label holds TEXT (UTF8, SJIS->EUC, ...), without the
#              floor and program sections
#   --clean    remove bench/out and stop
#
# Every tool reads the same file from the page cache and writes a new file in bench/out.
# moj puts its output on disk (fsync) before it counts as done; cp and the rivals do not, so
# each pair is also timed against `dd bs=32k conv=fsync`, a copy that does. moj-bench-write-floor
# makes the same reads and writes as moj without converting (staged pieces of whole pages,
# with --crlf as long as CR LF output makes them), the floor under moj's times.
# bench/run_floor_bench.sh times the pairs against the dd floor alone, in interleaved rounds.
# Rivals are given the input code, so they skip their detection; moj detects it from the
# first block as it always does. The pairs and the rivals' options:
#   SJIS->EUC        nkf -x -S -e     kcc -se      iconv -f CP932 -t EUC-JP-MS
#   EUC->SJIS        nkf -x -E -s     kcc -es      iconv -f EUC-JP-MS -t CP932
#   SJIS->JIS        nkf -x -S -j     kcc -sjBB    iconv -f CP932 -t ISO-2022-JP-2
#   SJIS->EUC CR LF  nkf -x -S -e -Lw (kcc and iconv convert no newlines)
#   JIS->SJIS        nkf -x -J -s     kcc -js      iconv -c -f ISO-2022-JP-2 -t CP932
#   JIS->EUC         nkf -x -J -e     kcc -je      iconv -c -f ISO-2022-JP-2 -t EUC-JP-MS
#   EUC->JIS         nkf -x -E -j     kcc -ejBB    iconv -f EUC-JP-MS -t ISO-2022-JP-2
# glibc's SHIFT_JIS and EUC-JP tables stop at the first NEC or IBM extension character of
# the corpus, and its ISO-2022-JP refuses them too; the CP932 pairs above take the whole
# file (ISO-2022-JP-2 writes a few characters through JIS X 0212, so its JIS output differs
# from nkf's in those places). No ISO-2022-JP decoder of glibc takes the NEC row 13 that nkf
# writes into the JIS corpus, so iconv reads it with -c, which drops those characters and goes
# on. moj's JIS output uses escape set 1 (ESC $ B / ESC ( B), as nkf
# and kcc -sjBB do, so the three outputs can be compared byte for byte.
# Into UTF-8, on the corpus and on a dense-kanji text (every JIS X 0208 kanji, repeated to
# ~100 MB), against iconv, Python's codecs, nkf -w and uconv (when installed); moj's output
# is compared with iconv's:
#   SJIS->UTF8       iconv -f CP932              python cp932   nkf -x -S -w   uconv -f windows-31j
#   EUC->UTF8        iconv -f EUC-JP(-MS)        python euc_jp  nkf -x -E -w   uconv -f euc-jp
# glibc's EUC-JP stops at the corpus's NEC row 13, which EUC-JP-MS reads, in the CP932 form
# of the few characters the forms disagree on: on the corpus moj runs with --mapping 1 to
# match it (the form costs nothing). Python reads with errors=replace for the same reason.
# From UTF-8 (labels UTF8->SJIS and UTF8->EUC) on the man pages and on dense kanji in UTF-8,
# in interleaved rounds whose medians count (their own block below), with moj's largest
# resident size on 1 KB and 1 GB.
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C # a decimal point in EPOCHREALTIME

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
out="$here/out"
build="$root/build-bench"
keep=0
micro=0
runs=3
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --clean) rm -rf "$out"; echo "removed $out"; exit 0 ;;
    --keep) keep=1 ;;
    --micro) micro=1 ;;
    --runs) runs=${2:?--runs takes a number}; shift ;;
    --only) only=${2:?--only takes a label part}; shift ;;
    -*) echo "run_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$(realpath -m -- "$1") ;;
  esac
  shift
done

for tool in cmake ninja nkf kcc iconv cmp perl python3; do
  command -v "$tool" >/dev/null || { echo "run_bench.sh: $tool is missing" >&2; exit 1; }
done

echo "== build ($build)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOJ_BUILD_BENCH=ON >/dev/null
targets=(moj-bench-convert moj-bench-write-floor moj)
[ "$micro" = 1 ] && targets+=(moj_bench)
cmake --build "$build" -j2 --target "${targets[@]}" | tail -1
moj="$build/bench/moj-bench-convert"
floor="$build/bench/moj-bench-write-floor"

echo "== corpus"
mkdir -p "$out"
bash "$root/tests/oracle/make_corpus.sh" "$out/corpus"

# ~100 MB inputs: the corpus repeated.
big_sjis="$out/big-sjis.txt"
big_euc="$out/big-euc.txt"
big_jis="$out/big-jis.txt"
corpus_size=$(stat -c %s "$out/corpus/sjis.txt")
copies=$(( (100000000 + corpus_size - 1) / corpus_size ))
make_big() { # source target
  local want=$(( $(stat -c %s "$1") * copies ))
  if [ ! -f "$2" ] || [ "$(stat -c %s "$2")" != "$want" ] || [ "$2" -ot "$1" ]; then
    for _ in $(seq "$copies"); do cat "$1"; done > "$2.partial"
    mv "$2.partial" "$2"
  fi
}
# The big files go at the end, also when the script stops early, unless --keep.
cleanup() {
  if [ "$keep" = 1 ]; then
    echo "kept the inputs and outputs in $out"
  else
    rm -f "$big_sjis" "$big_euc" "$big_jis" "$big_sjis.partial" "$big_euc.partial" "$big_jis.partial" "$out"/*.out \
      "$out/moj.status" "$kanji_euc" "$kanji_sjis" "$out/to_utf8.py"
  fi
}
trap cleanup EXIT
make_big "$out/corpus/sjis.txt" "$big_sjis"
make_big "$out/corpus/euc.txt" "$big_euc"
make_big "$out/corpus/jis.txt" "$big_jis"
# ~100 MB of dense kanji: every JIS X 0208 kanji (rows 16 to 84) in EUC, 40 to a line, those
# glibc's EUC-JP has kept by iconv -c, the whole repeated; and the same in Shift-JIS.
kanji_euc="$out/kanji-euc.txt"
kanji_sjis="$out/kanji-sjis.txt"
if [ ! -s "$kanji_euc" ] || [ ! -s "$kanji_sjis" ]; then
  perl -e 'my $n = 0; for my $r (16 .. 84) { for my $c (1 .. 94) {
    print chr(0xA0 + $r), chr(0xA0 + $c); print "\n" if ++$n % 40 == 0 } } print "\n"' \
    | iconv -c -f EUC-JP -t EUC-JP > "$out/kanji-one.txt" || true
  one=$(stat -c %s "$out/kanji-one.txt")
  for _ in $(seq $(( (100000000 + one - 1) / one ))); do cat "$out/kanji-one.txt"; done > "$kanji_euc"
  iconv -f EUC-JP -t CP932 "$kanji_euc" > "$kanji_sjis"
  rm -f "$out/kanji-one.txt"
fi
cat > "$out/to_utf8.py" <<'PY'
import sys
with open(sys.argv[2], 'rb') as f:
    sys.stdout.buffer.write(f.read().decode(sys.argv[1], errors='replace').encode('utf-8'))
PY
echo "inputs: $big_sjis ($(stat -c %s "$big_sjis") bytes), $big_euc ($(stat -c %s "$big_euc") bytes)," \
  "$big_jis ($(stat -c %s "$big_jis") bytes)"

mbps() { awk -v b="$1" -v t="$2" 'BEGIN { if (t > 0) printf "%.0f", b / t / 1e6; else print "inf" }'; }

# best_time INPUT OUTFILE STDOUT COMMAND...: the best wall time in seconds of $runs runs of
# COMMAND with its standard output in STDOUT, each writing a new OUTFILE (which may be
# STDOUT). Before each run everything written is put on disk and INPUT is read once more:
# this machine drops cached pages within seconds, and a page read from disk inside the
# timed region is noise. A command that fails stops the script.
best_time() {
  local input=$1 target=$2 stdout=$3; shift 3
  local best="" t0 t1 elapsed
  for _ in $(seq "$runs"); do
    rm -f "$target"
    sync
    cat "$input" > /dev/null
    # bash's own clock, in microseconds: no process is started inside the timed region.
    t0=$EPOCHREALTIME
    "$@" > "$stdout"
    t1=$EPOCHREALTIME
    elapsed=$(( ${t1/./} - ${t0/./} ))
    if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
  done
  awk -v us="$best" 'BEGIN { printf "%.4f", us / 1e6 }'
}

# moj exits 0 on a skipped file too: anything but a conversion is a failure here.
moj_time() { # OUTFILE OPTIONS... INPUT
  local target=$1; shift
  local status="$out/moj.status" t
  t=$(best_time "${!#}" "$target" "$status" "$moj" "$@" "$target")
  case "$(cat "$status")" in
    Converted:*) ;;
    *) echo "run_bench.sh: moj-bench-convert $* $target: $(cat "$status")" >&2; return 1 ;;
  esac
  rm -f "$status"
  echo "$t"
}

report=()
summary=()
differ=0

row() { # LABEL TOOL SECONDS SIZE MOJ_SECONDS
  printf '%-17s %-42s %8s %7s %8s' "$1" "$2" "$3" "$(mbps "$4" "$3")" "$(awk -v t="$3" -v m="$5" 'BEGIN { printf "%.2f", t / m }')"
}

# moj's throughput must be this many times the fastest rival's.
speedup_target=3

# bench LABEL INPUT MOJ_OPTIONS [RIVAL_NAME "RIVAL COMMAND"]...
# moj's output is compared with the first rival's.
bench() {
  local label=$1 input=$2 mojopts=$3; shift 3
  [ -z "$only" ] || [[ $label == *"$only"* ]] || return 0
  local size tag mojout cpout mojt cpt fastest_name="" fastest_t="" first=""
  size=$(stat -c %s "$input")
  tag=$(echo "$label" | tr -c 'A-Za-z0-9\n' '_')
  echo "== $label"
  mojout="$out/$tag.moj.out"
  # shellcheck disable=SC2086
  mojt=$(moj_time "$mojout" $mojopts "$input")
  report+=("$(row "$label" "moj-bench-convert $mojopts" "$mojt" "$size" "$mojt")")
  while [ $# -gt 0 ]; do
    local name=$1 cmd=$2; shift 2
    [ -n "$first" ] || first=$name
    local rout="$out/$tag.$name.out" rt
    # shellcheck disable=SC2086
    rt=$(best_time "$input" "$rout" "$rout" $cmd "$input")
    report+=("$(row "$label" "$cmd" "$rt" "$size" "$mojt")")
    if [ -z "$fastest_t" ] || awk -v a="$rt" -v b="$fastest_t" 'BEGIN { exit !(a < b) }'; then
      fastest_t=$rt; fastest_name=$name
    fi
  done
  cpout="$out/$tag.cp.out"
  cpt=$(best_time "$input" "$cpout" /dev/null cp "$input" "$cpout")
  report+=("$(row "$label" "cp" "$cpt" "$size" "$mojt")")
  local ddout="$out/$tag.dd.out" ddt
  ddt=$(best_time "$input" "$ddout" /dev/null dd if="$input" of="$ddout" bs=32k conv=fsync status=none)
  report+=("$(row "$label" "dd bs=32k conv=fsync" "$ddt" "$size" "$mojt")")

  # moj's output against the first rival's, byte for byte.
  local agree
  if cmp -s "$mojout" "$out/$tag.$first.out"; then agree="agrees with $first"; else agree="DIFFERS from $first"; differ=$((differ + 1)); fi
  local speedup vscp vsdd verdict
  speedup=$(awk -v r="$fastest_t" -v m="$mojt" 'BEGIN { printf "%.1f", r / m }')
  vscp=$(awk -v c="$cpt" -v m="$mojt" 'BEGIN { printf "%.1f", m / c }')
  vsdd=$(awk -v d="$ddt" -v m="$mojt" 'BEGIN { printf "%.2f", m / d }')
  if awk -v s="$speedup" -v c="$vscp" -v t="$speedup_target" 'BEGIN { exit !(s >= t && c <= 3) }'; then verdict="target met"; else verdict="TARGET MISSED"; fi
  summary+=("$(printf '%-17s %6sx %-6s %9sx %9sx   %-17s %s' "$label" "$speedup" "$fastest_name" "$vscp" "$vsdd" "$agree" "$verdict")")
  [ "$keep" = 1 ] || rm -f "$out/$tag".*.out
}

bench "SJIS->EUC" "$big_sjis" "--to euc" \
  nkf "nkf -x -S -e" kcc "kcc -se" iconv "iconv -f CP932 -t EUC-JP-MS"
bench "EUC->SJIS" "$big_euc" "--to sjis" \
  nkf "nkf -x -E -s" kcc "kcc -es" iconv "iconv -f EUC-JP-MS -t CP932"
bench "SJIS->JIS" "$big_sjis" "--to jis --escape 1" \
  nkf "nkf -x -S -j" kcc "kcc -sjBB" iconv "iconv -f CP932 -t ISO-2022-JP-2"
bench "SJIS->EUC CRLF" "$big_sjis" "--to euc --newline crlf" \
  nkf "nkf -x -S -e -Lw"
bench "JIS->SJIS" "$big_jis" "--to sjis" \
  nkf "nkf -x -J -s" kcc "kcc -js" iconv "iconv -c -f ISO-2022-JP-2 -t CP932"
bench "JIS->EUC" "$big_jis" "--to euc" \
  nkf "nkf -x -J -e" kcc "kcc -je" iconv "iconv -c -f ISO-2022-JP-2 -t EUC-JP-MS"
bench "EUC->JIS" "$big_euc" "--to jis --escape 1" \
  nkf "nkf -x -E -j" kcc "kcc -ejBB" iconv "iconv -f EUC-JP-MS -t ISO-2022-JP-2"

speedup_target=5
uconv_sjis=() uconv_euc=()
if command -v uconv >/dev/null; then
  uconv_sjis=(uconv "uconv -f windows-31j -t utf-8")
  uconv_euc=(uconv "uconv -f euc-jp -t utf-8")
fi
bench "SJIS->UTF8" "$big_sjis" "--to utf8" \
  iconv "iconv -f CP932 -t UTF-8" python "python3 $out/to_utf8.py cp932" nkf "nkf -x -S -w" "${uconv_sjis[@]}"
bench "EUC->UTF8" "$big_euc" "--to utf8 --mapping 1" \
  iconv "iconv -f EUC-JP-MS -t UTF-8" python "python3 $out/to_utf8.py euc_jp" nkf "nkf -x -E -w" "${uconv_euc[@]}"
bench "SJIS->UTF8 kanji" "$kanji_sjis" "--to utf8" \
  iconv "iconv -f CP932 -t UTF-8" python "python3 $out/to_utf8.py cp932" nkf "nkf -x -S -w" "${uconv_sjis[@]}"
bench "EUC->UTF8 kanji" "$kanji_euc" "--to utf8" \
  iconv "iconv -f EUC-JP -t UTF-8" python "python3 $out/to_utf8.py euc_jp" nkf "nkf -x -E -w" "${uconv_euc[@]}"

# ---- From UTF-8 into Shift-JIS and EUC ----------------------------------------------------
# Two inputs of ~100 MB in UTF-8: the man-page corpus repeated, and dense kanji (every
# level-1 kanji, 40 to a line). Each command runs once per round, the rounds interleave the
# commands, and each command's median counts: the machine's load changes from second to
# second, and so hits every command alike. The rivals and their options:
#   iconv -f UTF-8 -t CP932 / -t EUC-JP-MS (EUC-JP refuses NEC row 13, which the man pages hold)
#   python3's codecs cp932 / euc_jp (errors="replace": euc_jp has no NEC row 13 either)
#   nkf -x -W -s / -x -W -e
#   uconv -f UTF-8 -t windows-31j / -t EUC-JP, where icu-devtools is installed
# moj's output is compared with nkf's, byte for byte. Afterwards moj's largest resident size
# (/usr/bin/time's %M, the maximum resident set size of -v) on 1 KB and on 1 GB of the dense kanji says whether memory stays flat.
u8_wanted=0
for u8_label in "UTF8->SJIS pages" "UTF8->EUC pages" "UTF8->SJIS kanji" "UTF8->EUC kanji"; do
  if [ -z "$only" ] || [[ $u8_label == *"$only"* ]]; then u8_wanted=1; fi
done
u8_pages="$out/big-utf8.txt"
u8_kanji="$out/big-kanji-utf8.txt"
u8_cleanup() {
  [ "$keep" = 1 ] || rm -f "$u8_pages" "$u8_kanji" "$out"/u8-*
}
trap 'u8_cleanup; cleanup' EXIT
u8_repeat() { # SOURCE TARGET: SOURCE repeated to ~100 MB
  local copies
  copies=$(( (100000000 + $(stat -c %s "$1") - 1) / $(stat -c %s "$1") ))
  [ -s "$2" ] && [ "$(stat -c %s "$2")" = $(( $(stat -c %s "$1") * copies )) ] && [ "$2" -nt "$1" ] && return
  for _ in $(seq "$copies"); do cat "$1"; done > "$2"
}
if [ "$u8_wanted" = 1 ]; then
echo "== from UTF-8"
u8_repeat "$out/corpus/utf8.txt" "$u8_pages"
# EUC rows B0 to CE (JIS rows 16 to 46, all assigned), 40 kanji to a line, in UTF-8.
perl -e 'my $s = ""; my $n = 0;
  for my $r (0xB0 .. 0xCE) { for my $c (0xA1 .. 0xFE) { $s .= chr($r) . chr($c); $s .= "\n" if ++$n % 40 == 0 } }
  print $s, "\n"' | iconv -f EUC-JP -t UTF-8 > "$out/u8-kanji-unit.txt"
u8_repeat "$out/u8-kanji-unit.txt" "$u8_kanji"
echo "inputs: $u8_pages ($(stat -c %s "$u8_pages") bytes), $u8_kanji ($(stat -c %s "$u8_kanji") bytes)"
fi

have_uconv=0
command -v uconv > /dev/null && have_uconv=1
have_python=0
command -v python3 > /dev/null && have_python=1
py_codec() { # CODEC ERRORS IN: IN from UTF-8 into CODEC on standard output
  python3 -c 'import sys; sys.stdout.buffer.write(open(sys.argv[3], "rb").read().decode("utf-8").encode(sys.argv[1], sys.argv[2]))' "$@"
}
# Entries NAME|COMMAND, COMMAND taking IN and writing standard output, or "moj OPTIONS".
u8_commands() { # CODE (sjis or euc)
  if [ "$1" = sjis ]; then
    echo "moj|moj --to sjis"
    echo "iconv|iconv -f UTF-8 -t CP932"
    [ "$have_python" = 1 ] && echo "python3|py_codec cp932 strict"
    echo "nkf|nkf -x -W -s"
    [ "$have_uconv" = 1 ] && echo "uconv|uconv -f UTF-8 -t windows-31j"
  else
    echo "moj|moj --to euc"
    echo "iconv|iconv -f UTF-8 -t EUC-JP-MS"
    [ "$have_python" = 1 ] && echo "python3|py_codec euc_jp replace"
    echo "nkf|nkf -x -W -e"
    [ "$have_uconv" = 1 ] && echo "uconv|uconv -f UTF-8 -t EUC-JP"
  fi
  echo "cp|cp"
  echo "dd|dd"
}
u8_run() { # COMMAND IN OUT: runs it once, returns its wall time in microseconds
  local cmd=$1 in=$2 target=$3 t0 t1
  rm -f "$target"
  sync
  cat "$in" > /dev/null
  t0=$EPOCHREALTIME
  case "$cmd" in
    moj\ *) "$moj" ${cmd#moj } "$in" "$target" > "$out/u8-status"
            grep -q '^Converted:' "$out/u8-status" || { echo "run_bench.sh: moj-bench-convert ${cmd#moj }: $(cat "$out/u8-status")" >&2; exit 1; } ;;
    cp) cp "$in" "$target" ;;
    dd) dd if="$in" of="$target" bs=32k conv=fsync status=none ;;
    # shellcheck disable=SC2086
    *) $cmd "$in" > "$target" ;;
  esac
  t1=$EPOCHREALTIME
  echo $(( ${t1/./} - ${t0/./} ))
}
u8_median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.4f", m / 1e6 }'; }

u8_report=()
u8_summary=()
u8_any=0
declare -A u8_times
for input in pages kanji; do
  in_file=$u8_pages
  [ "$input" = kanji ] && in_file=$u8_kanji
  for code in sjis euc; do
    label="UTF8->${code^^} $input"
    [ -z "$only" ] || [[ $label == *"$only"* ]] || continue
    u8_any=1
    for round in $(seq "$runs"); do
      while IFS='|' read -r name cmd; do
        u8_times[$input.$code.$name]+="$(u8_run "$cmd" "$in_file" "$out/u8-$input.$code.$name.out") "
      done < <(u8_commands "$code")
    done
    size=$(stat -c %s "$in_file")
    mojt=$(u8_median <<< "${u8_times[$input.$code.moj]}")
    fastest_name="" fastest_t=""
    while IFS='|' read -r name cmd; do
      t=$(u8_median <<< "${u8_times[$input.$code.$name]}")
      u8_report+=("$(row "$label" "${cmd/#moj/moj-bench-convert}" "$t" "$size" "$mojt")")
      case "$name" in
        moj|cp|dd) ;;
        *) if [ -z "$fastest_t" ] || awk -v a="$t" -v b="$fastest_t" 'BEGIN { exit !(a < b) }'; then fastest_t=$t; fastest_name=$name; fi ;;
      esac
    done < <(u8_commands "$code")
    cpt=$(u8_median <<< "${u8_times[$input.$code.cp]}")
    ddt=$(u8_median <<< "${u8_times[$input.$code.dd]}")
    if cmp -s "$out/u8-$input.$code.moj.out" "$out/u8-$input.$code.nkf.out"; then agree="agrees with nkf"; else agree="DIFFERS from nkf"; differ=$((differ + 1)); fi
    speedup=$(awk -v r="$fastest_t" -v m="$mojt" 'BEGIN { printf "%.1f", r / m }')
    vscp=$(awk -v c="$cpt" -v m="$mojt" 'BEGIN { printf "%.1f", m / c }')
    vsdd=$(awk -v d="$ddt" -v m="$mojt" 'BEGIN { printf "%.2f", m / d }')
    if awk -v s="$speedup" -v c="$vscp" 'BEGIN { exit !(s >= 5 && c <= 3) }'; then verdict="target met"; else verdict="TARGET MISSED"; fi
    u8_summary+=("$(printf '%-19s %6sx %-7s %9sx %9sx   %-17s %s' "$label" "$speedup" "$fastest_name" "$vscp" "$vsdd" "$agree" "$verdict")")
    [ "$keep" = 1 ] || rm -f "$out"/u8-"$input.$code".*.out
  done
done

# Memory: moj's largest resident size on 1 KB and on 1 GB (the dense kanji ten times over).
u8_rss=()
if [ "$u8_any" = 1 ]; then
head -c 1024 "$u8_kanji" > "$out/u8-small.txt"
for _ in $(seq 10); do cat "$u8_kanji"; done > "$out/u8-huge.txt"
for code in sjis euc; do
  for f in small huge; do
    /usr/bin/time -f '%M' -o "$out/u8-rss" "$moj" --to "$code" "$out/u8-$f.txt" "$out/u8-rss.out" > /dev/null
    u8_rss+=("$(printf '%-19s %-6s %12s bytes %10s KB' "UTF8->${code^^}" "$f" "$(stat -c %s "$out/u8-$f.txt")" "$(cat "$out/u8-rss")")")
    rm -f "$out/u8-rss.out"
  done
done
rm -f "$out/u8-small.txt" "$out/u8-huge.txt" "$out/u8-rss"
fi

# The floor under moj's times: the same 32 KB reads and the same writes, without converting.
if [ -z "$only" ]; then
echo "== floor"
floor_rows=()
floor_cp=$(best_time "$big_sjis" "$out/floor.cp.out" /dev/null cp "$big_sjis" "$out/floor.cp.out")
ft=$(best_time "$big_sjis" "$out/floor.out" /dev/null dd if="$big_sjis" of="$out/floor.out" bs=32k conv=fsync status=none)
floor_rows+=("$(printf '%-44s %8s %9sx' "dd bs=32k conv=fsync" "$ft" \
  "$(awk -v c="$floor_cp" -v t="$ft" 'BEGIN { printf "%.1f", t / c }')")")
for mode in "" --crlf; do
  # shellcheck disable=SC2086
  ft=$(best_time "$big_sjis" "$out/floor.out" /dev/null "$floor" $mode "$big_sjis" "$out/floor.out")
  floor_rows+=("$(printf '%-44s %8s %9sx' "moj-bench-write-floor ${mode:-(output as read)}" "$ft" \
    "$(awk -v c="$floor_cp" -v t="$ft" 'BEGIN { printf "%.1f", t / c }')")")
done
rm -f "$out/floor.out" "$out/floor.cp.out"

# The program as a whole, without a display: the cost of a start on one 4 KB Shift-JIS file,
# and of 1000 such files in one start, against nkf once per file and one nkf over all. Each
# run converts in place, so it starts from a fresh copy of the files.
echo "== program"
prog="$build/program/moj"
small="$out/small"
rm -rf "$small"
mkdir -p "$small/one" "$small/many" "$out/config"
head -c 4096 "$out/corpus/sjis.txt" | sed '$d' > "$small/one/f.txt" # whole lines only
for i in $(seq -w 1 1000); do cp "$small/one/f.txt" "$small/many/f$i.txt"; done
# fresh_time TEMPLATE COMMAND...: the best wall time of $runs runs of COMMAND in a fresh copy
# of the folder TEMPLATE.
fresh_time() {
  local template=$1; shift
  local best="" t0 t1 elapsed
  for _ in $(seq "$runs"); do
    rm -rf "$small/work"
    cp -r "$template" "$small/work"
    sync
    t0=$EPOCHREALTIME
    (cd "$small/work" && "$@" > /dev/null 2>&1)
    t1=$EPOCHREALTIME
    elapsed=$(( ${t1/./} - ${t0/./} ))
    if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
  done
  awk -v us="$best" 'BEGIN { printf "%.4f", us / 1e6 }'
}
nkf_each() { for f in *.txt; do nkf --overwrite -x -S -e "$f"; done; }
export -f nkf_each
program_rows=()
program_row() { program_rows+=("$(printf '%-44s %8s' "$1" "$2")"); }
export XDG_CONFIG_HOME="$out/config" # no settings of the user's
program_row "moj /B /E, one file" "$(fresh_time "$small/one" "$prog" /B /E f.txt)"
program_row "nkf --overwrite, one file" "$(fresh_time "$small/one" nkf --overwrite -x -S -e f.txt)"
program_row "moj /B /E '*.txt', 1000 files, one start" "$(fresh_time "$small/many" "$prog" /B /E '*.txt')"
program_row "nkf --overwrite, once per file" "$(fresh_time "$small/many" bash -c nkf_each)"
program_row "nkf --overwrite, one start over all" "$(fresh_time "$small/many" bash -c 'nkf --overwrite -x -S -e *.txt')"
# moj's result, checked once: every file converted, as nkf converts it.
rm -rf "$small/work" && cp -r "$small/many" "$small/work"
(cd "$small/work" && "$prog" /B /E '*.txt' > /dev/null) || { echo "run_bench.sh: moj /B failed" >&2; exit 1; }
nkf -x -S -e "$small/one/f.txt" > "$small/expected.txt"
for f in "$small"/work/*.txt; do cmp -s "$f" "$small/expected.txt" || { echo "run_bench.sh: $f differs from nkf" >&2; differ=$((differ + 1)); break; }; done
rm -rf "$small"
fi

echo
echo "Best of $runs wall-clock runs; MB = 10^6 bytes of input; 'vs moj' = the tool's time / moj's."
printf '%-17s %-42s %8s %7s %8s\n' "pair" "tool" "seconds" "MB/s" "vs moj"
printf '%s\n' "${report[@]}"
echo
echo "Target: moj's throughput >= 3x the fastest rival's (5x into UTF-8), moj's wall time <= 3x cp's."
printf '%-17s %-14s %10s %10s   %-17s %s\n' "pair" "vs fastest" "moj / cp" "moj / dd" "output" "verdict"
printf '%s\n' "${summary[@]}"

if [ "$u8_any" = 1 ]; then
echo
echo "From UTF-8: medians of $runs interleaved rounds; MB = 10^6 bytes of input; 'vs moj' = the tool's time / moj's."
printf '%-17s %-42s %8s %7s %8s\n' "pair" "tool" "seconds" "MB/s" "vs moj"
printf '%s\n' "${u8_report[@]}"
echo
echo "Target from UTF-8: moj's throughput >= 5x the fastest rival's, moj's wall time <= 3x cp's."
printf '%-19s %-15s %10s %10s   %-17s %s\n' "pair" "vs fastest" "moj / cp" "moj / dd" "output" "verdict"
printf '%s\n' "${u8_summary[@]}"
echo
echo "moj's largest resident size (/usr/bin/time: maximum resident set size), from UTF-8:"
printf '%s\n' "${u8_rss[@]}"
fi
if [ -z "$only" ]; then
echo
echo "Floor: moj's reads and writes alone, on $(basename "$big_sjis"); cp took $floor_cp s."
printf '%-44s %8s %10s\n' "writes" "seconds" "/ cp"
printf '%s\n' "${floor_rows[@]}"
echo
echo "The program, headless, in place (temporary file, fsync, rename for each file of moj's)."
printf '%-44s %8s\n' "run" "seconds"
printf '%s\n' "${program_rows[@]}"
fi

if [ "$micro" = 1 ]; then
  echo
  echo "== micro-benchmarks"
  echo "-- generated text"
  "$build/bench/moj_bench" --benchmark_min_time=0.5
  echo "-- the corpus"
  MOJ_BENCH_CORPUS="$out/corpus" "$build/bench/moj_bench" --benchmark_min_time=0.5
fi

# Timings are noise-prone and only reported; a wrong output fails the script.
[ "$differ" = 0 ]
