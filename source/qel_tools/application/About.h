#pragma once

#include "qel_tools/widgets/GIcon.h"

#include <QDialog>

class QLabel;
class QTextBrowser;

class Ui_About;

namespace vx {

// The About box: the program's logo, name and version over the background picture, and a framed
// credits text whose links open in the browser. Its form (About.ui) lays these out, so that they keep
// clear of each other whatever the fonts and the screen's pixel ratio; the box is at least 600 x 370 and
// cannot be resized.
class About : public QDialog
{
    Q_OBJECT

public:
    explicit About(QWidget* parent);
    ~About() override;

    QTextBrowser* textBrowser() const;
    QLabel* versionLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui_About* mUi;
    GIcon mBackground;
};

} // namespace vx
