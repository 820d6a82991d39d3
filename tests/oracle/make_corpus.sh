#!/usr/bin/env bash
# Builds the Japanese oracle corpus from Debian's manpages-ja (never committed):
#   OUT/sjis.txt  the UTF-8 man pages as Shift-JIS (iconv -t CP932)
#   OUT/euc.txt   derived from sjis.txt with nkf -x
#   OUT/jis.txt   derived from sjis.txt with nkf -x (ESC $ B / ESC ( B)
#   OUT/utf8.txt  sjis.txt back in UTF-8, and OUT/utf16.txt in UTF-16 with its byte-order mark
#                 (iconv), the texts that must never be read as a kanji code
# Lines that nkf and MOJ define differently are left out of sjis.txt before the others are
# derived: half-width katakana (nkf writes them as ESC ( I in JIS) and the lead bytes F0 to FC
# (nkf maps the IBM extension rows to other EUC codes, some of three bytes).
# A corpus that is complete and was made by this very script from the same man pages is kept
# as it is, so that re-runs cost nothing.
# Usage: make_corpus.sh OUTDIR
# Exit status: 0 corpus ready, 1 failure, 77 man pages or a tool missing (nothing was made).
set -euo pipefail
out=${1:?usage: make_corpus.sh OUTDIR}
src=/usr/share/man/ja
missing=77
if [ ! -d "$src" ]; then
  echo "make_corpus.sh: $src is missing; install manpages-ja" >&2
  exit $missing
fi
for tool in iconv nkf perl sha256sum; do
  command -v "$tool" >/dev/null || { echo "make_corpus.sh: $tool is missing" >&2; exit $missing; }
done

# What the corpus is made from: this script, nkf, and the list and sizes of the man pages.
key=$( {
  cat "$0"
  nkf --version 2>&1 | head -n 2
  find "$src" -name '*.gz' -printf '%P %s %T@\n' | LC_ALL=C sort
} | sha256sum | cut -d' ' -f1)
stamp="$out/.complete"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ] \
   && [ -s "$out/sjis.txt" ] && [ -s "$out/euc.txt" ] && [ -s "$out/jis.txt" ] \
   && [ -s "$out/utf8.txt" ] && [ -s "$out/utf16.txt" ]; then
  echo "corpus: up to date in $out"
  exit 0
fi

mkdir -p "$out"
rm -f "$stamp" "$out/sjis.txt" "$out/euc.txt" "$out/jis.txt" "$out/utf8.txt" "$out/utf16.txt"
tmp="$out/.sjis.partial"
# iconv -c drops what CP932 cannot hold and then exits 1; an empty result is the real failure.
find "$src" -name '*.gz' -print0 | LC_ALL=C sort -z | xargs -0 zcat | { iconv -c -f UTF-8 -t CP932 || true; } \
  | LC_ALL=C perl -ne '
      my $keep = 1;
      while (/\G(?:([\x81-\x9F\xE0-\xEF][\x40-\x7E\x80-\xFC])|([\xF0-\xFC].?)|([\xA1-\xDF])|(.))/gs) {
        if (defined $2 || defined $3) { $keep = 0; last; }
      }
      print if $keep;' > "$tmp"
if [ ! -s "$tmp" ]; then
  rm -f "$tmp"
  echo "make_corpus.sh: no text came out of $src" >&2
  exit 1
fi
nkf -S -e -x "$tmp" > "$out/.euc.partial"
nkf -S -j -x "$tmp" > "$out/.jis.partial"
iconv -f CP932 -t UTF-8 "$tmp" > "$out/.utf8.partial"
iconv -f CP932 -t UTF-16 "$tmp" > "$out/.utf16.partial"
mv "$out/.utf8.partial" "$out/utf8.txt"
mv "$out/.utf16.partial" "$out/utf16.txt"
mv "$out/.euc.partial" "$out/euc.txt"
mv "$out/.jis.partial" "$out/jis.txt"
mv "$tmp" "$out/sjis.txt"
# Written last: a run cut short leaves no stamp and is made again.
echo "$key" > "$stamp"
echo "corpus: $(wc -c < "$out/sjis.txt") bytes of Shift-JIS in $out"
