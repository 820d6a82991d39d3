#pragma once

// Newline conversion of converted text, on its way to the output file.

#include "vocabulary/codes.h"

#include <cstddef>
#include <cstdint>

// Converts the newlines of count bytes at in into out: CR LF pairs, lone CRs and LFs become
// CR LF (Crlf), or else the single byte newline. pendingCR is a CR that ended the previous
// piece, whose LF, if this piece begins with one, belongs to it. out has room for twice
// count (count, for single newlines). Returns the bytes written.
template <bool Crlf>
size_t ConvertNewlines(const uint8_t* in, size_t count, uint8_t* outStart, bool& pendingCR, uint8_t newline);

// The same for the newline mode of a job: nlNone copies the bytes as they are.
size_t ConvertNewlinesFor(TNewlineCode mode, const uint8_t* in, size_t count, uint8_t* out, bool& pendingCR);
