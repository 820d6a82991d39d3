#pragma once

// The converters, one per pair of input and output code; ConvertStream picks one. Each
// reads the whole input through the stream's byte stream and writes the output stage's buffer.

class TConvStream;

// The same bytes out as in: a file already in the output code, or one without kanji.
void CopyStream(TConvStream& stream);

void SjisToEuc(TConvStream& stream);
void SjisToJis(TConvStream& stream);
void EucToSjis(TConvStream& stream);
void EucToJis(TConvStream& stream);

// Into UTF-8 (to_utf8.cpp; from JIS in jis_readers.cpp).
void SjisToUtf8(TConvStream& stream);
void EucToUtf8(TConvStream& stream);
void JisToUtf8(TConvStream& stream);

// The JIS readers (jis_readers.cpp).
void JisToSjis(TConvStream& stream);
void JisToEuc(TConvStream& stream);
void JisToJis(TConvStream& stream);

// The UTF-8 readers (utf8_readers.cpp).
void Utf8ToSjis(TConvStream& stream);
void Utf8ToEuc(TConvStream& stream);
void Utf8ToJis(TConvStream& stream);
