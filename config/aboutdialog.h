// The About box (template 100): the program's icon, its name and version,
// a notice line and OK.
#pragma once

#include <QDialog>

class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    explicit AboutDialog(QWidget* parent);
};
