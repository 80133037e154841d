#pragma once
// Text fields that show their whole prompt: the width a field needs for its placeholder, with its
// frame, its text margins and the room it keeps for a clear button, and a least width set from it.
class QLineEdit;

namespace vl {

// The width at which the field shows its placeholder without cutting it.
int placeholderWidth(const QLineEdit* field);

// Keeps the field at least as wide as its placeholder needs, so the layout around it gives way first.
void keepPlaceholderWhole(QLineEdit* field);

} // namespace vl
