/*
 * Supplies the start values of style tables and format records. The cleared table is a
 * compile-time constant built from the cleared paragraph format, so a reset at run time is one
 * plain copy. CreateStyleTable hands out a heap table already reset this way, to be released with
 * FreeStyleTable.
 */
#include "filter/state.h"

#include <new>

namespace {

constexpr ParaFormat ClearedParaFormat()
{
    ParaFormat format = {};
    for (int i = 0; i < tabCount; ++i)
        format.tabPos[i] = 0xFFFF;
    format.lineSpacing = -1;
    format.fontNumber = -1;
    format.fontSize = 0xFFFF;
    format.alignment = 255;
    return format;
}

// Worked out by the compiler: each record of a conversion is a copy of it.
constexpr ParaFormat clearedParaFormat = ClearedParaFormat();

constexpr StyleTable ClearedStyleTable()
{
    StyleTable styles = {};
    for (ParaFormat& format : styles.entry)
        format = clearedParaFormat;
    return styles;
}

// The table of a conversion's start, copied in one piece.
constexpr StyleTable clearedStyleTable = ClearedStyleTable();

}  // namespace

void ClearParaFormat(ParaFormat& format)
{
    format = clearedParaFormat;
}

void ClearStyleTable(StyleTable& styles)
{
    styles = clearedStyleTable;
}

StyleTable* CreateStyleTable()
{
    StyleTable* styles = new (std::nothrow) StyleTable;
    // When memory is short the caller gets nullptr, which FreeStyleTable accepts too, since delete
    // ignores it.
    if (styles != nullptr)
        ClearStyleTable(*styles);
    return styles;
}

void FreeStyleTable(StyleTable* styles)
{
    delete styles;
}

void InitFormatState(FormatState& format, int16_t versionCode)
{
    // Zeroes the fields that get no value below, such as the margins and bold; it must come first
    // or it would wipe the others.
    format = FormatState{};
    format.versionFlags = versionCode;
    format.columnCount = 1;
    format.spacingAtLeast = 1;
    format.lineMaxSize = 24;
    format.fontSize = 24;
    format.lineSpacing = 10;
    format.styleIndex = adHocFormat;
    format.paperWidth = 11906;
    format.paperHeight = 16838;
}
