#pragma once

#include "filter/state.h"
#include "filter/streams.h"

// Writes a paragraph format as RTF paragraph properties and carries its font,
// size and spacing into the state.
void WriteParaFormat(ImportState& state, OutputStream& output, const ParaFormat& para, FormatState& format);
// WriteParaFormat for a style selected in the text: the bytes, trace lines
// and state of the last time are taken again when format and state are the
// same as then.
void WriteStyleFormat(ImportState& state, OutputStream& output, const ParaFormat& para, FormatState& format,
                      StyleMemos& memos);
// Writes the \sl control word for the spacing `format` holds, traced.
void WriteLineSpacing(ImportState& state, OutputStream& output, FormatState& format);
// The spacing of a state without a font size uses the line's largest size,
// or 12 points: sets it as WriteLineSpacing does.
void SetSpacingFontSize(FormatState& state);
// The trace line of a \sl control word written.
void TraceLineSpacing(ImportState& state, const char* text, size_t length);
// The text of that control word for a state whose font size is set (not 0):
// at most 24 bytes, nothing traced, the state left as it is; it is written
// in place where the output has lineSpacingRoom bytes free.
constexpr size_t lineSpacingRoom = 32;
size_t FormatLineSpacing(const FormatState& state, char* text);
// Writes \qj, \qr, \qc or \ql for an alignment letter.
void WriteAlignment(int letter, OutputStream& output);
