#!/usr/bin/env bash
# Builds the Japanese oracle corpus from Debian's manpages-ja (never committed):
#   OUT/sjis.txt  the UTF-8 man pages as Shift-JIS (iconv -t CP932)
#   OUT/euc.txt   derived from sjis.txt with nkf -x
#   OUT/jis.txt   derived from sjis.txt with nkf -x (ESC $ B / ESC ( B)
# Lines that nkf and MOJ define differently are left out of sjis.txt before the others are
# derived: half-width katakana (nkf writes them as ESC ( I in JIS) and the lead bytes F0 to FC
# (nkf maps the IBM extension rows to other EUC codes, some of three bytes).
# Usage: make_corpus.sh OUTDIR
set -euo pipefail
out=${1:?usage: make_corpus.sh OUTDIR}
src=/usr/share/man/ja
if [ ! -d "$src" ]; then
  echo "make_corpus.sh: $src is missing; install manpages-ja" >&2
  exit 1
fi
for tool in iconv nkf perl; do
  command -v "$tool" >/dev/null || { echo "make_corpus.sh: $tool is missing" >&2; exit 1; }
done
mkdir -p "$out"
tmp="$out/.sjis.partial"
# iconv -c drops what CP932 cannot hold and then exits 1; an empty result is the real failure.
find "$src" -name '*.gz' -print0 | sort -z | xargs -0 zcat | { iconv -c -f UTF-8 -t CP932 || true; } \
  | LC_ALL=C perl -ne '
      my $keep = 1;
      while (/\G(?:([\x81-\x9F\xE0-\xEF][\x40-\x7E\x80-\xFC])|([\xF0-\xFC].?)|([\xA1-\xDF])|(.))/gs) {
        if (defined $2 || defined $3) { $keep = 0; last; }
      }
      print if $keep;' > "$tmp"
if [ ! -s "$tmp" ]; then
  echo "make_corpus.sh: no text came out of $src" >&2
  exit 1
fi
mv "$tmp" "$out/sjis.txt"
nkf -S -e -x "$out/sjis.txt" > "$out/euc.txt"
nkf -S -j -x "$out/sjis.txt" > "$out/jis.txt"
echo "corpus: $(wc -c < "$out/sjis.txt") bytes of Shift-JIS in $out"
