// The font the dialogs are laid out in and the dialog units it gives.
#pragma once

#include <QFont>

// The templates name "MS Sans Serif" 8 point; where it is missing a face of
// the same proportions (Arial's metrics) keeps the texts inside their
// controls. The size stays the desktop's.
QFont TemplateFont(const QFont& desktop);

struct DialogBaseUnits {
    int x; // mean width of the 52 letters, rounded
    int y; // line height
};
DialogBaseUnits FontBaseUnits(const QFont& font);
