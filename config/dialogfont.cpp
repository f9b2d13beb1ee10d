// Dialog font and base units.
#include "config/dialogfont.h"

#include <QFontMetrics>
#include <QStringList>

QFont TemplateFont(const QFont& desktop) {
    QFont f = desktop;
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                   QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                   desktop.family()});
    return f;
}

DialogBaseUnits FontBaseUnits(const QFont& font) {
    const QFontMetrics fm(font);
    const int letters =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, fm.height()};
}
