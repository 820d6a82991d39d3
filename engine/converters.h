#pragma once

// The converters, one per pair of input and output code; ConvertStream picks one. Each
// reads the whole input through the engine's byte stream and writes the output stage's buffer.

class TConvEngine;

// The same bytes out as in: a file already in the output code, or one without kanji.
void CopyStream(TConvEngine& engine);

void SjisToEuc(TConvEngine& engine);
void SjisToJis(TConvEngine& engine);
void EucToSjis(TConvEngine& engine);
void EucToJis(TConvEngine& engine);

// Into UTF-8 (to_utf8.cpp; from JIS in jis_readers.cpp).
void SjisToUtf8(TConvEngine& engine);
void EucToUtf8(TConvEngine& engine);
void JisToUtf8(TConvEngine& engine);

// The JIS readers (jis_readers.cpp).
void JisToSjis(TConvEngine& engine);
void JisToEuc(TConvEngine& engine);
void JisToJis(TConvEngine& engine);

// The UTF-8 readers (utf8_readers.cpp).
void Utf8ToSjis(TConvEngine& engine);
void Utf8ToEuc(TConvEngine& engine);
void Utf8ToJis(TConvEngine& engine);
