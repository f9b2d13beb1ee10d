// The font the dialogs are laid out in, the dialog units it gives, and the
// icon they show.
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

class QIcon;
// The program's icon: the built-in logo (empty when there is none).
QIcon ProgramIcon();
