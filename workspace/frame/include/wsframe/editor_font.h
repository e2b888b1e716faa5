// The editors' fonts of the program settings as Qt fonts.
#pragma once
#include <QFont>

#include "core/records.h"

namespace ws {

// Face, size, weight and slant of a font record; the fallback when there is no font (height 0
// or no face).
QFont FontOfDesc(const core::FontDesc& desc, const QFont& fallback);

// The statement-list editor's font: the preference when it reads, else the system fixed font.
QFont StlEditorFont();

}  // namespace ws
