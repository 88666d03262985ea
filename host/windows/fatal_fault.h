// The process that shows the box of a copy that crashed is the program
// itself with these set in its environment (fatal_fault.cpp): the entry
// checks them before anything else.
#pragma once

inline constexpr wchar_t kFaultBoxTextVarW[] = L"TYPESABER_FAULT_BOX_TEXT";
inline constexpr wchar_t kFaultBoxCaptionVarW[] = L"TYPESABER_FAULT_BOX_CAPTION";
