#pragma once

#include "filter/state.h"
#include "filter/streams.h"

// Writes a paragraph format as RTF paragraph properties and carries its font,
// size and spacing into the state.
void WriteParaFormat(OutputStream& output, const ParaFormat& format, FormatState& state);
// Writes the \sl control word for the spacing the state holds.
void WriteLineSpacing(OutputStream& output, FormatState& state);
// Writes \qj, \qr, \qc or \ql for an alignment letter.
void WriteAlignment(int letter, OutputStream& output);
